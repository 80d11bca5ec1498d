// Text screen driver: control characters, wrap, clip and scroll over video memory.
#include "runtime/io/text_screen.h"

#include <algorithm>

#include "machine/bios_data_area.h"
#include "machine/machine.h"

namespace lyn::runtime::io {

namespace {
// Keeps a text position inside a window and turns output bytes into cells in video memory, or
// hands them to the graphics text driver or the BIOS outside text mode. Positions are 0-based
// screen coordinates and the window is half-open, while the public setters and getters are 1-based
// and relative to the window. write moves only the internal position; update_cursor must follow
// for the BIOS cursor to catch up. With wrapping off, m_clipped marks a line that has run past the
// right edge and suppresses text until the position is reset.
constexpr uint8_t kBell = 7, kBackspace = 8, kTab = 9, kLineFeed = 10, kReturn = 13;
}

TextScreen::TextScreen(machine::Machine& machine) : m_machine(machine) { attach(); }

bool TextScreen::text_mode() const { return m_machine.video().is_text_mode(); }

void TextScreen::attach() {
    auto& mem = m_machine.memory();
    int cols = std::clamp<int>(mem.read16(machine::bda::kColumns), 1, 255);
    int rows = mem.read8(machine::bda::kRowsMinus1) + 1;
    if (rows < 2) rows = 25;  // adapters before EGA leave the byte 0
    // The window is reset only when the size differs, so attaching again to a screen of the same
    // size keeps it.
    if (cols != m_columns || rows != m_rows) {
        m_columns = cols;
        m_rows = rows;
        m_left = m_top = 0;
        m_right = cols;
        m_bottom = rows;
    }
    // The column is in the low byte and the row in the high byte.
    uint16_t pos = mem.read16(machine::bda::kCursorPos);
    m_col = std::min<int>(pos & 0xFF, m_columns - 1);
    m_row = std::min<int>(pos >> 8, m_rows - 1);
    m_clipped = false;
}

uint32_t TextScreen::cell_address(int col, int row) const {
    // Each cell takes two bytes: column 5 of row 2 on 80 columns is (160 + 5) * 2 = 330 bytes into
    // the segment.
    return uint32_t{m_machine.video().mode().segment} * 16 + static_cast<uint32_t>((row * m_columns + col) * 2);
}

uint16_t TextScreen::cell(int col, int row) const { return m_machine.memory().read16(cell_address(col, row)); }

void TextScreen::put_cell(int col, int row, uint8_t ch, uint8_t attr) {
    // No check against window or screen; callers must clip.
    m_machine.memory().write16(cell_address(col, row), static_cast<uint16_t>(ch | attr << 8));
}

void TextScreen::set_window(int left, int top, int right, int bottom) {
    m_left = std::clamp(left, 0, m_columns - 1);
    m_top = std::clamp(top, 0, m_rows - 1);
    // Needs m_left already clamped: the right edge lies at least one past it, so the window is
    // never empty and the position clamps below have a valid range.
    m_right = std::clamp(right, m_left + 1, m_columns);
    m_bottom = std::clamp(bottom, m_top + 1, m_rows);
    m_col = std::clamp(m_col, m_left, m_right - 1);
    m_row = std::clamp(m_row, m_top, m_bottom - 1);
    m_clipped = false;
}

// Moving the column ends clipping, so text shows again. set_row leaves m_clipped as it is.
void TextScreen::set_column(int n) {
    m_col = m_left + std::clamp(n - 1, 0, window_width() - 1);
    m_clipped = false;
    if (!text_mode() && m_graphics_text) m_graphics_text->move_to(m_col - m_left, m_row - m_top);
}
void TextScreen::set_row(int n) {
    m_row = m_top + std::clamp(n - 1, 0, window_height() - 1);
    if (!text_mode() && m_graphics_text) m_graphics_text->move_to(m_col - m_left, m_row - m_top);
}
// After a clipped line m_col equals m_right, one past the window; the last column is reported in
// that case.
int TextScreen::column() const { return std::min(m_col, m_right - 1) - m_left + 1; }
int TextScreen::row() const { return m_row - m_top + 1; }

void TextScreen::update_cursor() {
    if (!text_mode()) return;
    m_machine.bios().set_cursor_position(0, static_cast<uint8_t>(m_row),
                                         static_cast<uint8_t>(std::min(m_col, m_right - 1)));
}

void TextScreen::clear() {
    if (!text_mode() && m_graphics_text) {
        m_graphics_text->clear();
        m_col = m_left;
        m_row = m_top;
        m_clipped = false;
        return;
    }
    // Clears the whole screen, not just the window; the position still goes to the window's
    // top-left cell.
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_columns; ++c) put_cell(c, r, ' ', m_attribute);
    m_col = m_left;
    m_row = m_top;
    m_clipped = false;
}

