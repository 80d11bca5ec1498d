// Line entry: committing the line buffer to the store, moving between lines,
// and every edit of the line under the cursor.
#include <algorithm>
#include <cstring>

#include "editor/screen_editor.h"
#include "gui/dialog_input.h"
#include "machine/machine.h"
#include "system/system.h"

namespace lyn::editor {

using program::kUnsetLine;

namespace {
constexpr std::string_view kFoldPrefix = "> ";
}

// ---- storing ----

void ScreenEditor::store_text(std::string_view text, bool from_editor) {
    // The first edit resets the run state through m_run, if there is one; the flag keeps later
    // edits from doing it again.
    if (from_editor && !m_store.runtime_reset_done) {
        if (m_run) m_run->reset();
        m_store.runtime_reset_done = true;
    }
    const uint16_t line = m_store.current_line();
    m_store.locate(line);
    m_builder.store_text(text);
    m_store.locate(line);
    if (from_editor) m_store.marks[0] = line;
}

// Has to come before show_line when moving to another line, since that overwrites the buffer.
// Trailing blanks are cut, and an edited line is stored, read back as the store expands it, and
// redrawn.
void ScreenEditor::commit_line() {
    status_file_name();
    int n = text_length();
    while (n > 0 && m_line[static_cast<size_t>(n - 1)] == ' ') --n;
    m_line[static_cast<size_t>(n)] = 0;
    const uint16_t line = m_store.current_line();
    const bool changed = m_line_changed;
    if (changed) {
        std::string_view text(m_line.data(), static_cast<size_t>(n));
        // A folded head shows "> " before its text; that is not part of the line.
        m_syntax_shift = 0;
        if (is_folded_head(line) && text.starts_with(kFoldPrefix)) {
            text.remove_prefix(kFoldPrefix.size());
            m_syntax_shift = static_cast<int>(kFoldPrefix.size());
        }
        store_text(text, true);
        m_line_changed = false;
    }
    if (changed || m_offset != 0) {
        const int col = m_col, offset = m_offset;
        // The row is redrawn from column 0, so a line left while scrolled sideways does not stay
        // shifted on the screen. Cursor and offset are then restored for the caller.
        m_col = 0;
        m_offset = 0;
        const int b = block_of_line(line);
        // An edited fold head is opened. That changes the number of rows shown, so the whole
        // window is redrawn.
        const bool unfold = changed && b > 0 && m_store.folded(b);
        if (unfold) m_store.set_folded(b, false);
        show_line(line);
        if (unfold) redraw_window();
        update_current_line();
        m_col = col;
        m_offset = offset;
    }
}

void ScreenEditor::goto_line(int n) {
    commit_line();
    // total_lines() itself is allowed: it is the position after the last line. The edit has been
    // committed even if the number is refused.
    if (n < 0 || n > m_store.total_lines()) return;
    show_line(visible_line(static_cast<uint16_t>(n)));
    redraw_window();
}

void ScreenEditor::shift_marks(uint16_t after, int by) {
    auto shift = [&](uint16_t& v) {
        // A mark on the line itself stays: after = 10 with +1 leaves 10 and turns 11 into 12.
        // kUnsetLine is skipped, or an unset mark would get another value and look set.
        if (v != kUnsetLine && v > after) v = static_cast<uint16_t>(v + by);
    };
    shift(m_store.block_start);
    shift(m_store.block_end);
    for (auto& mark : m_store.marks) shift(mark);
}

// ---- the cursor inside the line ----

void ScreenEditor::cursor_right() {
    if (m_col >= kLineMax) return;
    auto at = static_cast<size_t>(m_col);
    // At the end of the text a blank is added so the cursor can move on. m_line_changed is left
    // alone, and commit_line trims the blank again.
    if (m_line[at] == 0) {
        m_line[at] = ' ';
        m_line[at + 1] = 0;
    }
    ++m_col;
}

void ScreenEditor::tab() {
    if (m_col >= kLineMax) return;
    // Steps at least once, so column 5 goes to 8 and column 8 to 16.
    do cursor_right();
    while (m_col % 8 != 0 && m_col < kLineMax);
}

void ScreenEditor::end_key() {
    int n = text_length();
    while (n > 0 && m_line[static_cast<size_t>(n - 1)] == ' ') --n;
    m_line[static_cast<size_t>(n)] = 0;
    m_col = n;
}

// ---- editing the line ----

void ScreenEditor::type_char(uint8_t c) {
    if (m_col >= kLineMax) return;
    const auto at = static_cast<size_t>(m_col);
    const int length = text_length();
    if (m_insert) {
        const int end = std::min(length, kLineMax - 1);  // the last character falls off at 240
        // Typing X at column 1 of "ABCD" gives end 4: "BCD" moves to columns 2 to 4, the
        // terminator goes to 5, and the line is "AXBCD".
        if (end > m_col) std::memmove(&m_line[at + 1], &m_line[at], static_cast<size_t>(end - m_col));
        m_line[static_cast<size_t>(std::max(end, m_col) + 1)] = 0;
    } else if (m_line[at] == 0) {
        m_line[at + 1] = 0;
    }
    m_line[at] = static_cast<char>(c);
    ++m_col;
    m_line_changed = true;
}

// Insert mode opens a new line here. Overwrite mode pushes the rest right and puts a blank under
// the cursor, which stays; a full line is left alone.
void ScreenEditor::insert_key() {
    if (m_insert) {
        insert_empty_line();
        return;
    }
    const int length = text_length();
    if (length >= kLineMax) return;
    const auto at = static_cast<size_t>(m_col);
    std::memmove(&m_line[at + 1], &m_line[at], static_cast<size_t>(length - m_col + 1));
    m_line[at] = ' ';
    m_line_changed = true;
}

void ScreenEditor::delete_char() {
    if (line_blank()) {
        delete_line();
        return;
    }
    const auto at = static_cast<size_t>(m_col);
    if (m_line[at] == 0) return;
    std::memmove(&m_line[at], &m_line[at + 1], static_cast<size_t>(text_length() - m_col));
    m_line_changed = true;
}

void ScreenEditor::backspace() {
    // On a blank line the cursor just steps left until it is at column 1 or 0; then the line is
    // removed and the cursor goes to the end of the one above.
    if (!line_blank() || m_col > 1) {
        if (m_col == 0) return;
        --m_col;
        const auto at = static_cast<size_t>(m_col);
        if (m_line[at] != 0) std::memmove(&m_line[at], &m_line[at + 1], static_cast<size_t>(text_length() - m_col));
        m_line_changed = true;
        return;
    }
    const bool first = m_store.current_line() == 0;
    const bool at_end = m_store.current_line() >= m_store.total_lines();
    if (at_end)
        m_line_changed = false;  // nothing to delete; just step up
    else
        delete_line();
    if (first) return;
    line_up();
    m_col = text_length();
}

void ScreenEditor::new_line() {
    // i becomes 0 when nothing but blanks stand left of the cursor, and the new line then goes
    // above the current one. In "  PRINT", column 2 inserts above, while column 7 moves to the
    // next line and inserts there. A blank line is given i = 1, so the new line goes below it.
    int i = m_col;
    while (i > 0 && m_line[static_cast<size_t>(i - 1)] == ' ') --i;
    if (line_blank()) i = 1;
    m_col = 0;
    commit_line();
    if (i != 0 && m_store.current_line() < m_store.total_lines()) show_line(next_visible(m_store.current_line()));
    // Past the last line nothing is inserted; the cursor just stands on the position after the
    // end.
    if (m_store.current_line() < m_store.total_lines()) insert_empty_line();
}

void ScreenEditor::insert_empty_line() {
    commit_line();
    m_line[0] = 0;
    const uint16_t line = m_store.current_line();
    m_store.locate(line);
    m_store.insert_empty_line();
    m_store.locate(line);
    shift_marks(line, +1);
    const int r = m_store.rows_between(m_top, line);
    // Opens a gap on the screen; the row keeps its old text until update_current_line draws it.
    if (r >= 0 && r <= last_row()) scroll_rows(r, last_row(), +1);
    // Two columns for each level of depth: depth 3 puts the cursor at column 6.
    m_col = 2 * std::max(0, m_store.depth());
    m_line_changed = true;
}

void ScreenEditor::delete_line() {
    const uint16_t line = m_store.current_line();
    if (line >= m_store.total_lines()) return;
    // Kept for restore_line; an empty line does not replace a text saved earlier.
    if (text_length() > 0) std::memcpy(m_deleted.data(), m_line.data(), m_deleted.size());
    int b = block_of_line(line);
    bool folded = b > 0 && m_store.folded(b);
    // Just the head line is deleted, so the fold is opened to show the lines that remain.
    if (folded) m_store.set_folded(b, false);
    m_store.locate(line);
    m_store.delete_line();
    m_line_changed = false;
    shift_marks(line, -1);
    const uint16_t now = std::min(line, m_store.total_lines());
    b = block_of_line(now);
    // The line that moved up into this place may belong to another fold, which is opened too.
    if (b > 0 && m_store.folded(b)) {
        m_store.set_folded(b, false);
        folded = true;
    }
    show_line(now);
    // Opening a fold can change many rows. Otherwise it is enough to scroll up by one and draw the
    // bottom row.
    if (folded) {
        redraw_window();
    } else {
        const int r = m_store.rows_between(m_top, now);
        if (r >= 0 && r <= last_row()) {
            scroll_rows(r, last_row(), -1);
            draw_program_row(last_row(), m_store.walk(m_top, last_row()));
            m_store.locate(now);
        }
    }
    m_store.changed = true;
    m_col = std::min(m_col, text_length());
}

void ScreenEditor::copy_line() {
    if (text_length() > 0) std::memcpy(m_deleted.data(), m_line.data(), m_deleted.size());
}

// Puts the saved line above the current one, as an edit that the next commit_line stores.
// m_deleted is kept, so it can be inserted again.
void ScreenEditor::restore_line() {
    commit_line();
    insert_empty_line();
    std::memcpy(m_line.data(), m_deleted.data(), m_line.size());
    m_line[kLineMax] = 0;
    m_col = 0;
    m_line_changed = true;
}

void ScreenEditor::kill_eol() {
    const auto at = static_cast<size_t>(m_col);
    if (m_line[at] == 0) return;
    std::strncpy(m_eol.data(), &m_line[at], m_eol.size() - 1);
    m_eol[kLineMax] = 0;
    m_line[at] = 0;
    m_line_changed = true;
}

// Inserts the text saved by kill_eol, cut to the room left: with a limit of 240 and 238 characters
// present, two fit. The cursor and m_eol stay as they are.
void ScreenEditor::output_eol() {
    const int length = text_length();
    const int n = std::min(static_cast<int>(::strnlen(m_eol.data(), kLineMax)), kLineMax - length);
    if (n <= 0) return;
    const auto at = static_cast<size_t>(m_col);
    std::memmove(&m_line[at + static_cast<size_t>(n)], &m_line[at], static_cast<size_t>(length - m_col + 1));
    std::memcpy(&m_line[at], m_eol.data(), static_cast<size_t>(n));
    m_line_changed = true;
}

// Goes back to the stored line, so it can no longer help once commit_line has stored the edit.
void ScreenEditor::undo() {
    show_line(m_store.current_line());
    status_file_name();
    m_col = std::min(m_col, text_length());
}

// ---- moving between lines ----

void ScreenEditor::line_up() {
    commit_line();
    const uint16_t line = m_store.current_line();
    if (line == 0) return;
    // A step up into a fold lands on its head.
    show_line(visible_line(static_cast<uint16_t>(line - 1)));
}

void ScreenEditor::line_down() {
    commit_line();
    const uint16_t line = m_store.current_line();
    if (text_length() == 0 && line + 1 >= m_store.total_lines()) return;
    if (line < m_store.total_lines()) show_line(next_visible(line));
}

void ScreenEditor::page_up() {
    commit_line();
    if (m_store.current_line() == 0) return;
    if (m_top == 0) {
        show_line(0);
        redraw_window();
        return;
    }
    // Counts rows, not lines: a fold is passed in one step. m_row is then reused, so the cursor
    // keeps its height in the window.
    for (int k = 0; k < m_rows - 3 && m_top > 0; ++k) m_top = visible_line(static_cast<uint16_t>(m_top - 1));
    show_line(m_store.walk(m_top, m_row));
    redraw_window();
}

void ScreenEditor::page_down() {
    commit_line();
    m_top = m_store.walk(m_top, m_rows - 3);
    goto_line(m_store.walk(m_top, m_row));
}

// ---- Goto Line ----

int ScreenEditor::number_entry(int row, int col) {
    char field[kNumberFieldWidth + 1] = {};
    int length = 0, pos = 0;
    for (;;) {
        m_screen->fill(row, col, kNumberFieldWidth, ' ', m_colours.menu);
        m_screen->text(row, col, std::string_view(field, static_cast<size_t>(length)), m_colours.menu);
        m_screen->set_cursor(row, col + pos);
        m_screen->show_cursor(true);
        const uint16_t key = wait_event(false);
        const auto ascii = static_cast<uint8_t>(key), scan = static_cast<uint8_t>(key >> 8);
        if (ascii >= '0' && ascii <= '9') {
            if (length >= kNumberFieldWidth) continue;
            std::memmove(field + pos + 1, field + pos, static_cast<size_t>(length - pos));
            field[pos++] = static_cast<char>(ascii);
            ++length;
        } else if (ascii == 0 && scan == gui::key::kScanLeft) {
            if (pos > 0) --pos;
        } else if (ascii == 0 && scan == gui::key::kScanRight) {
            if (pos < length) ++pos;
        } else if (ascii == 0 && scan == gui::key::kScanDel) {
            if (pos < length) {
                std::memmove(field + pos, field + pos + 1, static_cast<size_t>(length - pos - 1));
                --length;
            }
        } else if (ascii == gui::key::kBackspace) {
            if (pos > 0) {
                std::memmove(field + pos - 1, field + pos, static_cast<size_t>(length - pos));
                --pos;
                --length;
            }
        } else if (ascii == gui::key::kEsc) {
            if (length == 0) return -1;
            length = pos = 0;
        } else if (ascii == 0x0D || ascii == 0x0A) {
            if (length == 0) return -1;
            int value = 0;
            for (int i = 0; i < length; ++i) value = value * 10 + (field[i] - '0');
            return value;
        }
    }
}

void ScreenEditor::goto_line_prompt() {
    const int row = m_rows - 1;
    m_screen->text(row, 60, "Goto Line:", m_colours.menu);
    int n = number_entry(row, 71);
    m_screen->fill(row, 60, 16, ' ', m_colours.menu);
    m_status_line = -1;
    if (n < 0) return;
    // A number too large goes to the position after the last line instead of being refused by
    // goto_line.
    goto_line(std::min<int>(n, m_store.total_lines()));
}

// ---- the mouse ----

void ScreenEditor::mouse_action() {
    // INT 33h function 3 gives the buttons in BX and the position in CX and DX, 8 units to a text
    // cell: DX = 24 is screen row 3, window row 2.
    auto state = [this](int& row, int& col) {
        machine::Registers r;
        r.ax = 0x0003;
        m_machine.interrupts().raise(0x33, r);
        col = r.cx / 8;
        row = r.dx / 8 - 1;  // the menu bar is row -1
        return static_cast<int>(r.bx);
    };
    auto key_pending = [this] {
        machine::Registers r;
        // Looks for a waiting key without taking it; a set zero flag means there is none.
        r.ax = m_system.enhanced_keyboard ? 0x1100 : 0x0100;
        m_machine.interrupts().raise(0x16, r);
        return !r.zero();
    };
    // One step for the press, then more while the button stays held: the screen brought
    // up to date, a short wait.
    auto repeat_while_held = [&](int button_bits, auto step) {
        int row = 0, col = 0;
        state(row, col);
        do {
            if (!step(row, col)) break;
            m_line[kLineMax] = 0;
            update_current_line();
            m_machine.wait_for_event(55);
        } while ((state(row, col) & button_bits) == button_bits && !key_pending() && !m_machine.input_ended());
    };
    int row = 0, col = 0;
    int buttons = state(row, col);
    // A click released before this look acts where it was pressed.
    const MousePress press = m_press;
    m_press = {};
    if (press.buttons != 0 && (buttons & press.buttons) == 0) {
        buttons = press.buttons;
        col = press.x / 8;
        row = press.y / 8 - 1;
    }
    // The right button alone scrolls: window rows 0 to 3 go up, and on a 25-row screen rows from
    // 18 on go down. Holding it in between ends the repeat.
    if (buttons == 2) {
        repeat_while_held(2, [&](int r, int) {
            if (r >= 0 && r <= 3)
                line_up();
            else if (r > m_rows - 3 - 5)
                line_down();
            else
                return false;
            return true;
        });
        return;
    }
    if (!(buttons & 1)) return;
    // On the menu bar, col / 7 picks the item: column 50 gives 7, toggle_mode. Separators at
    // multiples of 7 and columns 70 to 77 select nothing.
    if (row == -1) {
        if (col == 78) {
            repeat_while_held(1, [&](int, int) {
                line_down();
                return true;
            });
        } else if (col == 79) {
            repeat_while_held(1, [&](int, int) {
                line_up();
                return true;
            });
        } else if (col % 7 != 0 && !(col >= 70 && col <= 77)) {
            // clang-format off
            static constexpr Action kItems[10] = {
                Action::file_menu, Action::search_menu, Action::block_menu, Action::direct_mode, Action::page_up,
                Action::page_down, Action::undo, Action::toggle_mode, Action::view, Action::run};
            // clang-format on
            if (col / 7 < 10) perform(kItems[col / 7]);
        }
        return;
    }
    if (row < 0 || row > last_row()) return;
    const uint16_t line = m_store.walk(m_top, row);
    // A click on the current line keeps its edits and offset. Another line is loaded after a
    // commit and shown from column 0.
    if (line != m_store.current_line()) {
        commit_line();
        show_line(line);
        m_offset = 0;
    }
    // May lie past the end of the text; update_current_line then pads the line with blanks.
    m_col = std::min(m_offset + col, kLineMax);
}

}  // namespace lyn::editor
