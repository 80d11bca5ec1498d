// The editor's screen: menu bar and clock, status line, the window rows, and
// the display texts of lines.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "editor/screen_editor.h"
#include "editor/menu_bar_clock.h"
#include "machine/bios_data_area.h"
#include "machine/machine.h"
#include "progfile/packed_text.h"
#include "progfile/suffix_probe.h"
#include "system/system.h"

namespace lyn::editor {

using program::kUnsetLine;

namespace {

// "\xB3" is the vertical line; "_" puts the next character in the hotkey colour.
constexpr std::string_view kMenuBar =
    "\xB3 _File \xB3_Search\xB3 _Block\xB3_Direct\xB3 PgUp \xB3 PgDn \xB3 _Undo \xB3_Insert\xB3 _View \xB3 _Run        "
    "  ";
constexpr uint8_t kArrowDown = 0x19, kArrowUp = 0x18;
// Menu items sit on a grid of 7 columns that starts with a separator, so item 7 has its text from
// column 50; mouse_action relies on the same grid.
constexpr int kModeItemColumn = 50;  // "Insert" / "Overwr"

}  // namespace

// Has to run before anything draws: the other methods dereference m_screen and take their limits
// from m_cols and m_rows.
void ScreenEditor::set_geometry() {
    m_screen.emplace(m_machine);
    m_cols = m_screen->cols();
    m_rows = m_screen->rows();
}

void ScreenEditor::draw_menu_bar() {
    gui::TextScreen& s = *m_screen;
    s.fill(0, 0, m_cols, ' ', m_colours.menu);
    s.hotkey_text(0, 0, kMenuBar, m_colours.menu, m_colours.hot);
    s.hotkey_text(0, kModeItemColumn, m_insert ? "_Insert" : "_Overwr", m_colours.menu, m_colours.hot);
    s.put(0, 78, kArrowDown, m_colours.menu);
    s.put(0, 79, kArrowUp, m_colours.menu);
    draw_clock();
}

void ScreenEditor::draw_clock() {
    m_screen->text(0, kClockColumn, clock_text(m_machine.memory().read32(machine::bda::kTickCount)), m_colours.menu);
}

void ScreenEditor::status_text(std::string_view text) {
    const int row = m_rows - 1;
    int n = std::min<int>(static_cast<int>(text.size()), m_cols - kStatusTextColumn);
    m_screen->text(row, kStatusTextColumn, text.substr(0, static_cast<size_t>(n)), m_colours.menu);
    m_screen->fill(row, kStatusTextColumn + n, m_cols - kStatusTextColumn - n, ' ', m_colours.menu);
    m_status_line = -1;  // the block size went with the rest of the row
}

void ScreenEditor::status_file_name() { status_text(m_system.current_program_name); }

void ScreenEditor::update_status() {
    const int row = m_rows - 1;
    char text[16];
    // m_status_line remembers the line last shown, so number and block size are redrawn only when
    // it differs. Code that overwrites the row sets it to -1 to force this.
    if (m_status_line != m_store.current_line()) {
        m_status_line = m_store.current_line();
        std::snprintf(text, sizeof text, "%5u", static_cast<unsigned>(m_status_line));
        m_screen->text(row, 0, text, m_colours.menu);
        int block = m_store.current_block();
        // Units of 1024 bytes, rounded up: 5000 / 4 = 1250, plus 255 is 1505, and 1505 / 256 gives
        // 5. Two digits fit, hence the % 100.
        unsigned kb = (m_store.block_capacity(block) / 4u + 255u) / 256u;
        std::snprintf(text, sizeof text, "%2u", kb % 100);
        m_screen->text(row, 78, text, m_colours.menu);
    }
    std::snprintf(text, sizeof text, "%5d", m_col);
    // Skips the first of the five characters, so the column number takes 5 to 8, right after the
    // line number in 0 to 4.
    m_screen->text(row, 5, text + 1, m_colours.menu);
    m_screen->put(row, 9, ' ', m_colours.menu);
}

void ScreenEditor::draw_window_row(int row, std::string_view text, uint8_t attr) {
    int n = std::min<int>(static_cast<int>(text.size()), m_cols);
    m_screen->text(row + 1, 0, text.substr(0, static_cast<size_t>(n)), attr);
    m_screen->fill(row + 1, n, m_cols - n, ' ', attr);
}

void ScreenEditor::draw_program_row(int row, uint16_t line) {
    if (line >= m_store.total_lines()) {
        clear_window_row(row);
        return;
    }
    char text[kLineMax + 1];
    int n = display_text(line, text);
    draw_window_row(row, std::string_view(text, static_cast<size_t>(n)), line_attr(line));
}

// Moves window rows first..last by one row (by = +1 down, -1 up); the row left behind keeps its old text.
void ScreenEditor::scroll_rows(int first_row, int last_row, int by) {
    if (first_row >= last_row) return;
    gui::TextScreen& s = *m_screen;
    if (by > 0) {
        // Copies from the bottom up so that no row is overwritten before it has been read; the
        // upward scroll runs the other way for the same reason. Window row r is screen row r + 1,
        // so cell(r, c) reads the window row above.
        for (int r = last_row; r > first_row; --r)
            for (int c = 0; c < m_cols; ++c) s.put_cell(r + 1, c, s.cell(r, c));
    } else {
        for (int r = first_row; r < last_row; ++r)
            for (int c = 0; c < m_cols; ++c) s.put_cell(r + 1, c, s.cell(r + 2, c));
    }
}

bool ScreenEditor::in_block(uint16_t line) const {
    return m_store.block_start != kUnsetLine && m_store.block_end != kUnsetLine && m_store.block_start <= line &&
           line < m_store.block_end;
}

uint8_t ScreenEditor::line_attr(uint16_t line) const { return in_block(line) ? m_colours.block : m_colours.text; }

// Moves m_top only if the current line would fall outside the window; that line then lands on
// kRecentreRow, or higher near the start of the program. Rows are drawn from the store, and
// update_current_line at the end puts the edit buffer over the current one.
void ScreenEditor::redraw_window() {
    const uint16_t current = m_store.current_line();
    m_top = visible_line(m_top);  // a fold may have hidden the old top
    int r = m_store.rows_between(m_top, current);
    if (r < 0) {
        m_top = 0;
        r = m_store.rows_between(0, current);
        if (r > kRecentreRow) m_top = m_store.walk(0, r - kRecentreRow);
    } else if (r > last_row()) {
        m_top = m_store.walk(m_top, r - kRecentreRow);
    }
    uint16_t line = m_top;
    for (int row = 0; row <= last_row(); ++row) {
        draw_program_row(row, line);
        line = m_store.walk(line, 1);
    }
    m_store.locate(current);
    m_status_line = -1;
    update_current_line();
}

// Handles small moves: a line one row off the top or bottom scrolls the window by one. A line
// further above gets just a status update, so longer jumps need redraw_window.
void ScreenEditor::update_current_line() {
    const uint16_t current = m_store.current_line();
    int r = m_store.rows_between(m_top, current);
    if (r < 0) {
        if (m_store.walk(current, 1) != m_top) {
            update_status();
            return;
        }
        m_top = current;
        scroll_rows(0, last_row(), +1);
        r = 0;
    }
    if (r > last_row()) {
        m_top = m_store.walk(m_top, 1);
        scroll_rows(0, last_row(), -1);
        draw_program_row(last_row(), m_store.walk(m_top, last_row()));
        m_store.locate(current);
        r = last_row();
    }
    // Sideways scrolling. On 80 columns, reaching column 80 makes the offset 5 and shows the
    // cursor at 75; going back below 75 returns to offset 0. Moving left to 100 with offset 120
    // gives offset 92.
    if (m_col - m_offset >= m_cols) m_offset = m_col - m_cols + 5;
    if (m_col < m_cols - 5) m_offset = 0;
    if (m_col < m_offset) m_offset = std::max(0, m_col - 8);
    m_row = r;
    int length = text_length();
    std::string_view shown;
    if (m_offset < length) shown = std::string_view(m_line.data() + m_offset, static_cast<size_t>(length - m_offset));
    // Draws m_line rather than the stored line, so edits not yet committed are visible.
    draw_window_row(r, shown, line_attr(current));
    update_status();
    if (m_col < 0) m_col = 0;
    if (m_col > kLineMax) m_col = kLineMax;
    // Fills the gap when the cursor stands past the text, so a character typed there joins the
    // line instead of landing behind the terminator. With length 3 and column 6, positions 3 to 5
    // become blanks and 6 the end.
    for (int i = length; i < m_col; ++i) m_line[static_cast<size_t>(i)] = ' ';
    if (m_col > length) m_line[static_cast<size_t>(m_col)] = 0;
}

void ScreenEditor::place_cursor() {
    m_screen->set_cursor(m_row + 1, m_col - m_offset);
    m_screen->show_cursor(true);
}

void ScreenEditor::bell() {
    machine::Registers r;
    // BIOS teletype output (AH = 0Eh) of character 7, which sounds the bell.
    r.ax = 0x0E07;
    r.bx = 0;
    m_machine.interrupts().raise(0x10, r);
}

// ---- lines as text ----

int ScreenEditor::block_of_line(uint16_t n) const {
    uint32_t line = n;
    for (int b = 0; b <= m_store.last_block(); ++b) {
        uint16_t count = m_store.block_line_count(b);
        if (line < count) return b;
        line -= count;
    }
    return -1;
}

bool ScreenEditor::is_folded_head(uint16_t n) const {
    int b = block_of_line(n);
    return b > 0 && m_store.folded(b) && m_store.first_line_of_block(b) == n;
}

// Lines hidden in a fold map to its first line, the row that stands for them. Block 0 is never
// treated as folded.
uint16_t ScreenEditor::visible_line(uint16_t n) const {
    int b = block_of_line(n);
    if (b > 0 && m_store.folded(b)) return m_store.first_line_of_block(b);
    return n;
}

uint16_t ScreenEditor::next_visible(uint16_t n) const {
    if (n >= m_store.total_lines()) return m_store.total_lines();
    return m_store.walk(visible_line(n), 1);
}

int ScreenEditor::real_text(uint16_t n, char* out) {
    out[0] = 0;
    if (n >= m_store.total_lines()) return 0;
    const uint16_t saved = m_store.current_line();
    // The block, index and depth read below belong to the located line, so the store is moved to n
    // and put back at the end; callers keep their place.
    m_store.locate(n);
    const int b = m_store.current_block();
    const uint16_t i = m_store.index_in_block();
    const uint16_t from = m_store.text_offset(b, i);
    const uint16_t to = m_store.text_offset(b, static_cast<uint16_t>(i + 1));
    const int bytes = to > from ? to - from : 0;
    const auto default_kinds = m_names.default_kinds();
    progfile::NameSpelling spelling;
    spelling.name = [this](int kind, uint16_t index) { return m_names.spelling(kind, index); };
    spelling.default_kinds = default_kinds.data();
    spelling.reads_back_same = [&default_kinds](std::string_view without, std::string_view with) {
        return progfile::reads_back_same(without, with, default_kinds.data());
    };
    const uint8_t* packed = m_machine.memory().raw(m_store.block_pointer(b) + from);
    int length = progfile::expand_line(packed, bytes, m_store.depth(), m_store.line_class(b, i), spelling, out);
    m_store.locate(saved);
    return length;
}

int ScreenEditor::display_text(uint16_t n, char* out) {
    int length = real_text(n, out);
    if (length == 0 && out[0] == 0 && n >= m_store.total_lines()) return 0;
    if (is_folded_head(n)) {
        // Makes room for the "> " prefix: a text near kLineMax loses up to two characters at its
        // end, so the buffer is not overrun.
        length = std::min(length + 2, kLineMax);
        std::memmove(out + 2, out, static_cast<size_t>(length - 2));
        out[0] = '>';
        out[1] = ' ';
        out[length] = 0;
    }
    return length;
}

// Replaces the edit buffer and drops its changes, so an edit worth keeping must be committed
// first; undo uses it to discard one.
void ScreenEditor::show_line(uint16_t n) {
    m_store.locate(n);
    display_text(n, m_line.data());
    m_line[kLineMax] = 0;
    m_line_changed = false;
}

int ScreenEditor::text_length() const { return static_cast<int>(::strnlen(m_line.data(), kLineMax)); }

bool ScreenEditor::line_blank() const {
    for (int i = 0; m_line[static_cast<size_t>(i)] && i < kLineMax; ++i)
        if (m_line[static_cast<size_t>(i)] != ' ') return false;
    return true;
}

}  // namespace lyn::editor
