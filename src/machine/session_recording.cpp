// Writing, reading and playing back recorded sessions.
#include "machine/session_recording.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

namespace lyn::machine {

namespace {

using Kind = HostEvent::Kind;

// Keeps a session as lines of text and plays it back. The writer puts the settings down first and
// then one line for each event; parse_recording turns such text back into a SessionRecording and
// throws at the first line it cannot take. RecordingPort stamps what the host gives with the
// clock's tick and passes it to the writer, and ReplayPort hands the same events out once the
// clock has reached their ticks. Both directions use the one table of event names, so a new kind
// needs a row here.
struct KindName {
    Kind kind;
    const char* name;
};
constexpr KindName kKindNames[] = {
    {Kind::Key, "key"},
    {Kind::KeyUp, "keyup"},
    {Kind::Mouse, "mouse"},
    {Kind::Close, "close"},
    {Kind::InputEnded, "input-ended"},
};

// Null for a kind without a row, such as None; format_event then prints "none".
const char* kind_name(Kind kind) {
    for (const auto& k : kKindNames)
        if (k.kind == kind) return k.name;
    return nullptr;
}

// Each value must stay on one line. The backslash is doubled too, or a name like A\new would come
// back with a line break in it: it is written as A\\new.
std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string format_start(int64_t ms) {
    // The count already holds local wall time, so gmtime_r only splits it into fields and applies
    // no time zone. parse_start reverses this with timegm; using localtime_r or mktime on either
    // side would shift the start.
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
    return text;
}

// The words and their bases must match what parse_event reads: ticks and mouse values in decimal,
// key codes and shift flags in hex.
std::string format_event(const RecordedEvent& r) {
    const HostEvent& e = r.event;
    char text[96];
    const char* name = kind_name(e.kind);
    switch (e.kind) {
        case Kind::Key:
            std::snprintf(text, sizeof text, "event %" PRIu64 " key %04X %02X%s", r.tick, e.bios_key, e.shift_flags,
                          e.ctrl_break ? " break" : "");
            break;
        case Kind::KeyUp:
            std::snprintf(text, sizeof text, "event %" PRIu64 " keyup %02X", r.tick, e.shift_flags);
            break;
        case Kind::Mouse:
            std::snprintf(text, sizeof text, "event %" PRIu64 " mouse %d %d %u", r.tick, e.mouse_x, e.mouse_y,
                          e.mouse_buttons);
            break;
        default: std::snprintf(text, sizeof text, "event %" PRIu64 " %s", r.tick, name ? name : "none"); break;
    }
    return text;
}

// Reads the words of one line; every read checks that the word is all there.
class LineReader {
public:
    explicit LineReader(std::string_view line) : m_rest(line) {}
    // The word is a view into the caller's line, so that text must outlive it. An empty result
    // means the line has no more words, since runs of spaces are skipped.
    std::string_view word() {
        size_t from = m_rest.find_first_not_of(' ');
        if (from == std::string_view::npos) return {};
        m_rest.remove_prefix(from);
        size_t end = m_rest.find(' ');
        std::string_view w = m_rest.substr(0, end);
        m_rest.remove_prefix(w.size());
        return w;
    }
    bool number(uint64_t& out, int base, uint64_t max) {
        std::string w(word());
        if (w.empty()) return false;
        // strtoull reports overflow through errno but does not clear it on success, so an old
        // error would otherwise refuse a good number.
        errno = 0;
        char* end = nullptr;
        unsigned long long v = std::strtoull(w.c_str(), &end, base);
        // strtoull would accept a sign and turn -1 into a huge value, hence the test of the first
        // character. The end pointer catches words like 12x, and out is left alone on failure.
        if (*end != '\0' || errno != 0 || v > max || w[0] == '-' || w[0] == '+') return false;
        out = v;
        return true;
    }
    bool at_end() { return word().empty(); }

private:
    std::string_view m_rest;
};

bool parse_event(std::string_view text, RecordedEvent& out) {
    LineReader in(text);
    uint64_t v = 0;
    // The upper bound keeps every recorded tick below UINT64_MAX, which tick_limit returns when no
    // event is left.
    if (!in.number(out.tick, 10, UINT64_MAX / 2)) return false;
    std::string_view name = in.word();
    HostEvent& e = out.event;
    e = HostEvent{};
    bool known = false;
    for (const auto& k : kKindNames)
        if (name == k.name) {
            e.kind = k.kind;
            known = true;
        }
    if (!known) return false;
    switch (e.kind) {
        case Kind::Key: {
            if (!in.number(v, 16, 0xFFFF)) return false;
            e.bios_key = static_cast<uint16_t>(v);
            if (!in.number(v, 16, 0xFF)) return false;
            e.shift_flags = static_cast<uint8_t>(v);
            // The flag may be missing, but a word other than "break" in its place makes the line
            // bad.
            std::string_view flag = in.word();
            if (flag == "break")
                e.ctrl_break = true;
            else if (!flag.empty())
                return false;
            break;
        }
        case Kind::KeyUp:
            if (!in.number(v, 16, 0xFF)) return false;
            e.shift_flags = static_cast<uint8_t>(v);
            break;
        case Kind::Mouse:
            if (!in.number(v, 10, 0xFFFF)) return false;
            e.mouse_x = static_cast<int>(v);
            if (!in.number(v, 10, 0xFFFF)) return false;
            e.mouse_y = static_cast<int>(v);
            if (!in.number(v, 10, 7)) return false;
            e.mouse_buttons = static_cast<uint8_t>(v);
            break;
        default: break;
    }
    // Words left over after the last field make the event bad rather than being ignored.
    return in.at_end();
}

bool parse_start(std::string_view text, int64_t& ms) {
    std::string s(text);
    int year, month, day, hour, minute, second, milli, used = 0;
    // %n stores how many characters were read and does not count among the 7 fields. Comparing it
    // with the length refuses text after the milliseconds.
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d%n", &year, &month, &day, &hour, &minute, &second, &milli,
                    &used) != 7 ||
        static_cast<size_t>(used) != s.size())
        return false;
    if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59 || milli < 0)
        return false;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // The fields are taken as they stand, without a time zone: 1980-01-01 00:00:00.250 gives
    // 315532800 * 1000 + 250 = 315532800250.
    ms = static_cast<int64_t>(timegm(&tm)) * 1000 + milli;
    return true;
}

