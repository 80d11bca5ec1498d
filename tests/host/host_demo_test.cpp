// Trying the window and terminal hosts by hand (disabled in the suite):
//   LYN_HOST_DEMO=tty ./lyn_tests --gtest_also_run_disabled_tests --gtest_filter='*HostDemo*'
// shows a test screen, writes each key's code in row 20; Esc ends, g switches
// to a picture, b to bright backgrounds. LYN_HOST_DEMO_SECONDS ends it by
// itself; LYN_HOST_DEMO_CAPTURE names a PNG of the window (sdl), LYN_HOST_DEMO_KEYS
// a key script typed first, LYN_HOST_DEMO_SCREEN the text dump.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "fake_display.h"
#include "host/host_factory.h"
#include "machine/machine.h"
#include "machine/machine_stop.h"

using namespace lyn::host;
using lyn::machine::HostEvent;

namespace {

// The flag changes only what is_text_mode() answers. The cells and render() stay the same, so
// switching to graphics shows the same screen drawn as a picture.
class DemoDisplay : public test_support::FakeDisplay {
public:
    bool graphics = false;
    bool is_text_mode() const override { return !graphics; }
};

void fill_test_screen(DemoDisplay& d) {
    // The bytes are code page 437: C9h, CDh and BBh draw the double line with its corners.
    d.put(0, 0, "\xC9\xCD\xCD\xCD LYN host demo \xCD\xCD\xCD\xBB", 0x1F);
    // All 256 attributes, backgrounds in rows 2 to 17 and text colours in columns 0 to 47.
    // Background 1 with text 14, for example, is attribute 1Eh at row 3, column 42.
    for (int bg = 0; bg < 16; ++bg)
        for (int fg = 0; fg < 16; ++fg) d.put(2 + bg, fg * 3, " X ", static_cast<uint8_t>(bg << 4 | fg));
    std::string all;
    // Character 0 is replaced by a space, which keeps each later character at the index of its own
    // code, as the substr calls below need.
    for (int c = 0; c < 128; ++c) all += static_cast<char>(c == 0 ? ' ' : c);
    // From column 49 there are 31 columns left in a row of 80, so each group of 32 characters goes
    // without its last one.
    d.put(2, 49, all.substr(0, 31));
    d.put(3, 49, all.substr(32, 31));
    d.put(4, 49, all.substr(64, 31));
    d.put(5, 49, all.substr(96, 31));
    for (int r = 0; r < 4; ++r) {
        std::string hi;
        for (int c = 0; c < 31; ++c) hi += static_cast<char>(128 + r * 32 + c);
        d.put(6 + r, 49, hi, 0x0E);
    }
    // 8Ch is light red with bit 7 set: blinking on black while blinking is enabled, and a
    // background of colour 8 once bright backgrounds are on.
    d.put(11, 49, "Blinking", 0x8C);
    d.put(24, 0, "Esc ends  g picture  b bright backgrounds", 0x70);
    d.view().cursor_row = 20;
    d.view().cursor_col = 0;
}

}  // namespace

