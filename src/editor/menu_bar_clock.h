// The clock in the editor's menu bar, kept current by the timer tick (1Ch)
// while the editor's screen is shown, whatever waits meanwhile: the editor,
// a menu, a dialog.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "machine/far_ptr.h"

namespace lyn::machine {
class Machine;
}

namespace lyn::editor {

// hh:mm:ss of a BIOS tick count.
std::string clock_text(uint32_t ticks);

class MenuBarClock {
public:
    MenuBarClock(machine::Machine& machine, uint16_t text_segment);
    ~MenuBarClock();
    MenuBarClock(const MenuBarClock&) = delete;
    MenuBarClock& operator=(const MenuBarClock&) = delete;

    // Hooks the timer tick, unless hooked already.
    void install();
    // Puts back the vector found at install().
    void remove();
    bool installed() const { return m_state->installed; }

private:
    // Shared with the native service, which may stay in a chain of hooks
    // after the clock is gone and then only passes the tick on.
    struct State {
        machine::Machine& machine;
        uint16_t segment;
        machine::FarPtr saved{};
        bool installed = false;
        bool busy = false;
    };
    static void tick(State& s);

    std::shared_ptr<State> m_state;
    machine::FarPtr m_stub{};
};

}  // namespace lyn::editor
