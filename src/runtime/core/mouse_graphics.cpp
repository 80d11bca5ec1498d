// The mouse on the graphics screen: the drawing origin its readings count
// from, and the outline that DRAGBOX and RUBBERBOX move.
#include "machine/machine.h"
#include "runtime/core/drag_box.h"
#include "runtime/core/run_mouse.h"
#include "runtime/run_state.h"
#include "runtime/graphics/graphics_state.h"

namespace lyn::runtime {

namespace {
constexpr uint8_t kOutlineColour = 15;
constexpr uint16_t kDotted = 0xAAAA;
}  // namespace

MouseOrigin mouse_origin(Run& r) {
    if (r.machine.video().is_text_mode()) return {};
    const graphics::GraphicsState& g = graphics::graphics(r);
    return {g.origin_x, g.origin_y};
}

void draw_drag_outline(Run& r, int x1, int y1, int x2, int y2) {
    graphics::GraphicsState& g = graphics::graphics(r);
    const uint8_t colour = g.colour;
    const uint16_t pattern = g.line_pattern;
    const bool skip_last = g.skip_last_pixel;
    const graphics::Rect clip = g.clip;
    const int origin_x = g.origin_x, origin_y = g.origin_y;
    g.colour = kOutlineColour;
    g.line_pattern = kDotted;
    g.skip_last_pixel = false;
    graphics::clip_off(g);
    graphics::set_write_mode(g, graphics::kExclusiveOr);
    // No pixel twice: a corner drawn by two lines would cancel itself.
    g.driver.line(g, x1, y1, x2, y1);
    if (y2 != y1) g.driver.line(g, x1, y2, x2, y2);
    if (y2 - y1 > 1) {
        g.driver.line(g, x1, y1 + 1, x1, y2 - 1);
        if (x2 != x1) g.driver.line(g, x2, y1 + 1, x2, y2 - 1);
    }
    set_write_mode(g, graphics::kReplace);
    g.colour = colour;
    g.line_pattern = pattern;
    g.skip_last_pixel = skip_last;
    g.origin_x = origin_x;
    g.origin_y = origin_y;
    graphics::set_clip(g, clip.x1, clip.y1, clip.x2, clip.y2);
}

}  // namespace lyn::runtime