void TextScreen::scroll_window_up() {
    auto& mem = m_machine.memory();
    const auto row_bytes = static_cast<uint32_t>((m_right - m_left) * 2);
    if (m_left == 0 && m_right == m_columns) {  // the rows are one block
        // A one-row window has nothing to move. On 80 x 25 this moves 24 * 160 = 3840 bytes up by
        // one row, with source and destination overlapping.
        if (m_bottom - m_top > 1)
            mem.move(cell_address(0, m_top), cell_address(0, m_top + 1),
                     row_bytes * static_cast<uint32_t>(m_bottom - m_top - 1));
    } else {
        // The order is top to bottom, so each row is copied up before it is overwritten.
        for (int r = m_top; r + 1 < m_bottom; ++r)
            mem.move(cell_address(m_left, r), cell_address(m_left, r + 1), row_bytes);
    }
    for (int c = m_left; c < m_right; ++c) put_cell(c, m_bottom - 1, ' ', m_attribute);
    ++m_scroll_count;
}

void TextScreen::next_row() {
    if (m_row + 1 < m_bottom) {
        ++m_row;
    } else if (m_scroll) {
        scroll_window_up();
    }
}

void TextScreen::bell() {
    machine::Registers regs;
    regs.ax = 0x0E00 | kBell;
    m_machine.interrupts().raise(0x10, regs);
}

// `column` is the caller's logical column, kept apart from m_col: wrapping does not reset it, so
// 100 characters from column 0 on an 80-column window leave column 100 but m_col 20.
void TextScreen::write(const uint8_t* chars, size_t count, uint8_t threshold, uint16_t& column, EchoSink* echo) {
    if (!text_mode() && m_graphics_text)
        return m_graphics_text->write(chars, count, threshold, column, m_wrap, m_scroll, echo);
    if (!text_mode()) {
        // Without the graphics text driver, graphics modes draw text through the BIOS.
        for (size_t k = 0; k < count; ++k) {
            machine::Registers regs;
            // Each byte goes to the BIOS whatever the threshold; `column` is followed by hand
            // alongside.
            regs.ax = static_cast<uint16_t>(0x0E00 | chars[k]);
            regs.bx = m_attribute;
            m_machine.interrupts().raise(0x10, regs);
            if (chars[k] == kReturn)
                column = 0;
            else if (chars[k] == kBackspace)
                column = column ? static_cast<uint16_t>(column - 1) : 0;
            else if (chars[k] != kLineFeed)
                ++column;
            if (echo && (chars[k] >= 32 || chars[k] == kLineFeed)) echo->put(chars[k]);
        }
        return;
    }
    for (size_t k = 0; k < count; ++k) {
        const uint8_t ch = chars[k];
        if (ch < threshold) {
            switch (ch) {
                case kReturn:
                    // Return does not reach the echo; the line feed stands for the line end there.
                    m_col = m_left;
                    m_clipped = false;
                    column = 0;
                    break;
                case kLineFeed:
                    next_row();
                    if (echo) echo->put('\n');
                    break;
                case kTab: {
                    // Spaces through the printable path, so that they wrap and clip like text.
                    static constexpr uint8_t kSpace = ' ';
                    // At least one space is written: column 3 advances by five to 8, and column 8
                    // by eight to 16. The loop ends because clipped spaces still count in
                    // `column`.
                    do write(&kSpace, 1, threshold, column, echo);
                    while (column % 8 != 0);
                    break;
                }
                case kBackspace:
                    // Moves back without erasing and stops at the window's left edge.
                    if (m_col > m_left) --m_col;
                    if (column) --column;
                    break;
                case kBell:
                    bell();
                    ++column;
                    break;
                default: ++column; break;
            }
            continue;
        }
        ++column;
        // Clipped characters have already been counted in `column`, but are neither drawn nor
        // echoed.
        if (m_clipped) continue;
        put_cell(m_col, m_row, ch, m_attribute);
        if (echo) echo->put(ch);
        // The wrap happens as soon as the last column is filled, so a character in the
        // bottom-right cell scrolls the window at once when scrolling is on.
        if (++m_col >= m_right) {
            if (m_wrap) {
                m_col = m_left;
                next_row();
            } else {
                m_clipped = true;
            }
        }
    }
}

}  // namespace lyn::runtime::io
