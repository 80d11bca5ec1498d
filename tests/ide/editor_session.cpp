// The in-process session: a host that plays keys and mouse events one per
// round of polls, and the system's start-up with the editor.
#include "editor_session.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <optional>
#include <sstream>

#include "editor/screen_editor.h"
#include "host/key_script.h"
#include "machine/machine.h"
#include "machine/machine_stop.h"
#include "startup/entry.h"
#include "host/screen_still.h"

namespace lyn::test {

namespace fs = std::filesystem;
using machine::HostEvent;

namespace {

class ScriptHost : public machine::HostPort {
public:
    explicit ScriptHost(std::vector<HostEvent> events) : m_events(std::move(events)) {}
    // What the screen showed when the session waited for input it would never get.
    void present(const machine::Display& display) override {
        if (m_next < m_events.size()) return;
        last_wait = display.text_view();
        display.render(last_frame);
    }
    std::optional<machine::TextScreenView> last_wait;
    machine::PixelFrame last_frame;
    void copy_text(std::string_view cp437) override { copied = cp437; }
    void show_program(std::string_view name, bool changed) override {
        program = std::string(name) + (changed ? " changed" : "");
    }
    std::string copied;
    std::string program;
    const char* name() const override { return "test"; }
    bool next_event(HostEvent& event, int timeout_ms) override {
        if (m_gave && timeout_ms == 0) {
            m_gave = false;
            return false;
        }
        m_gave = false;
        if (m_next < m_events.size()) {
            event = m_events[m_next++];
            m_gave = true;
            return true;
        }
        if (timeout_ms == 0) return false;
        event = HostEvent{};
        event.kind = HostEvent::Kind::InputEnded;
        return true;
    }

private:
    std::vector<HostEvent> m_events;
    size_t m_next = 0;
    bool m_gave = false;
};

// Turns a text cell into the pixel of its top left corner: row 2, column 3 gives x 24, y 32.
HostEvent mouse(int row, int col, uint8_t buttons) {
    HostEvent e;
    e.kind = HostEvent::Kind::Mouse;
    e.mouse_x = col * 8;
    e.mouse_y = row * 16;  // the emulated 640 x 400 text screen: 16 pixels a row
    e.mouse_buttons = buttons;
    return e;
}

// Cuts the script at the mouse marks and sends the text between them through the key-script
// parser, so keys and mouse events keep their written order.
std::vector<HostEvent> events_of(const std::string& script) {
    std::vector<HostEvent> out;
    size_t at = 0;
    auto keys = [&](std::string_view part) {
        for (const auto& step : host::parse_key_script(part))
            if (step.kind == host::ScriptStep::Kind::Event) out.push_back(step.event);
    };
    for (;;) {
        size_t click = script.find("{Click:", at), hold = script.find("{RightHold:", at);
        // npos is the largest size_t, so the minimum is the nearer mark, or npos when neither is
        // left.
        size_t next = std::min(click, hold);
        if (next == std::string::npos) break;
        keys(std::string_view(script).substr(at, next - at));
        size_t close = script.find('}', next);
        int row = 0, col = 0;
        std::sscanf(script.c_str() + script.find(':', next) + 1, "%d,%d", &row, &col);
        if (next == click) {
            out.push_back(mouse(row, col, 1));
            out.push_back(mouse(row, col, 1));  // held for one round, so that the editor sees it
            out.push_back(mouse(row, col, 0));
        } else {
            // Four rounds with button value 2 give the editor time to react to a held button
            // before the release.
            for (int i = 0; i < 4; ++i) out.push_back(mouse(row, col, 2));
            out.push_back(mouse(row, col, 0));
        }
        at = close + 1;
    }
    // The text after the last mark, or the whole script when it has no mark.
    keys(std::string_view(script).substr(at));
    return out;
}

}  // namespace

std::string SessionEnd::row(int r) const {
    std::string text;
    for (int c = 0; c < screen.cols; ++c) text.push_back(ch(r, c));
    return text;
}

// Row 0 is the menu bar and the last row the status line, so both are left out. Blank rows between
// text stay; those at the end go, and an empty program gives an empty vector.
std::vector<std::string> SessionEnd::window() const {
    std::vector<std::string> rows;
    for (int r = 1; r < screen.rows - 1; ++r) {
        std::string text = row(r);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        rows.push_back(text);
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

EditorSession::EditorSession() {
    static std::atomic<int> counter{0};
    // The process number separates test processes, the counter separates sessions within one.
    m_dir = fs::temp_directory_path() / ("lyn-editor-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(m_dir);
}

EditorSession::~EditorSession() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(m_dir, ec);
}

// Binary mode keeps the \r\n of a listing byte for byte on any platform.
void EditorSession::write_file(const std::string& name, const std::string& bytes) const {
    std::ofstream(m_dir / name, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string; has_file tells the two cases apart.
std::string EditorSession::read_file(const std::string& name) const {
    std::ifstream in(m_dir / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool EditorSession::has_file(const std::string& name) const { return fs::exists(m_dir / name); }

SessionEnd EditorSession::run(const std::string& keys, const std::vector<std::string>& args) {
    machine::MachineConfig config;
    config.drive_c = m_dir.string();
    machine::Machine m(config);
    ScriptHost host(events_of(keys));
    m.set_host(&host);
    SessionEnd end;
    std::optional<host::ScreenStill> last;
    {
        system::System s(m);
        s.config_file = (m_dir / "NONE.CFG").string();
        s.args.push_back(m.config().program_path);
        s.args.insert(s.args.end(), args.begin(), args.end());
        s.before_screen_restore = [&] { last.emplace(m.video()); };
        try {
            startup::run_entry(s, editor::enter_editor);
        } catch (const system::ProcessExit& e) {
            end.quit = true;
            end.status = e.status;
        } catch (const machine::MachineStop& e) {
            end.status = e.exit_status;
        }
    }
    end.after_exit = m.video().text_view();
    if (end.quit && last)
        end.screen = last->text_view();
    else if (host.last_wait)
        end.screen = *host.last_wait;
    else
        end.screen = m.video().text_view();
    end.copied = host.copied;
    end.program = host.program;
    if (host.last_wait)
        end.frame = std::move(host.last_frame);
    else
        m.video().render(end.frame);
    return end;
}

}  // namespace lyn::test
