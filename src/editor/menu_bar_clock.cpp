// The menu-bar clock on the timer tick: it writes only the digits, and only
// while the menu bar is on the screen (its up arrow in the last column).
#include "editor/menu_bar_clock.h"

#include <cstdio>

#include "editor/screen_editor.h"
#include "machine/bios_data_area.h"
#include "machine/machine.h"

namespace lyn::editor {

namespace {

constexpr uint32_t kTicksPerDay = 0x1800B0;
constexpr uint8_t kMenuBarMark = 0x18;  // the up arrow in column 79

}  // namespace

std::string clock_text(uint32_t ticks) {
    uint32_t seconds = static_cast<uint32_t>(uint64_t{ticks % kTicksPerDay} * 65536 / 1193180);
    char text[12];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
    return text;
}

MenuBarClock::MenuBarClock(machine::Machine& machine, uint16_t text_segment)
    : m_state(std::make_shared<State>(State{machine, text_segment})) {
    m_stub = machine.interrupts().install_native([state = m_state](machine::Registers& r) {
        // a hook installed over ours and found again by install() must not
        // send the tick round in a circle
        if (state->busy) return;
        state->busy = true;
        tick(*state);
        state->machine.interrupts().call(state->saved, r);
        state->busy = false;
    });
}

MenuBarClock::~MenuBarClock() { remove(); }

void MenuBarClock::install() {
    State& s = *m_state;
    if (s.installed) return;
    auto& ints = s.machine.interrupts();
    if (ints.vector(0x1C) != m_stub) {
        s.saved = ints.vector(0x1C);
        ints.set_vector(0x1C, m_stub);
    }
    s.installed = true;
}

void MenuBarClock::remove() {
    State& s = *m_state;
    if (!s.installed) return;
    s.installed = false;
    // a vector hooked over ours stays: ours then just passes the tick on
    auto& ints = s.machine.interrupts();
    if (ints.vector(0x1C) == m_stub) ints.set_vector(0x1C, s.saved);
}

void MenuBarClock::tick(State& s) {
    if (!s.installed) return;
    auto& mem = s.machine.memory();
    const uint8_t mode = mem.read8(machine::bda::kVideoMode) & 0x7F;
    if (mode != 2 && mode != 3 && mode != 7) return;
    const uint32_t base = uint32_t{s.segment} << 4;
    if (mem.read8(base + 79 * 2) != kMenuBarMark) return;
    const std::string text = clock_text(mem.read32(machine::bda::kTickCount));
    for (size_t i = 0; i < text.size(); ++i)
        mem.write8(base + static_cast<uint32_t>((kClockColumn + static_cast<int>(i)) * 2),
                   static_cast<uint8_t>(text[i]));
}

}  // namespace lyn::editor
