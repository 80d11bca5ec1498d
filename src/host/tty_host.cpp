// The terminal host: text screens through ncursesw with 16 colours, keys
// decoded into BIOS key codes, the terminal put back however the process ends.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>

#include "host/bios_keys.h"
#include "host/cp437.h"
#include "host/hosts.h"
#include "host/key_script.h"
#include "host/pointer_mapping.h"
#include "host/screen_dump.h"
#include "host/tty_keys.h"

namespace lyn::host {

namespace {

using machine::HostEvent;
using clock_type = std::chrono::steady_clock;

constexpr auto kFrameInterval = std::chrono::milliseconds(20);
constexpr int kMinCols = 80, kMinRows = 25;

// ==== Restoring the terminal ====

// The one terminal in use, for the exit and signal paths.
volatile sig_atomic_t g_terminal_active = 0;
volatile sig_atomic_t g_drag_reports = 0;

// Reports of the pointer moving with a button down, which ncurses' own
// mouse mode leaves out.
constexpr char kDragReportsOn[] = "\033[?1002h";
constexpr char kDragReportsOff[] = "\033[?1002l";

void restore_terminal() {
    if (g_drag_reports) {
        g_drag_reports = 0;
        ssize_t ignored = write(STDOUT_FILENO, kDragReportsOff, sizeof kDragReportsOff - 1);
        (void)ignored;
    }
    if (g_terminal_active) {
        g_terminal_active = 0;
        constexpr char kBracketedPasteOff[] = "\033[?2004l";
        ssize_t ignored = write(STDOUT_FILENO, kBracketedPasteOff, sizeof kBracketedPasteOff - 1);
        (void)ignored;
        endwin();
    }
}

std::string base64(std::string_view bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
        out.push_back(kDigits[(n >> 18) & 63]);
        out.push_back(kDigits[(n >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=');
        out.push_back(i + 2 < bytes.size() ? kDigits[n & 63] : '=');
    }
    return out;
}

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGABRT};
struct sigaction g_previous[std::size(kFatalSignals)];

// Puts the terminal back, then lets whatever handled the signal before
// (the default, a sanitizer's report) have it.
void restore_and_reraise(int sig, siginfo_t* info, void*) {
    restore_terminal();
    for (size_t i = 0; i < std::size(kFatalSignals); ++i)
        if (kFatalSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
    // a fault happens again on return, with its own details; a sent signal
    // is sent once more
    bool fault = (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE) && info && info->si_code > 0;
    if (!fault) std::raise(sig);
}

void install_restore_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    std::atexit(restore_terminal);
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
        sigaction(kFatalSignals[i], nullptr, &g_previous[i]);
        if (g_previous[i].sa_handler == SIG_IGN) continue;  // keep what the parent asked for (nohup)
        struct sigaction sa {};
        sa.sa_sigaction = restore_and_reraise;
        sa.sa_flags = SA_SIGINFO;
        sigemptyset(&sa.sa_mask);
        sigaction(kFatalSignals[i], &sa, nullptr);
    }
}

// ==== Colours ====

// DOS colour order (blue first) to curses order (red first).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr uint32_t kPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

uint8_t nearest_colour(uint32_t rgb) {
    int best = 0;
    long best_d = -1;
    for (int i = 0; i < 16; ++i) {
        long dr = long((rgb >> 16) & 0xFF) - long((kPalette[i] >> 16) & 0xFF);
        long dg = long((rgb >> 8) & 0xFF) - long((kPalette[i] >> 8) & 0xFF);
        long db = long(rgb & 0xFF) - long(kPalette[i] & 0xFF);
        long d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) best = i, best_d = d;
    }
    return static_cast<uint8_t>(best);
}

enum class ColourMode { None, Eight, Sixteen };

class TtyHost : public Host {
public:
    explicit TtyHost(const HostOptions& options) : m_options(options) {
        if (options.has_keys) m_script.load(options.keys);  // a bad script fails before the screen changes
        if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) throw HostError("the terminal host needs a terminal");
        std::setlocale(LC_ALL, "");
        install_restore_handlers();  // first, so that ncurses leaves SIGINT and SIGTERM to them
        m_screen = newterm(nullptr, stdout, stdin);
        if (!m_screen) throw HostError("cannot use the terminal (TERM unknown?)");
        set_term(m_screen);
        g_terminal_active = 1;
        if (COLS < kMinCols || LINES < kMinRows) {
            const std::string size = std::to_string(COLS) + " x " + std::to_string(LINES);
            restore_terminal();
            throw HostError("the terminal is " + size +
                            "; the terminal host needs at least 80 x 25 (or use --host=sdl)");
        }
        raw();  // Ctrl-C, Ctrl-S, Ctrl-Q and Ctrl-Z reach the machine as keys
        noecho();
        nonl();
        keypad(stdscr, TRUE);
        meta(stdscr, TRUE);
        intrflush(stdscr, FALSE);
        scrollok(stdscr, FALSE);
        set_escdelay(25);
        setup_colours();
        if (m_colours == ColourMode::None) {
            const char* term = std::getenv("TERM");
            restore_terminal();
            throw HostError(std::string("the terminal shows no colours (TERM=") + (term ? term : "") +
                            "); use a colour terminal, or --host=sdl or --host=headless");
        }
        clear();
        refresh();
        if (options.mouse_events) set_mouse_tracking(false);
        // pasted text comes marked, so that it arrives as text, not as keys
        define_key("\033[200~", kPasteStartCode);
        define_key("\033[201~", kPasteEndCode);
        std::fputs("\033[?2004h", stdout);
        std::fflush(stdout);
    }

