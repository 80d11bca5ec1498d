// The handlers installed for the whole session: Ctrl-Break (1Bh), the tick (1Ch)
// watching Ctrl+Alt+left Shift, and the critical-error answer (24h).
#include "machine/machine.h"
#include "system/exit_routine.h"

namespace lyn::system {

namespace {

using machine::Registers;

// Hooks three interrupt vectors and turns DOS break checking off for the session, then puts all of
// it back. The old vectors must be read into System before the new ones are set, because
// restore_break_handlers writes back what is stored there. A stop is only signalled through
// break_requested; vectors_installed says whether there is anything to restore.
constexpr uint32_t kShiftFlags = 0x417;
// Ctrl, Alt and left Shift held together.
constexpr uint8_t kStopKeys = 0x0E;
constexpr uint8_t kCriticalFail = 3;

// DOS function 35h takes the vector number in AL and returns the vector in ES:BX.
machine::FarPtr get_vector(machine::Machine& m, uint8_t number) {
    Registers r;
    r.ax = static_cast<uint16_t>(0x3500 | number);
    m.interrupts().raise(0x21, r);
    return {r.bx, r.es};
}

void set_vector(machine::Machine& m, uint8_t number, machine::FarPtr target) {
    Registers r;
    r.ax = static_cast<uint16_t>(0x2500 | number);
    r.ds = target.segment;
    r.dx = target.offset;
    m.interrupts().raise(0x21, r);
}

}  // namespace

void install_break_handlers(System& s) {
    auto& ints = s.machine.interrupts();
    auto& m = s.machine;
    s.saved_break_vector = get_vector(m, 0x1B);
    s.saved_tick_vector = get_vector(m, 0x1C);
    s.saved_critical_vector = get_vector(m, 0x24);

    set_vector(m, 0x1B, ints.install_native([&s](Registers&) { s.break_requested = true; }));
    // Captured by value, so the tick chain keeps running through the earlier handler.
    machine::FarPtr next_tick = s.saved_tick_vector;
    set_vector(m, 0x1C, ints.install_native([&s, next_tick](Registers& r) {
        if ((s.machine.memory().read8(kShiftFlags) & kStopKeys) == kStopKeys) s.break_requested = true;
        s.machine.interrupts().call(next_tick, r);
    }));
    // Answer 3 makes DOS fail the call instead of prompting.
    set_vector(m, 0x24, ints.install_native([](Registers& r) { r.set_al(kCriticalFail); }));

    Registers r;
    r.ax = 0x3300;
    ints.raise(0x21, r);
    // Read before the 3301h call below overwrites the setting.
    s.saved_break_check = r.dl();
    r.ax = 0x3301;
    r.dx = 0;
    ints.raise(0x21, r);
    s.vectors_installed = true;
}

void restore_break_handlers(System& s) {
    if (!s.vectors_installed) return;
    auto& m = s.machine;
    set_vector(m, 0x1B, s.saved_break_vector);
    set_vector(m, 0x1C, s.saved_tick_vector);
    set_vector(m, 0x24, s.saved_critical_vector);
    Registers r;
    r.ax = 0x3301;
    r.set_dl(s.saved_break_check);
    m.interrupts().raise(0x21, r);
    s.vectors_installed = false;
}

}  // namespace lyn::system
