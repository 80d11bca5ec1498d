// MOUSEX, MOUSEY, MOUSEK, MOUSE, SHOWM, HIDEM, DEFMOUSE, DRAGBOX and RUBBERBOX.
#include "machine/bios_data_area.h"
#include "machine/machine.h"
#include "runtime/core/drag_box.h"
#include "runtime/core/run_mouse.h"
#include "runtime/run_state.h"
#include "runtime/graphics/graphics_state.h"

namespace lyn::runtime {

namespace {

using namespace lyn::tokens;

MouseOrigin origin(Run& r) { return mouse_origin(r); }

int32_t mouse_x(Run& r) { return mouse_read(r).x - origin(r).x; }
int32_t mouse_y(Run& r) { return mouse_read(r).y - origin(r).y; }

void prim_mouse_x(Run& r) { push_int(r, mouse_x(r)); }
void prim_mouse_y(Run& r) { push_int(r, mouse_y(r)); }
void prim_mouse_k(Run& r) { push_int(r, mouse_read(r).buttons); }

// The stores that follow take x first: x ends on top.
void push_reading(Run& r) {
    const MouseState& s = mouse_read(r);
    MouseOrigin o = origin(r);
    push_int(r, s.buttons);
    push_int(r, s.y - o.y);
    push_int(r, s.x - o.x);
}

void prim_mouse(Run& r) { push_reading(r); }
void prim_mouse4(Run& r) {
    // The keyboard flags of the moment, under the three readings.
    push_int(r, 0);
    uint8_t* flags = r.sp;
    push_reading(r);
    // Read even without a mouse.
    store32(flags, r.machine.memory().read16(machine::bda::kShiftFlags));
}

void prim_showm(Run& r) {
    mouse(r).wanted = true;
    mouse_show(r);
}

void prim_hidem(Run& r) {
    mouse(r).wanted = false;
    mouse_hide(r);
}

void prim_defmouse(Run& r) { mouse_define(r, static_cast<uint32_t>(pop_int(r))); }

// Coordinates are 16-bit, so that sums of them cannot overflow.
int pop_coord(Run& r) { return static_cast<int16_t>(pop_int(r)); }

// DRAGBOX x, y, w, h, bx, by, bw, bh (zeros when left out): tx ends on top.
void prim_dragbox(Run& r) {
    DragBounds bounds;
    bounds.height = pop_coord(r);
    bounds.width = pop_coord(r);
    bounds.y = pop_coord(r);
    bounds.x = pop_coord(r);
    int h = pop_coord(r), w = pop_coord(r), y = pop_coord(r), x = pop_coord(r);
    MouseOrigin o = origin(r);
    if (bounds.width != 0 || bounds.height != 0) {
        bounds.x += o.x;
        bounds.y += o.y;
    }
    DragBox box = drag_box(r, x + o.x, y + o.y, w, h, bounds);
    push_int(r, box.top - o.y);
    push_int(r, box.left - o.x);
}

// RUBBERBOX x, y, mw, mh: tw ends on top.
void prim_rubberbox(Run& r) {
    int mh = pop_coord(r), mw = pop_coord(r), y = pop_coord(r), x = pop_coord(r);
    MouseOrigin o = origin(r);
    int width = 0, height = 0;
    rubber_box(r, x + o.x, y + o.y, mw, mh, width, height);
    push_int(r, height);
    push_int(r, width);
}

}  // namespace

void register_mouse_primitives(PrimitiveTable& t) {
    // Every screen mode change sets the mouse up for the new mode.
    graphics::add_mode_change_hook(mouse_set_up);
    t.set(tok::mouse_x, prim_mouse_x);
    t.set(tok::mouse_y, prim_mouse_y);
    t.set(tok::mouse_k, prim_mouse_k);
    t.set(tok::mouse, prim_mouse);
    t.set(tok::mouse4, prim_mouse4);
    t.set(tok::showm, prim_showm);
    t.set(tok::hidem, prim_hidem);
    t.set(tok::defmouse, prim_defmouse);
    t.set(tok::dragbox, prim_dragbox);
    t.set(tok::rubberbox, prim_rubberbox);
}

}  // namespace lyn::runtime
