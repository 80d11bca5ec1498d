// The graphics canvas of the dialogs and the saved pixels under a box.
#include "gui/graphics_box.h"

#include <algorithm>

namespace lyn::gui {

namespace gfx = runtime::graphics;

// The highlight pair holds its background first and its text second, the other way round from the
// box pair, so indices 1 and 0 are swapped for it here.
ElementColours element_colours(const gfx::GraphicsState& g) {
    const auto& e = g.element_colours;
    return ElementColours{e[element_pair::kBox][0],       e[element_pair::kBox][1],      e[element_pair::kHighlight][1],
                          e[element_pair::kHighlight][0], e[element_pair::kDisabled][0], e[element_pair::kFrame][0],
                          e[element_pair::kFrame][1]};
}

// The state is copied in the initialiser list, before the body changes it. The values stand in the
// order of the fields of Kept, so a new field needs its place in both and a line in the
// destructor.
GraphicsCanvas::GraphicsCanvas(gfx::GraphicsState& g)
    : m_g(g), m_kept{g.clip,          g.clip8,      g.origin_x,       g.origin_y,     g.colour,
                     g.second_colour, g.write_mode, g.gc_function,    g.line_pattern, g.text_style,
                     g.fill_pattern,  g.line_width, g.skip_last_pixel} {
    gfx::clip_off(g);
    gfx::set_write_mode(g, gfx::kReplace);
    g.line_pattern = 0xFFFF;
    g.text_style = 0;
    g.line_width = 1;
    g.skip_last_pixel = false;
}

// Fields are written back directly, without set_write_mode, because write_mode and gc_function
// were both kept. Canvases that overlap in time must go in reverse order of creation, or the older
// one's drawing settings are left behind.
GraphicsCanvas::~GraphicsCanvas() {
    m_g.clip = m_kept.clip, m_g.clip8 = m_kept.clip8;
    m_g.origin_x = m_kept.origin_x, m_g.origin_y = m_kept.origin_y;
    m_g.colour = m_kept.colour, m_g.second_colour = m_kept.second_colour;
    m_g.write_mode = m_kept.write_mode, m_g.gc_function = m_kept.gc_function;
    m_g.line_pattern = m_kept.line_pattern, m_g.text_style = m_kept.text_style;
    m_g.fill_pattern = m_kept.fill_pattern;
    m_g.line_width = m_kept.line_width;
    m_g.skip_last_pixel = m_kept.skip_last_pixel;
}

// Rows are cut to the screen here, while x and x + w go to the driver as they are. With y -2 and h
// 5, rows 0 to 2 are drawn.
void GraphicsCanvas::fill(int x, int y, int w, int h, uint8_t colour) {
    m_g.colour = colour;
    const int y2 = std::min(y + h, m_g.height);
    for (int row = std::max(y, 0); row < y2; ++row) m_g.driver.span(m_g, x, x + w, row, 0xFF);
}

void GraphicsCanvas::hline(int x, int y, int w, uint8_t colour) { fill(x, y, w, 1, colour); }

// The dark edges come after the light ones, so the top right and bottom left corners end up dark.
void GraphicsCanvas::raised_frame(int x, int y, int w, int h, uint8_t light, uint8_t dark) {
    for (int k = 0; k < 2; ++k) {
        fill(x + k, y + k, w - 2 * k, 1, light);
        fill(x + k, y + k, 1, h - 2 * k, light);
        fill(x + k, y + h - 1 - k, w - 2 * k, 1, dark);
        fill(x + w - 1 - k, y + k, 1, h - 2 * k, dark);
    }
}

void GraphicsCanvas::text(int x, int y, std::string_view s, uint8_t colour, uint8_t background) {
    m_g.colour = colour;
    m_g.second_colour = background;
    // draw_text is given the bottom row of the characters: y 1 with 16-pixel characters passes 16.
    gfx::draw_text(m_g, x, y + m_g.font_height - 1, reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Rect holds inclusive corners, hence the - 1: 640 pixels from x 0 run to 639.
SavedPixels::SavedPixels(gfx::GraphicsState& g, int x, int y, int w, int h)
    : m_g(g), m_handle(g.driver.save_rect(g, gfx::Rect{x, y, x + w - 1, y + h - 1})) {}

SavedPixels::~SavedPixels() { m_g.driver.restore_rect(m_g, m_handle); }

}  // namespace lyn::gui
