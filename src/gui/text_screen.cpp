// The text screen in video memory, and saved rectangles of it.
#include "gui/text_screen.h"

#include <algorithm>

#include "machine/bios_data_area.h"
#include "machine/machine.h"

namespace lyn::gui {

namespace bda = machine::bda;

// Gives dialogs clipped access to the text cells in video memory and saves rectangles of them.
// Geometry, page and base address are read once, here, so an object does not follow a later change
// of mode or page. The drawing helpers all end in put_cell, which drops what falls outside the
// screen. SavedScreen reads through cell(), writes back through put_cell and keeps a reference to
// its TextScreen, which must outlive it.
TextScreen::TextScreen(machine::Machine& machine) : m_machine(machine) {
    auto& mem = machine.memory();
    m_cols = std::max<int>(mem.read16(bda::kColumns), 1);
    uint8_t rows_minus1 = mem.read8(bda::kRowsMinus1);
    m_rows = rows_minus1 ? rows_minus1 + 1 : 25;
    m_page = mem.read8(bda::kActivePage);
    // Mode 7 is the monochrome text mode, whose memory starts at B000 instead of B800.
    uint16_t segment = mem.read8(bda::kVideoMode) == 7 ? 0xB000 : 0xB800;
    m_base = uint32_t{segment} * 16 + mem.read16(bda::kPageStart);
}

// A cell takes two bytes: row 2, column 5 on 80 columns is (160 + 5) * 2 = 330 bytes past the
// base. There is no range check, so callers test contains() first; column -1 would land on the row
// above.
uint32_t TextScreen::address(int row, int col) const {
    return m_base + static_cast<uint32_t>((row * m_cols + col) * 2);
}

uint16_t TextScreen::cell(int row, int col) const {
    return contains(row, col) ? m_machine.memory().read16(address(row, col)) : 0;
}

void TextScreen::put_cell(int row, int col, uint16_t cell) {
    if (contains(row, col)) m_machine.memory().write16(address(row, col), cell);
}

void TextScreen::put(int row, int col, uint8_t ch, uint8_t attr) {
    // The attribute is the high byte: 'A' in 0x1F is stored as 0x1F41.
    put_cell(row, col, static_cast<uint16_t>(attr << 8 | ch));
}

void TextScreen::fill(int row, int col, int count, uint8_t ch, uint8_t attr) {
    for (int i = 0; i < count; ++i) put(row, col + i, ch, attr);
}

int TextScreen::text(int row, int col, std::string_view s, uint8_t attr) {
    for (size_t i = 0; i < s.size(); ++i) put(row, col + static_cast<int>(i), static_cast<uint8_t>(s[i]), attr);
    // The full length of the text, including characters clipped at the screen's edge.
    return static_cast<int>(s.size());
}

int TextScreen::hotkey_text(int row, int col, std::string_view s, uint8_t attr, uint8_t hot_attr) {
    int x = 0;
    bool hot = false;
    for (char c : s) {
        // After one underscore the next is an ordinary character, so "__" shows a single
        // underscore in hot_attr.
        if (c == '_' && !hot) {
            hot = true;
            continue;
        }
        put(row, col + x++, static_cast<uint8_t>(c), hot ? hot_attr : attr);
        hot = false;
    }
    return x;
}

// Must follow the same underscore rule as hotkey_text, or measured and drawn widths would differ:
// "E_xit" is 4.
int TextScreen::visible_length(std::string_view s) {
    int n = 0;
    bool hot = false;
    for (char c : s) {
        if (c == '_' && !hot) {
            hot = true;
            continue;
        }
        ++n;
        hot = false;
    }
    return n;
}

void TextScreen::frame(int top, int left, int height, int width, const FrameChars& f, uint8_t attr, bool fill_inside) {
    // Below 2 x 2 the corners would overlap.
    if (height < 2 || width < 2) return;
    int bottom = top + height - 1, right = left + width - 1;
    put(top, left, f.top_left, attr);
    fill(top, left + 1, width - 2, f.horizontal, attr);
    put(top, right, f.top_right, attr);
    for (int r = top + 1; r < bottom; ++r) {
        put(r, left, f.vertical, attr);
        if (fill_inside) fill(r, left + 1, width - 2, ' ', attr);
        put(r, right, f.vertical, attr);
    }
    put(bottom, left, f.bottom_left, attr);
    fill(bottom, left + 1, width - 2, f.horizontal, attr);
    put(bottom, right, f.bottom_right, attr);
}

void TextScreen::set_cursor(int row, int col) {
    // Clamping to a byte keeps -1 from wrapping to 255 in the cast.
    m_machine.bios().set_cursor_position(m_page, static_cast<uint8_t>(std::clamp(row, 0, 255)),
                                         static_cast<uint8_t>(std::clamp(col, 0, 255)));
}

// In 0x2000 bit 5 of the start line is set, which turns the cursor off.
void TextScreen::show_cursor(bool on) { m_machine.bios().set_cursor_shape(on ? 0x0607 : 0x2000); }

// ---- saved rectangles ----

SavedScreen::SavedScreen(TextScreen& screen, int top, int left, int height, int width)
    : m_screen(screen),
      m_machine(screen.m_machine),
      m_top(top),
      m_left(left),
      m_height(std::max(height, 0)),
      m_width(std::max(width, 0)) {
    // Cells outside the screen are stored as 0 and skipped by restore().
    m_cells.resize(static_cast<size_t>(m_height * m_width));
    for (int r = 0; r < m_height; ++r)
        for (int c = 0; c < m_width; ++c)
            m_cells[static_cast<size_t>(r * m_width + c)] = screen.cell(top + r, left + c);
    m_cursor_position = m_machine.bios().cursor_position(screen.m_page);
    m_cursor_shape = m_machine.memory().read16(bda::kCursorShape);
}

SavedScreen::SavedScreen(TextScreen& screen) : SavedScreen(screen, 0, 0, screen.rows(), screen.cols()) {}

SavedScreen::~SavedScreen() { restore(); }

void SavedScreen::restore() {
    if (m_restored) return;
    // Makes a second call do nothing, so the destructor cannot overwrite what was drawn after an
    // explicit restore().
    m_restored = true;
    for (int r = 0; r < m_height; ++r)
        for (int c = 0; c < m_width; ++c)
            if (m_screen.contains(m_top + r, m_left + c))
                m_screen.put_cell(m_top + r, m_left + c, m_cells[static_cast<size_t>(r * m_width + c)]);
    m_machine.bios().set_cursor_shape(m_cursor_shape);
    // The row is the high byte: 0x0C05 is row 12, column 5.
    m_screen.set_cursor(m_cursor_position >> 8, m_cursor_position & 0xFF);
}

}  // namespace lyn::gui
