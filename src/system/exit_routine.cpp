// The exit routine: every way out of the system passes here, and it puts back
// what the entry changed on the machine.
#include "machine/machine.h"
#include "system/exit_routine.h"

namespace lyn::system {

void exit_routine(System& s, int code) {
    if (s.before_screen_restore) s.before_screen_restore();
    if (s.restore_text_screen)
        s.restore_text_screen();
    else
        set_text_mode(s);
    // The mouse handler would be given back here once it exists.
    s.ems.finish();
    restore_break_handlers(s);
    machine::Registers r;
    r.ax = 0x5803;
    r.bx = 0;
    s.machine.interrupts().raise(0x21, r);
    r.ax = 0x5801;
    r.bx = 0;
    s.machine.interrupts().raise(0x21, r);
    throw ProcessExit{code & 0xFF};
}

}  // namespace lyn::system
