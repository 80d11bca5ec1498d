// A grid of character cells for the dialogs laid out in cells: the text
// screen itself, or on the graphics screen cells 8 pixels wide and one
// character high, with frames drawn as lines through the middle of their
// cells and the highlight attribute drawn in the element highlight colours.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "gui/dialog_context.h"
#include "gui/dialog_input.h"
#include "gui/graphics_box.h"
#include "gui/text_screen.h"

namespace lyn::gui {

class DialogCells {
public:
    explicit DialogCells(const DialogContext& context);

    int cols() const { return m_cols; }
    int rows() const { return m_rows; }
    // The cell under a click or move.
    void cell_of(const DialogEvent& e, int& row, int& col) const;

    // The double frame: on the graphics screen a raised frame.
    void frame(int top, int left, int height, int width, const FrameChars& chars, uint8_t attr, bool fill);
    void text(int row, int col, std::string_view s, uint8_t attr);
    void put(int row, int col, uint8_t ch, uint8_t attr);
    void set_cursor(int row, int col);
    void show_cursor(bool on);

    // Saves the cells (or their pixels) until the result goes.
    class Saved {
    public:
        Saved(DialogCells& cells, int top, int left, int height, int width);

    private:
        std::optional<SavedScreen> m_cells;
        std::optional<SavedPixels> m_pixels;
    };

private:
    bool lit(uint8_t attr) const { return attr == m_context.colours.highlight && attr != m_context.colours.text; }
    void draw_caret();

    const DialogContext& m_context;
    TextScreen m_screen;
    int m_cols = 80, m_rows = 25;
    int m_cell_height = 1;  // pixels on the graphics screen
    bool m_cursor_on = false;
    int m_cursor_row = -1, m_cursor_col = -1;
};

}  // namespace lyn::gui