std::string unescaped(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The character after a backslash is used up with it, so \\n gives a backslash and an n,
        // not a line break. A lone backslash at the very end is kept.
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == 'n' ? '\n' : text[i];
        } else {
            out += text[i];
        }
    }
    return out;
}

// Takes lower case as well, though the writer uses capitals; -1 lets the caller refuse the line.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

SessionRecording parse_recording(std::string_view text, const std::string& name) {
    constexpr std::string_view kMagic = "lyn-recording ";
    const size_t first_end = text.find('\n');
    const std::string_view first = text.substr(0, first_end);
    if (first.substr(0, kMagic.size()) != kMagic) throw RecordingError{name + " is not a lyn recording"};
    // The version is compared as text, so "01" or a trailing space is refused as well.
    if (first.substr(kMagic.size()) != std::to_string(kRecordingVersion))
        throw RecordingError{name + ": recording format version " + std::string(first.substr(kMagic.size())) +
                             " is not known (this lyn reads version " + std::to_string(kRecordingVersion) + ")"};
    SessionRecording rec;
    bool have_start = false;
    int number = 1;
    std::string_view rest = first_end == std::string_view::npos ? std::string_view{} : text.substr(first_end + 1);
    // Captures the line number by reference, so each message names the line being read at the time
    // of the throw. The first line is number 1.
    auto damaged = [&](const std::string& why) {
        return RecordingError{name + ":" + std::to_string(number) + ": damaged recording: " + why};
    };
    if (first_end == std::string_view::npos) throw damaged("the line is cut off");
    while (!rest.empty()) {
        ++number;
        const size_t end = rest.find('\n');
        // Every line is written with its line break, so a last line without one was cut short. It
        // is refused even if it looks whole: "event 120" may have been "event 1200 close".
        if (end == std::string_view::npos) throw damaged("the line is cut off");
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.find(' ');
        const std::string_view key = line.substr(0, space);
        // Only the first space separates, so arguments and file names keep their own spaces. A key
        // without a space has an empty value.
        const std::string_view value = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
        if (key == "start") {
            if (have_start || !parse_start(value, rec.start_ms)) throw damaged("bad start time");
            have_start = true;
        } else if (key == "arg") {
            rec.args.push_back(unescaped(value));
        } else if (key == "file") {
            // Opens a new file; the data lines that follow add to the last one opened. An empty
            // file has no data lines at all.
            rec.files.push_back({unescaped(value), {}});
        } else if (key == "data") {
            if (rec.files.empty() || value.size() % 2 != 0) throw damaged("bad file data");
            for (size_t i = 0; i < value.size(); i += 2) {
                const int high = hex_digit(value[i]), low = hex_digit(value[i + 1]);
                if (high < 0 || low < 0) throw damaged("bad file data");
                // Two digits make a byte: "4C" is 4 * 16 + 12 = 76.
                rec.files.back().bytes += static_cast<char>(high * 16 + low);
            }
        } else if (key == "event") {
            RecordedEvent e;
            if (!parse_event(value, e)) throw damaged("bad event");
            // Equal ticks are fine, as several events can come within one tick. Replay walks the
            // list once from front to back and would hold back an event whose tick is lower than
            // its predecessor's.
            if (!rec.events.empty() && e.tick < rec.events.back().tick) throw damaged("the ticks go back");
            rec.events.push_back(e);
        } else {
            throw damaged("unknown line");
        }
    }
    if (!have_start) throw RecordingError{name + ": damaged recording: no start time"};
    return rec;
}

