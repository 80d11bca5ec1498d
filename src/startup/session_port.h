// The port the machine sees: the host itself, or the host wrapped to record
// the session (--record) or to play a recorded one back (--replay).
#pragma once
#include <memory>
#include <optional>

#include "machine/session_recording.h"
#include "startup/command_line.h"

namespace lyn::startup {

class SessionPort {
public:
    // Throws machine::RecordingError when the recording cannot be created.
    SessionPort(const CommandLine& cl, machine::HostPort& host, const machine::MachineClock& clock);
    machine::HostPort* port() { return m_port ? m_port.get() : &m_host; }
    // Closes the recording; throws machine::RecordingError when it is incomplete.
    void finish();

private:
    machine::HostPort& m_host;
    std::optional<machine::RecordingWriter> m_writer;
    std::unique_ptr<machine::HostPort> m_port;
};

}  // namespace lyn::startup