    ~TtyHost() override {
        restore_terminal();
        if (m_screen) delscreen(m_screen);
    }

    const char* name() const override { return "tty"; }

    // OSC 52: terminals that allow it put the text on the system's clipboard;
    // the others ignore the sequence.
    void copy_text(std::string_view cp437) override {
        if (!g_terminal_active) return;
        const std::string text = clipboard_utf8(cp437);
        std::string sequence = "\033]52;c;" + base64(text) + "\a";
        std::fwrite(sequence.data(), 1, sequence.size(), stdout);
        std::fflush(stdout);
    }
    bool pointer_waits_for_mouse() const override { return true; }
    void want_mouse_motion(bool wanted) override {
        if (m_options.mouse_events && g_terminal_active) set_mouse_tracking(wanted);
    }

    // The terminal has no tones: a bell when a sound starts, not too often.
    void speaker(double frequency_hz) override {
        bool on = frequency_hz > 0;
        auto now = clock_type::now();
        if (on && !m_sounding && g_terminal_active && now - m_last_bell >= std::chrono::milliseconds(250)) {
            beep();
            m_last_bell = now;
        }
        m_sounding = on;
    }
    void set_keep_screen_on_exit(bool keep) override { m_keep_screen = keep; }

    // Called while anything runs: draws at most once a frame, only when the
    // picture changed, and then only the cells that did.
    void present(const machine::Display& display) override {
        m_display = &display;
        m_dirty = true;
        if (clock_type::now() - m_last_draw >= kFrameInterval) draw_if_changed();
    }

    bool next_event(HostEvent& event, int timeout_ms) override {
        if (m_script.round_over(timeout_ms) | m_paste.round_over(timeout_ms)) return false;
        const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
        for (;;) {
            if (m_paste.next(event)) return true;
            if (!m_queue.empty()) {
                event = m_queue.front();
                m_queue.pop_front();
                return true;
            }
            if (m_script.next(event)) return true;
            auto now = clock_type::now();
            if (m_dirty && now - m_last_draw >= kFrameInterval) draw_if_changed();
            int wait_ms =
                timeout_ms < 0
                    ? -1
                    : static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count());
            if (timeout_ms >= 0 && wait_ms < 0) wait_ms = 0;
            if (m_dirty) {
                // wake for the frame that is held back
                int frame_ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    m_last_draw + kFrameInterval - now)
                                                    .count()) +
                               1;
                if (wait_ms < 0 || frame_ms < wait_ms) wait_ms = std::max(frame_ms, 0);
            }
            if ((m_script.active() || m_paste.active() || m_bracket.active()) && (wait_ms < 0 || wait_ms > 10))
                wait_ms = 10;  // a wait in the script passes
            timeout(wait_ms);
            wint_t wch = 0;
            int r = get_wch(&wch);
            if (r != ERR) decode(r, wch, 0);
            if (m_paste.active() || !m_queue.empty()) continue;
            if (timeout_ms >= 0 && clock_type::now() >= deadline) return false;
        }
    }

    void finish(const machine::Display& display) override {
        m_display = &display;
        if (g_terminal_active) draw();
        restore_terminal();
        // a graphics picture drawn in half blocks means nothing as text
        if (m_keep_screen && !m_last_view.cells.empty() && !m_last_was_graphics) {
            std::string text = screen_text(m_last_view);
            while (text.size() >= 2 && text[text.size() - 2] == '\n') text.pop_back();  // no blank rows at the end
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
        }
        write_exit_dumps(m_options, last_sight(display));
    }

