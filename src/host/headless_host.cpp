// The headless host: keys from a script or from stdin lines, nothing shown,
// the dumps at the end. Scripted and batch runs use it.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/hosts.h"
#include "host/key_script.h"
#include "host/screen_dump.h"
#include "host/window_geometry.h"

namespace lyn::host {

namespace {

using machine::HostEvent;

class HeadlessHost : public Host {
public:
    explicit HeadlessHost(const HostOptions& options) : m_options(options) {
        if (options.has_keys) m_player = KeyScriptPlayer(parse_key_script(options.keys));
        m_player.set_clipboard([this] { return m_clipboard; });
        m_line_mode = !options.has_keys && options.echo_stdout;
    }

    void present(const machine::Display&) override {}
    const char* name() const override { return "headless"; }

    bool next_event(HostEvent& event, int timeout_ms) override {
        // One event per round of polls: the machine drains events with polls
        // and would otherwise push a whole script into the keyboard at once.
        if (m_gave_event && timeout_ms == 0) {
            m_gave_event = false;
            return false;
        }
        m_gave_event = false;
        if (m_player.next(event, timeout_ms) || (m_line_mode && read_lines(timeout_ms) && m_player.next(event, 0))) {
            m_gave_event = true;
            return true;
        }
        if (!input_ended() || timeout_ms == 0) return false;
        event = HostEvent{};
        event.kind = HostEvent::Kind::InputEnded;
        return true;
    }

    // Kept in memory, so that {Paste} pastes what the session copied.
    void copy_text(std::string_view cp437) override { m_clipboard = clipboard_utf8(cp437); }
    void show_program(std::string_view name, bool changed) override { m_title = window_title(name, changed); }
    std::string title() const override { return m_title; }

    void echo_text(std::string_view utf8) override {
        if (m_options.echo_stdout) std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    }

    void finish(const machine::Display& display) override {
        std::fflush(stdout);
        write_exit_dumps(m_options, last_sight(display));
    }

private:
    bool input_ended() const { return m_player.used_up() && (!m_line_mode || m_at_eof); }

    // Reads what stdin has within the timeout; true when new keys arrived.
    bool read_lines(int timeout_ms) {
        if (m_at_eof) return false;
        std::fflush(stdout);  // a prompt shows before its answer is read
        pollfd p{m_options.input_fd, POLLIN, 0};
        int ready = poll(&p, 1, timeout_ms);
        if (ready == 0 || (ready < 0 && errno == EINTR)) return false;
        char buffer[4096];
        // an unreadable input counts as its end
        ssize_t got = ready < 0 ? -1 : read(m_options.input_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) return false;
        std::vector<ScriptStep> steps;
        if (got <= 0) {
            m_at_eof = true;
            if (!m_partial.empty()) type_line(steps, m_partial);
            m_partial.clear();
        } else {
            m_partial.append(buffer, static_cast<size_t>(got));
            size_t start = 0;
            for (size_t nl; (nl = m_partial.find('\n', start)) != std::string::npos; start = nl + 1)
                type_line(steps, std::string_view(m_partial).substr(start, nl - start));
            m_partial.erase(0, start);
        }
        m_player.append(steps);
        return !steps.empty();
    }

    static void type_line(std::vector<ScriptStep>& steps, std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        append_typed_text(steps, line);
        ScriptStep enter;
        enter.event.kind = HostEvent::Kind::Key;
        enter.event.bios_key = 0x1C0D;
        steps.push_back(enter);
    }

    HostOptions m_options;
    KeyScriptPlayer m_player;
    bool m_line_mode = false;
    bool m_at_eof = false;
    bool m_gave_event = false;
    std::string m_partial;
    std::string m_clipboard;
    std::string m_title = window_title({}, false);
};

}  // namespace

std::unique_ptr<Host> create_headless_host(const HostOptions& options) {
    return std::make_unique<HeadlessHost>(options);
}

}  // namespace lyn::host
