// MOUSEX, MOUSEY, MOUSEK, MOUSE, SHOWM, HIDEM and DEFMOUSE.
#include "runtime/core/run_mouse.h"
#include "runtime/core/run_state.h"

namespace lyn::runtime {

namespace {

using namespace lyn::tokens;

MouseOrigin origin(Run& r) { return mouse_origin_hook ? mouse_origin_hook(r) : MouseOrigin{}; }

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
    store32(flags, mouse(r).shift_flags);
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

}  // namespace

void register_mouse_primitives(PrimitiveTable& t) {
    t.set(tok::mouse_x, prim_mouse_x);
    t.set(tok::mouse_y, prim_mouse_y);
    t.set(tok::mouse_k, prim_mouse_k);
    t.set(tok::mouse, prim_mouse);
    t.set(tok::mouse4, prim_mouse4);
    t.set(tok::showm, prim_showm);
    t.set(tok::hidem, prim_hidem);
    t.set(tok::defmouse, prim_defmouse);
}

}  // namespace lyn::runtime
