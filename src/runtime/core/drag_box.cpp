// DRAGBOX and RUBBERBOX: following the mouse and keeping the box in bounds.
#include "runtime/core/drag_box.h"

#include <algorithm>

#include "machine/machine.h"
#include "runtime/core/run_mouse.h"
#include "runtime/run_state.h"

namespace lyn::runtime {

namespace {

constexpr uint16_t kLeftAlone = 1;
constexpr uint32_t kFlatHand = 4, kArrow = 0;

void outline(Run& r, int x1, int y1, int x2, int y2) {
    if (r.machine.video().is_text_mode()) return;
    mouse_hide(r);
    draw_drag_outline(r, x1, y1, x2, y2);
}

// Waits for the mouse to change, then reads it.
const MouseState& next_reading(Run& r) {
    r.machine.wait_for_event(-1);
    return mouse_read(r);
}

bool graphics_mode(Run& r) { return !r.machine.video().is_text_mode(); }

// The screen's right and bottom coordinates in the mouse's units.
void screen_corner(Run& r, int& right, int& bottom) {
    const auto& video = r.machine.video();
    right = video.is_text_mode() ? video.cols() * 8 - 1 : video.mode().width_px - 1;
    bottom = video.is_text_mode() ? video.rows() * 8 - 1 : video.mode().height_px - 1;
}

// One axis: the low edge follows d but stays at or above lo; when the high
// edge then passes hi it stops there and the low edge moves back with it.
void drag_axis(int& low, int& high, int lo, int hi, int d) {
    int size = high - low;
    low = std::max(low + d, lo);
    high = low + size;
    if (high > hi) {
        low -= high - hi;
        high = hi;
    }
}

}  // namespace

void drag_step(DragBox& box, const DragBounds& bounds, int dx, int dy) {
    drag_axis(box.left, box.right, bounds.x, bounds.x + bounds.width - 1, dx);
    drag_axis(box.top, box.bottom, bounds.y, bounds.y + bounds.height - 1, dy);
}

DragBox drag_box(Run& r, int x, int y, int w, int h, DragBounds bounds) {
    if (bounds.width == 0 && bounds.height == 0) screen_corner(r, bounds.width, bounds.height);
    DragBox box{x, y, x + w - 1, y + h - 1};
    if (graphics_mode(r)) mouse_define(r, kFlatHand);
    const MouseState* m = &mouse_read(r);
    int last_x = m->x, last_y = m->y;
    outline(r, box.left, box.top, box.right, box.bottom);
    while (m->present && m->buttons == kLeftAlone) {
        m = &next_reading(r);
        if (m->x == last_x && m->y == last_y) continue;
        outline(r, box.left, box.top, box.right, box.bottom);
        drag_step(box, bounds, m->x - last_x, m->y - last_y);
        last_x = m->x;
        last_y = m->y;
        outline(r, box.left, box.top, box.right, box.bottom);
        mouse_show(r);
    }
    outline(r, box.left, box.top, box.right, box.bottom);
    if (graphics_mode(r)) mouse_define(r, kArrow);
    mouse_show(r);
    return box;
}

void rubber_box(Run& r, int x, int y, int mw, int mh, int& width, int& height) {
    const MouseState* m = &mouse_read(r);
    int cx = std::max<int>(m->x, x + mw), cy = std::max<int>(m->y, y + mh);
    outline(r, x, y, cx, cy);
    while (m->present && m->buttons == kLeftAlone) {
        m = &next_reading(r);
        int nx = std::max<int>(m->x, x + mw), ny = std::max<int>(m->y, y + mh);
        if (nx == cx && ny == cy) continue;
        outline(r, x, y, cx, cy);
        cx = nx;
        cy = ny;
        outline(r, x, y, cx, cy);
        mouse_show(r);
    }
    outline(r, x, y, cx, cy);
    mouse_show(r);
    width = cx - x;
    height = cy - y;
}

}  // namespace lyn::runtime
