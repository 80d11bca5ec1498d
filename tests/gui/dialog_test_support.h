// A machine for dialog tests: a host that hands out its events only while
// the machine waits (so every wait first shows the screen, which the host
// keeps), and helpers to read the text screen.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "gui/dialog_context.h"
#include "machine/machine.h"
#include "machine/machine_stop.h"

namespace lyn::gui::testing {

class WaitingHost : public machine::HostPort {
public:
    std::deque<machine::HostEvent> events;
    std::vector<machine::TextScreenView> shown;

    void present(const machine::Display& display) override {
        if (display.is_text_mode()) shown.push_back(display.text_view());
    }
    bool next_event(machine::HostEvent& event, int timeout_ms) override {
        if (timeout_ms == 0) return false;
        event = {};
        if (events.empty()) {
            event.kind = machine::HostEvent::Kind::InputEnded;
        } else {
            event = events.front();
            events.pop_front();
        }
        return true;
    }
    const char* name() const override { return "waiting"; }
};

class DialogTest : public ::testing::Test {
protected:
    DialogTest() {
        m.set_host(&host);
        // The pointer waits in the bottom right corner, away from the dialogs.
        machine::Registers r;
        r.ax = 0x0004;
        r.cx = 632;
        r.dx = 192;
        m.interrupts().raise(0x33, r);
    }

    DialogContext context() { return DialogContext{m, false, colours}; }

    void keys(std::initializer_list<uint16_t> codes) {
        for (uint16_t k : codes) {
            machine::HostEvent e;
            e.kind = machine::HostEvent::Kind::Key;
            e.bios_key = k;
            host.events.push_back(e);
        }
    }
    void type(std::string_view text) {
        for (char c : text) keys({static_cast<uint16_t>(static_cast<uint8_t>(c))});
    }
    // A left click (press and release) on a text cell of the VGA's 8 x 16 font.
    void click(int col, int row, uint8_t button = 1) {
        machine::HostEvent e;
        e.kind = machine::HostEvent::Kind::Mouse;
        e.mouse_x = col * 8 + 2;
        e.mouse_y = row * 16 + 3;
        e.mouse_buttons = button;
        host.events.push_back(e);
        e.mouse_buttons = 0;
        host.events.push_back(e);
    }

    // What the host was last shown while the dialog waited.
    const machine::TextScreenView& last_shown() {
        if (host.shown.empty()) throw std::runtime_error("nothing shown");
        return host.shown.back();
    }
    static uint16_t cell(const machine::TextScreenView& v, int row, int col) {
        return v.cells[static_cast<size_t>(row * v.cols + col)];
    }
    static uint8_t ch(const machine::TextScreenView& v, int row, int col) {
        return static_cast<uint8_t>(cell(v, row, col));
    }
    static uint8_t attr(const machine::TextScreenView& v, int row, int col) {
        return static_cast<uint8_t>(cell(v, row, col) >> 8);
    }
    static std::string text(const machine::TextScreenView& v, int row, int col, int count) {
        std::string s;
        for (int i = 0; i < count; ++i) s.push_back(static_cast<char>(ch(v, row, col + i)));
        return s;
    }
    std::vector<uint16_t> video_cells() {
        std::vector<uint16_t> out(80 * 25);
        for (size_t i = 0; i < out.size(); ++i) out[i] = m.memory().read16(0xB8000 + static_cast<uint32_t>(i * 2));
        return out;
    }
    void fill_screen_pattern() {
        for (uint32_t i = 0; i < 80 * 25; ++i)
            m.memory().write16(0xB8000 + i * 2, static_cast<uint16_t>(0x1E00 | (0x21 + i % 90)));
    }

    machine::Machine m;
    WaitingHost host;
    DialogColours colours{0x17, 0x70, 0x1E, 0x74};
};

}  // namespace lyn::gui::testing
