// Wrapping the host for --record and --replay.
#include "startup/session_port.h"

namespace lyn::startup {

// Chooses the machine's port once, at construction: a record file takes precedence over a replay
// file, and with neither m_port stays empty, so port() returns the host itself and finish() does
// nothing.
SessionPort::SessionPort(const CommandLine& cl, machine::HostPort& host, const machine::MachineClock& clock)
    : m_host(host) {
    if (!cl.record_file.empty()) {
        m_writer.emplace(cl.record_file, cl.clock_start_ms, cl.machine_args, cl.session_files);
        m_port = std::make_unique<machine::RecordingPort>(host, clock, *m_writer);
    } else if (!cl.replay_file.empty()) {
        m_port = std::make_unique<machine::ReplayPort>(host, clock, cl.replay_events);
    }
}

void SessionPort::finish() {
    if (m_writer) m_writer->close();
}

}  // namespace lyn::startup
