// Character cells on the text screen or on the graphics screen.
#include "gui/dialog_cells.h"

#include <algorithm>

namespace lyn::gui {

// Lets a dialog draw and hit-test in rows and columns whichever screen is on. The context's
// graphics pointer decides in each call: null passes the work to TextScreen, otherwise cells are
// turned into pixels and drawn on a canvas. The grid size is fixed here once: 640 by 350 pixels
// with a 14-pixel font give 80 by 25 cells, and a partial cell at the edge is dropped. The minimum
// height of 1 keeps the divisions from zero. The context is held by reference and must outlive
// this object.
DialogCells::DialogCells(const DialogContext& context) : m_context(context), m_screen(context.machine) {
    if (context.graphics) {
        m_cell_height = std::max(context.graphics->font_height, 1);
        m_cols = context.graphics->width / 8;
        m_rows = context.graphics->height / m_cell_height;
    } else {
        m_cols = m_screen.cols();
        m_rows = m_screen.rows();
    }
}

// The event's own row counts 8 pixels to a cell, so taller graphics cells need the raw position: y
// 30 at height 14 is row 2.
void DialogCells::cell_of(const DialogEvent& e, int& row, int& col) const {
    if (m_context.graphics) {
        col = e.x / 8;
        row = e.y / m_cell_height;
    } else {
        col = e.col;
        row = e.row;
    }
}

void DialogCells::frame(int top, int left, int height, int width, const FrameChars& chars, uint8_t attr, bool fill) {
    if (!m_context.graphics) return m_screen.frame(top, left, height, width, chars, attr, fill);
    GraphicsCanvas canvas(*m_context.graphics);
    const ElementColours c = element_colours(canvas.state());
    const int h = m_cell_height, x = left * 8, y = top * h, w = width * 8, px_h = height * h;
    if (fill) canvas.fill(x, y, w, px_h, c.background);
    // The top left corner alone tells a double frame; attr plays no part in it.
    if (chars.top_left == kDoubleFrame.top_left) return canvas.raised_frame(x, y, w, px_h, c.light_edge, c.dark_edge);
    // A line through the middle of the frame cells; a lit frame is twice as thick.
    const uint8_t colour = lit(attr) ? c.highlight_background : c.text;
    // With left 0, width 10, x runs from 3 to 76; the second pass of a lit frame grows it outwards
    // by one pixel on each side.
    const int x1 = x + 3, y1 = y + h / 2, x2 = x + w - 4, y2 = y + px_h - h / 2 - 1;
    for (int k = 0; k < (lit(attr) ? 2 : 1); ++k) {
        canvas.hline(x1 - k, y1 - k, x2 - x1 + 1 + 2 * k, colour);
        canvas.hline(x1 - k, y2 + k, x2 - x1 + 1 + 2 * k, colour);
        canvas.fill(x1 - k, y1 - k, 1, y2 - y1 + 1 + 2 * k, colour);
        canvas.fill(x2 + k, y1 - k, 1, y2 - y1 + 1 + 2 * k, colour);
    }
}

void DialogCells::text(int row, int col, std::string_view s, uint8_t attr) {
    if (!m_context.graphics) {
        m_screen.text(row, col, s, attr);
        return;
    }
    GraphicsCanvas canvas(*m_context.graphics);
    const ElementColours c = element_colours(canvas.state());
    const bool on = lit(attr);
    canvas.text(col * 8, row * m_cell_height, s, on ? c.highlight_text : c.text,
                on ? c.highlight_background : c.background);
    // The text just drawn has covered the caret line in this cell, so it is drawn again.
    if (m_cursor_on && row == m_cursor_row && m_cursor_col >= col && m_cursor_col < col + static_cast<int>(s.size()))
        draw_caret();
}

void DialogCells::put(int row, int col, uint8_t ch, uint8_t attr) {
    if (!m_context.graphics) return m_screen.put(row, col, ch, attr);
    const char c = static_cast<char>(ch);
    text(row, col, std::string_view(&c, 1), attr);
}

void DialogCells::set_cursor(int row, int col) {
    m_cursor_row = row;
    m_cursor_col = col;
    if (!m_context.graphics) return m_screen.set_cursor(row, col);
    if (m_cursor_on) draw_caret();
}

// On the graphics screen this only sets the flag; the caret appears with the next set_cursor or
// text over its cell.
void DialogCells::show_cursor(bool on) {
    m_cursor_on = on;
    if (!m_context.graphics) m_screen.show_cursor(on);
}

// The graphics screen has no cursor: a line under the cell stands for it.
void DialogCells::draw_caret() {
    GraphicsCanvas canvas(*m_context.graphics);
    const ElementColours c = element_colours(canvas.state());
    canvas.hline(m_cursor_col * 8, m_cursor_row * m_cell_height + m_cell_height - 1, 8, c.text);
}

DialogCells::Saved::Saved(DialogCells& cells, int top, int left, int height, int width) {
    if (cells.m_context.graphics)
        m_pixels.emplace(*cells.m_context.graphics, left * 8, top * cells.m_cell_height, width * 8,
                         height * cells.m_cell_height);
    else
        m_cells.emplace(cells.m_screen, top, left, height, width);
}

}  // namespace lyn::gui
