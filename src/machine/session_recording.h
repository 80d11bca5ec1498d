// Recorded sessions: the settings a session started with, the machine's
// clock at power-on and every input event with the timer tick at which the
// machine took it. A recording is one text file, so a bug report is one file:
//
//   lyn-recording 1                       format and version, the first line
//   # ...                                 comments
//   start 2027-01-01 23:45:12.345         the machine's local date and time at power-on
//   arg --adapter=ega                     the arguments that shape the machine, in order
//                                         (\\ and \n escaped)
//   file PROG.LST                         a file the session started with (the program),
//   data 50524944...                      its bytes in hex, up to 64 a line
//   event TICK key KKKK SS [break]        BIOS key code and shift flags, in hex
//   event TICK keyup SS                   the shift flags alone changed
//   event TICK mouse X Y B                pointer in screen pixels, buttons
//   event TICK close                      the window was closed
//   event TICK input-ended                the key script was used up
//
// Ticks never go back. A file cut off in the middle of a line, an unknown
// line or a version other than 1 is refused with the line it failed at.
#pragma once
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "machine/host_port.h"
#include "machine/machine_clock.h"

namespace lyn::machine {

inline constexpr int kRecordingVersion = 1;

struct RecordedEvent {
    uint64_t tick = 0;
    HostEvent event;
};

struct RecordedFile {
    std::string name;  // as the session found it: under drive C, or absolute
    std::string bytes;
    bool operator==(const RecordedFile&) const = default;
};

struct SessionRecording {
    int64_t start_ms = 0;  // local wall time, ms since 1970-01-01 00:00
    std::vector<std::string> args;
    std::vector<RecordedFile> files;
    std::vector<RecordedEvent> events;
};

// A recording that cannot be read or written; the message names the file.
class RecordingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws RecordingError.
SessionRecording parse_recording(std::string_view text, const std::string& name);
SessionRecording read_recording(const std::string& path);

// Writes a recording as the session goes, each event flushed as it comes, so
// that a session that dies still leaves its events behind.
class RecordingWriter {
public:
    // Throws RecordingError when the file cannot be created.
    RecordingWriter(const std::string& path, int64_t start_ms, const std::vector<std::string>& args,
                    const std::vector<RecordedFile>& files = {});
    ~RecordingWriter();
    RecordingWriter(const RecordingWriter&) = delete;
    RecordingWriter& operator=(const RecordingWriter&) = delete;
    void write(const RecordedEvent& event);
    // Throws RecordingError when anything failed to reach the file.
    void close();

private:
    std::string m_path;
    std::FILE* m_file = nullptr;
    bool m_failed = false;
};

// Passes everything through to the real host and writes down each event it gives.
class RecordingPort : public HostPort {
public:
    RecordingPort(HostPort& host, const MachineClock& clock, RecordingWriter& writer)
        : m_host(host), m_clock(clock), m_writer(writer) {}
    void present(const Display& display) override { m_host.present(display); }
    bool next_event(HostEvent& event, int timeout_ms) override;
    void speaker(double frequency_hz) override { m_host.speaker(frequency_hz); }
    void copy_text(std::string_view cp437) override { m_host.copy_text(cp437); }
    void show_program(std::string_view name, bool changed) override { m_host.show_program(name, changed); }
    const char* name() const override { return m_host.name(); }

private:
    HostPort& m_host;
    const MachineClock& m_clock;
    RecordingWriter& m_writer;
};

// Gives the recorded events at their ticks and holds the machine's time at
// the next one until it is taken; the real host only shows the machine (and
// may still close it).
class ReplayPort : public HostPort {
public:
    ReplayPort(HostPort& host, const MachineClock& clock, std::vector<RecordedEvent> events)
        : m_host(host), m_clock(clock), m_events(std::move(events)) {}
    void present(const Display& display) override { m_host.present(display); }
    bool next_event(HostEvent& event, int timeout_ms) override;
    void speaker(double frequency_hz) override { m_host.speaker(frequency_hz); }
    void copy_text(std::string_view cp437) override { m_host.copy_text(cp437); }
    void show_program(std::string_view name, bool changed) override { m_host.show_program(name, changed); }
    const char* name() const override { return m_host.name(); }
    uint64_t tick_limit() const override;

private:
    HostPort& m_host;
    const MachineClock& m_clock;
    std::vector<RecordedEvent> m_events;
    size_t m_next = 0;
    bool m_gave_event = false;
};

}  // namespace lyn::machine
