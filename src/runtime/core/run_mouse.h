// The run-time's mouse: presence, the pointer the program wants, the last
// reading, and the pointer shape, all through the driver on interrupt 33h.
//
// Without a driver (33h null or on an IRET) every operation does nothing and
// every reading is 0. Drawing routines hide the pointer before they touch
// video memory; the next reading shows it again when the program wants it.
#pragma once
#include <cstdint>

namespace lyn::runtime {

struct Run;

struct MouseState {
    bool found = false;        // a driver answered the reset
    bool present = false;      // the reset's answer: a mouse is there
    bool wanted = false;       // SHOWM, and every set-up; HIDEM clears it
    bool shown = false;        // the driver's pointer is on screen now
    int16_t x = 0, y = 0;      // screen pixels; in text modes 8 per character cell
    uint16_t buttons = 0;      // bit 0 left, bit 1 right, bit 2 middle
    uint16_t shift_flags = 0;  // the BIOS keyboard flags word at the last reading
    uint32_t shape = 0;        // the last DEFMOUSE argument, high word cleared once applied
    bool shape_given = false;  // until DEFMOUSE the driver keeps its own pointer
};

// The run's mouse state, set up at its first use.
MouseState& mouse(Run& r);

// After every screen mode change (and at the first use): ranges for the mode,
// the pointer wanted but not yet shown, the kept shape applied again.
void mouse_set_up(Run& r);
void mouse_show(Run& r);
// Drawing and dialogs call this before they touch video memory.
void mouse_hide(Run& r);
// Shows the pointer again when wanted, then takes position, buttons and the
// keyboard flags into the state.
MouseState& mouse_read(Run& r);
// DEFMOUSE: in text modes the low byte ANDs, the second byte XORs the
// attribute under the pointer; in graphics modes a built-in shape (0-7) or
// the 68-byte shape at the far address n.
void mouse_define(Run& r, uint32_t shape);
// The end of a run that failed, and the exit: the pointer's filters go.
void mouse_remove(Run& r);

// MOUSEX and MOUSEY count from the graphics origin of the current window;
// text modes have none.
struct MouseOrigin {
    int x = 0, y = 0;
};
MouseOrigin mouse_origin(Run& r);

}  // namespace lyn::runtime