TEST(HostDemo, DISABLED_ShowScreenAndKeys) {
    const char* which = std::getenv("LYN_HOST_DEMO");
    if (!which) GTEST_SKIP() << "set LYN_HOST_DEMO=tty|sdl|auto";
    HostOptions o;
    // Any value other than sdl or tty, auto included, leaves the choice to the factory.
    o.kind = std::string(which) == "sdl" ? HostKind::Sdl : std::string(which) == "tty" ? HostKind::Tty : HostKind::Auto;
    if (const char* cap = std::getenv("LYN_HOST_DEMO_CAPTURE")) o.window_capture_file = cap;
    if (const char* shot = std::getenv("LYN_HOST_DEMO_SCREEN")) o.screen_file = shot;
    // The comma operator keeps both assignments under the one if, so has_keys is set only together
    // with a script.
    if (const char* keys = std::getenv("LYN_HOST_DEMO_KEYS")) o.keys = keys, o.has_keys = true;
    // Without the variable the demo lasts ten minutes. atoi gives 0 for text that is no number,
    // and the loop then ends at once.
    int seconds = std::getenv("LYN_HOST_DEMO_SECONDS") ? std::atoi(std::getenv("LYN_HOST_DEMO_SECONDS")) : 600;
    auto host = create_host(o);
    DemoDisplay d;
    fill_test_screen(d);
    host->present(d);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int line = 0;
    while (std::chrono::steady_clock::now() < end) {
        HostEvent e;
        // The short wait brings the loop back to its time limit even when no event comes.
        if (!host->next_event(e, 100)) continue;
        if (e.kind == HostEvent::Kind::Close || e.kind == HostEvent::Kind::InputEnded) break;
        char text[80];
        // The spaces at the end wipe what a longer line, such as one with BREAK, left in the same
        // row.
        std::snprintf(text, sizeof text, "%-6s key %04X flags %02X%s        ",
                      e.kind == HostEvent::Kind::Key ? "down" : "flags", e.bios_key, e.shift_flags,
                      e.ctrl_break ? " BREAK" : "");
        // Four rows, 19 to 22, are used in turn: the fifth event overwrites the first. The cursor
        // then marks the row that is written next.
        d.put(19 + line % 4, 0, text, 0x0A);
        ++line;
        d.view().cursor_row = 19 + line % 4;
        // Esc is scan code 01h with character 1Bh. Leaving here skips present(), so this last line
        // reaches the host only through finish().
        if (e.kind == HostEvent::Kind::Key && e.bios_key == 0x011B) break;
        if (e.kind == HostEvent::Kind::Key && (e.bios_key & 0xFF) == 'g') d.graphics = !d.graphics;
        if (e.kind == HostEvent::Kind::Key && (e.bios_key & 0xFF) == 'b')
            d.view().blink_enabled = !d.view().blink_enabled;
        // The picture and blink switches are changed directly, after put() has raised the
        // generation, so they need a raise of their own.
        d.touch();
        host->present(d);
    }
    // Must come before finish(), which ends the host's use of the screen.
    host->set_keep_screen_on_exit(true);
    host->finish(d);
}

// The same through the machine: text written to B800h, keys through the
// machine's event path, ended by Esc, closing the window or the end of input.
TEST(HostDemo, DISABLED_MachineScreen) {
    const char* which = std::getenv("LYN_HOST_DEMO");
    if (!which) GTEST_SKIP() << "set LYN_HOST_DEMO=tty|sdl|headless|auto";
    std::string kind = which;
    HostOptions o;
    o.kind = kind == "sdl"        ? HostKind::Sdl
             : kind == "tty"      ? HostKind::Tty
             : kind == "headless" ? HostKind::Headless
                                  : HostKind::Auto;
    if (const char* keys = std::getenv("LYN_HOST_DEMO_KEYS")) o.keys = keys, o.has_keys = true;
    if (const char* shot = std::getenv("LYN_HOST_DEMO_SCREEN")) o.screen_file = shot;
    auto host = create_host(o);
    lyn::machine::Machine m;
    auto put = [&](int row, int col, std::string_view text, uint8_t attr) {
        // Each cell takes two bytes, the character low and the attribute high. Row 2, column 5 is
        // cell 165, so it lies at B8000h + 330.
        for (char c : text)
            m.memory().write16(0xB8000 + static_cast<uint32_t>((row * 80 + col++) * 2),
                               static_cast<uint16_t>(static_cast<uint8_t>(c) | attr << 8));
        m.video().touch();
    };
    for (int r = 0; r < 25; ++r) put(r, 0, std::string(80, ' '), 0x07);
    put(0, 0, " Machine screen at B800h ", 0x1E);
    m.set_host(host.get());
    int col = 0;
    bool done = false;
    // Runs while the machine hands out events and refers to the locals above, so those have to
    // live as long as the machine can call it. Esc is still written to the screen before the loop
    // sees done.
    m.set_event_sink([&](const HostEvent& e) {
        if (e.kind != HostEvent::Kind::Key) return;
        if (e.bios_key == 0x011B) done = true;
        char text[16];
        std::snprintf(text, sizeof text, "%04X ", e.bios_key);
        // Each code takes five columns, so 16 fit in a row; the 17th has col 80 and starts row 3.
        put(2 + col / 80, col % 80, text, 0x0A);
        col += 5;
    });
    // The machine ends a wait that has no more input by throwing MachineStop. It is caught here so
    // that finish() still runs.
    try {
        while (!done) m.wait_for_event(-1);
    } catch (const lyn::machine::MachineStop&) {
    }
    host->finish(m.video());
}