private:
    // Presses, releases and drags only (button-event tracking), so that a
    // terminal sends nothing while the mouse merely passes over it; every
    // move when a program follows the pointer.
    void set_mouse_tracking(bool every_move) {
        const mmask_t mask = ALL_MOUSE_EVENTS | (every_move ? REPORT_MOUSE_POSITION : 0);
        if (mousemask(mask, nullptr) == 0) return;
        mouseinterval(0);  // presses and releases as they come, not clicks put together later
        if (!every_move) {
            // ncurses' own mode leaves out the moves with a button held
            std::fputs(kDragReportsOn, stdout);
            std::fflush(stdout);
            g_drag_reports = 1;
        }
    }

    void setup_colours() {
        if (!has_colors() || start_color() == ERR) return;
        int n = 0;
        if (COLORS >= 16 && COLOR_PAIRS >= 256) {
            m_colours = ColourMode::Sixteen;
            n = 16;
        } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
            m_colours = ColourMode::Eight;
            n = 8;
        } else {
            return;
        }
        // pair 0 means the terminal's own colours; use it for nothing when
        // there are pairs to spare
        m_pair_base = COLOR_PAIRS > n * n ? 1 : 0;
        for (int i = 0; i < n * n; ++i) {
            if (i + m_pair_base == 0) continue;
            int fg = i % n, bg = i / n;
            init_pair(static_cast<short>(i + m_pair_base), static_cast<short>(kCursesColour[fg & 7] + (fg & 8)),
                      static_cast<short>(kCursesColour[bg & 7] + (bg & 8)));
        }
    }

    // The look of one cell: the glyph, the attributes and the colour pair.
    void set_cell(cchar_t& cc, uint8_t ch, uint8_t attr, bool blink_enabled, bool mono) {
        attr_t a = A_NORMAL;
        int fg = attr & 15, bg = attr >> 4;
        if (blink_enabled) {
            if (bg & 8) a |= A_BLINK;
            bg &= 7;
        }
        if (mono || m_colours == ColourMode::None) {
            // the monochrome adapter's rules: underline, reverse, bright, blank
            int look = attr & 0x77;
            if (look == 0x00) ch = 0x20;
            if (look == 0x70) a |= A_REVERSE;
            if ((attr & 0x07) == 0x01 && (attr & 0x70) == 0) a |= A_UNDERLINE;
            if (attr & 0x08) a |= A_BOLD;
            fg = bg = -1;
        }
        short pair = 0;
        if (fg >= 0) {
            int n = 16;
            if (m_colours == ColourMode::Eight) {
                if (fg & 8) a |= A_BOLD;
                if (bg & 8) a |= A_BLINK;  // many terminals show blink as a bright background
                fg &= 7, bg &= 7, n = 8;
            }
            int index = bg * n + fg;
            if (index + m_pair_base == 0) {
                // black on black has no pair of its own: a blank on black, or
                // dark grey shown as light grey
                if (a & A_BOLD)
                    a &= ~A_BOLD;
                else
                    ch = 0x20;
                index = 7;
            }
            pair = static_cast<short>(index + m_pair_base);
        }
        wchar_t text[2] = {static_cast<wchar_t>(kCp437ToUnicode[ch]), 0};
        setcchar(&cc, text, a, pair, nullptr);
    }

    // A graphics picture as half blocks: each cell shows two pixel rows.
    machine::TextScreenView graphics_view() {
        machine::PixelFrame& frame = m_frame;
        m_display->render(frame);
        machine::TextScreenView view;
        view.cols = std::min(COLS, 160);
        view.rows = std::min(LINES, 60);
        view.cursor_visible = false;
        view.blink_enabled = false;
        view.cells.assign(static_cast<size_t>(view.cols * view.rows), 0x0020);
        if (frame.width <= 0 || frame.height <= 0) return view;
        for (int r = 0; r < view.rows; ++r)
            for (int c = 0; c < view.cols; ++c) {
                int x = c * frame.width / view.cols;
                int y0 = (2 * r) * frame.height / (2 * view.rows);
                int y1 = (2 * r + 1) * frame.height / (2 * view.rows);
                uint8_t top = nearest_colour(frame.pixels[static_cast<size_t>(y0 * frame.width + x)]);
                uint8_t bottom = nearest_colour(frame.pixels[static_cast<size_t>(y1 * frame.width + x)]);
                view.cells[static_cast<size_t>(r * view.cols + c)] =
                    static_cast<uint16_t>(0xDF | ((bottom << 4 | top) << 8));
            }
        return view;
    }

    void draw_if_changed() {
        m_dirty = false;
        if (!m_display) return;
        if (m_full_redraw || m_display->generation() != m_drawn_generation) draw();
    }

    void draw() {
        if (!m_display || !g_terminal_active) return;
        m_last_draw = clock_type::now();
        m_dirty = false;
        m_drawn_generation = m_display->generation();
        if (COLS < kMinCols || LINES < kMinRows) {
            // made smaller while running: say so rather than show a cut screen
            erase();
            mvaddstr(0, 0, "LYN-BASIC needs a terminal of at least 80 x 25");
            refresh();
            m_full_redraw = true;
            return;
        }
        m_last_was_graphics = !m_display->is_text_mode();
        machine::TextScreenView view = m_last_was_graphics ? graphics_view() : m_display->text_view();
        bool full = m_full_redraw || view.cols != m_last_view.cols || view.rows != m_last_view.rows ||
                    view.blink_enabled != m_last_view.blink_enabled || view.monochrome != m_last_view.monochrome ||
                    m_last_view.cells.size() != view.cells.size();
        if (full) erase();
        m_full_redraw = false;
        int rows = std::min(view.rows, LINES), cols = std::min(view.cols, COLS);
        cchar_t cc;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                size_t i = static_cast<size_t>(r * view.cols + c);
                if (i >= view.cells.size()) break;
                uint16_t cell = view.cells[i];
                if (!full && m_last_view.cells[i] == cell) continue;
                set_cell(cc, static_cast<uint8_t>(cell), static_cast<uint8_t>(cell >> 8), view.blink_enabled,
                         view.monochrome);
                mvadd_wch(r, c, &cc);
            }
        if (view.cursor_visible && view.cursor_row < rows && view.cursor_col < cols &&
            view.cursor_start <= view.cursor_end) {
            curs_set(view.cursor_end - view.cursor_start >= 3 ? 2 : 1);
            move(view.cursor_row, view.cursor_col);
        } else {
            curs_set(0);
        }
        if (full) clearok(curscr, TRUE);
        refresh();
        m_last_view = std::move(view);
    }

    void push(const TtyKey& k) {
        if (!k.valid) return;
        // Ins alone turns the insert state over as it goes down
        if (k.bios_key == 0x52E0 && k.modifiers == 0) m_insert ^= shift_flag::kInsert;
        HostEvent e;
        e.kind = HostEvent::Kind::Key;
        e.bios_key = k.bios_key;
        e.shift_flags = static_cast<uint8_t>(shift_flags_for(k.modifiers) | m_insert);
        e.ctrl_break = k.ctrl_break;
        m_queue.push_back(e);
        if (k.modifiers != 0) {
            // a terminal reports no key releases: let the modifiers go at once
            HostEvent up;
            up.kind = HostEvent::Kind::KeyUp;
            up.shift_flags = m_insert;
            m_queue.push_back(up);
        }
    }

    // A terminal mouse report as the machine's mouse event, on the emulated
    // pixel in the middle of the cell.
    void mouse() {
        MEVENT me{};
        if (getmouse(&me) != OK || !m_display) return;
        const mmask_t b = me.bstate;
        // a click put together by the terminal is a press and a release
        constexpr mmask_t kClicked = BUTTON1_CLICKED | BUTTON2_CLICKED | BUTTON3_CLICKED;
        if (b & kClicked) {
            uint8_t clicked = static_cast<uint8_t>(((b & BUTTON1_CLICKED) ? 1 : 0) | ((b & BUTTON3_CLICKED) ? 2 : 0) |
                                                   ((b & BUTTON2_CLICKED) ? 4 : 0));
            push_mouse(me.x, me.y, static_cast<uint8_t>(m_mouse_buttons | clicked));
        }
        if (b & BUTTON1_PRESSED) m_mouse_buttons |= 1;
        if (b & BUTTON3_PRESSED) m_mouse_buttons |= 2;
        if (b & BUTTON2_PRESSED) m_mouse_buttons |= 4;
        if (b & BUTTON1_RELEASED) m_mouse_buttons &= static_cast<uint8_t>(~1);
        if (b & BUTTON3_RELEASED) m_mouse_buttons &= static_cast<uint8_t>(~2);
        if (b & BUTTON2_RELEASED) m_mouse_buttons &= static_cast<uint8_t>(~4);
        push_mouse(me.x, me.y, m_mouse_buttons);
    }

    void push_mouse(int col, int row, uint8_t buttons) {
        int cols = m_last_view.cols, rows = m_last_view.rows;
        if (m_last_view.cells.empty()) cols = COLS, rows = LINES;
        PixelPoint p = cell_to_frame(col, row, cols, rows, frame_size().x, frame_size().y);
        HostEvent e;
        e.kind = HostEvent::Kind::Mouse;
        e.mouse_x = p.x;
        e.mouse_y = p.y;
        e.mouse_buttons = buttons;
        e.shift_flags = m_insert;
        // motion comes in bursts: keep only the latest position
        if (!m_queue.empty() && m_queue.back().kind == HostEvent::Kind::Mouse &&
            m_queue.back().mouse_buttons == buttons)
            m_queue.back() = e;
        else
            m_queue.push_back(e);
    }

    // The size of the emulated picture, rendered again only when the screen's shape changes.
    PixelPoint frame_size() {
        bool text = m_display->is_text_mode();
        int shape = text ? (m_last_view.cols << 8 | m_last_view.rows) << 1 | 1 : 0;
        if (!text || shape != m_frame_shape || m_frame_size.x <= 0) {
            m_display->render(m_frame);
            m_frame_size = {m_frame.width, m_frame.height};
            m_frame_shape = shape;
        }
        return m_frame_size;
    }

    void decode(int r, wint_t wch, unsigned mods) {
        if (m_bracket.take(r, static_cast<uint32_t>(wch))) {
            std::string text;
            if (m_bracket.finished(text)) {
                std::vector<ScriptStep> steps;
                append_pasted_text(steps, text);
                m_paste.append(steps);
            }
            return;
        }
        if (r == KEY_CODE_YES) {
            int code = static_cast<int>(wch);
            if (code == KEY_MOUSE) {
                mouse();
                return;
            }
            if (code == KEY_RESIZE) {
                m_full_redraw = true;
                m_dirty = true;
                draw();
                return;
            }
            push(tty_function_key(code, keyname(code), mods));
            return;
        }
        if (wch == 27 && mods == 0) {
            // Esc alone, or the Alt prefix of the key right behind it
            timeout(0);
            wint_t next = 0;
            int r2 = get_wch(&next);
            if (r2 == ERR)
                push(tty_char_key(27, 0));
            else
                decode(r2, next, modifier::kAlt);
            return;
        }
        push(tty_char_key(static_cast<uint32_t>(wch), mods));
    }

    HostOptions m_options;
    ScriptedKeys m_script;
    ScriptedKeys m_paste;
    BracketedPaste m_bracket;
    SCREEN* m_screen = nullptr;
    ColourMode m_colours = ColourMode::None;
    int m_pair_base = 0;
    const machine::Display* m_display = nullptr;
    machine::TextScreenView m_last_view;
    machine::PixelFrame m_frame;
    clock_type::time_point m_last_draw{};
    uint64_t m_drawn_generation = 0;
    bool m_dirty = false;  // a present() came within a frame of the last draw
    bool m_full_redraw = true;
    bool m_keep_screen = false;
    bool m_last_was_graphics = false;
    bool m_sounding = false;
    uint8_t m_insert = 0;  // the insert state, the one toggle a terminal can follow
    clock_type::time_point m_last_bell{};
    std::deque<HostEvent> m_queue;
    uint8_t m_mouse_buttons = 0;
    PixelPoint m_frame_size{};
    int m_frame_shape = -1;
};

}  // namespace

std::unique_ptr<Host> create_tty_host(const HostOptions& options) { return std::make_unique<TtyHost>(options); }

}  // namespace lyn::host