SessionRecording read_recording(const std::string& path) {
    // Binary mode hands the bytes to the parser unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw RecordingError{"cannot read " + path + ": " + std::strerror(errno)};
    std::ostringstream s;
    s << in.rdbuf();
    return parse_recording(s.str(), path);
}

// ---- writing ----

RecordingWriter::RecordingWriter(const std::string& path, int64_t start_ms, const std::vector<std::string>& args,
                                 const std::vector<RecordedFile>& files)
    : m_path(path), m_file(std::fopen(path.c_str(), "w")) {
    if (!m_file) throw RecordingError{"cannot write " + path + ": " + std::strerror(errno)};
    std::string head = "lyn-recording " + std::to_string(kRecordingVersion) + "\n";
    head += "# A session of lyn: replay it with  lyn --replay=FILE  (from the folder it was recorded in)\n";
    head += "start " + format_start(start_ms) + "\n";
    for (const auto& arg : args) head += "arg " + escaped(arg) + "\n";
    static constexpr char kHex[] = "0123456789ABCDEF";
    constexpr size_t kBytesPerLine = 64;
    for (const auto& file : files) {
        head += "file " + escaped(file.name) + "\n";
        // 150 bytes make lines of 64, 64 and 22 bytes.
        for (size_t at = 0; at < file.bytes.size(); at += kBytesPerLine) {
            head += "data ";
            for (size_t i = at; i < std::min(file.bytes.size(), at + kBytesPerLine); ++i) {
                // Where char is signed, a byte from 80h up would be negative and index outside
                // kHex without this cast.
                const auto b = static_cast<unsigned char>(file.bytes[i]);
                head += kHex[b >> 4];
                head += kHex[b & 15];
            }
            head += "\n";
        }
    }
    // A failed write is only noted here and in write(), so the session goes on; close() reports
    // it.
    if (std::fwrite(head.data(), 1, head.size(), m_file) != head.size() || std::fflush(m_file) != 0) m_failed = true;
}

// Closes without reporting errors; a caller who needs to know that the file is whole must call
// close() first.
RecordingWriter::~RecordingWriter() {
    if (m_file) std::fclose(m_file);
}

void RecordingWriter::write(const RecordedEvent& event) {
    // None has no name that parse_event knows, so its line would make the whole recording
    // unreadable. After close() events are dropped.
    if (!m_file || event.event.kind == Kind::None) return;
    const std::string line = format_event(event) + "\n";
    if (std::fputs(line.c_str(), m_file) < 0 || std::fflush(m_file) != 0) m_failed = true;
}

void RecordingWriter::close() {
    if (!m_file) return;
    // fclose can still fail on its last output, so its result counts too. The pointer is cleared
    // before the throw to keep the destructor from closing the file again.
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (m_failed || !closed) throw RecordingError{"the recording " + m_path + " could not be written in full"};
}

// ---- the ports ----

bool RecordingPort::next_event(HostEvent& event, int timeout_ms) {
    if (!m_host.next_event(event, timeout_ms)) return false;
    // The tick is read after the host has returned, so time spent waiting is included.
    m_writer.write({m_clock.ticks(), event});
    return true;
}

uint64_t ReplayPort::tick_limit() const { return m_next < m_events.size() ? m_events[m_next].tick : UINT64_MAX; }

bool ReplayPort::next_event(HostEvent& event, int timeout_ms) {
    // The window may still be closed while it plays; its keys are not the session's.
    HostEvent live;
    // Takes everything the live host has queued without waiting and drops all but a close.
    while (m_host.next_event(live, 0))
        if (live.kind == Kind::Close) {
            event = live;
            return true;
        }
    // One event per round of polls, as the recorded hosts give them.
    if (m_gave_event && timeout_ms == 0) {
        // Two events due at the same tick come out of polling as event, nothing, event. A caller
        // that waits gets the second at once.
        m_gave_event = false;
        return false;
    }
    m_gave_event = false;
    if (m_next < m_events.size()) {
        // An event whose tick has not come yet falls through to the short sleep below.
        if (m_events[m_next].tick <= m_clock.ticks()) {
            event = m_events[m_next++].event;
            m_gave_event = true;
            return true;
        }
    } else if (timeout_ms != 0) {
        // Recorded input is used up: the session ends when it waits for more.
        event = HostEvent{};
        // Only a caller that waits is told this; a plain poll just finds nothing.
        event.kind = Kind::InputEnded;
        return true;
    }
    // Time passes on the machine's tick thread; the waiter looks again soon.
    if (timeout_ms != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms < 0 ? 5 : std::min(timeout_ms, 5)));
    // After a wait this may come before the caller's timeout is over, as one call sleeps 5 ms at
    // most.
    return false;
}

}  // namespace lyn::machine
