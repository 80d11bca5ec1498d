// Blocks, marks and folding: the block bounds and the commands on the
// marked lines, the ten marks, folding procedures, and the Ctrl-K, Ctrl-Q
// and Block menus that offer them.
#include <algorithm>
#include <cstring>

#include "editor/screen_editor.h"
#include "gui/editor_menus.h"
#include "gui/menu_box.h"
#include "machine/machine.h"
#include "progfile/listing.h"
#include "system/exit_routine.h"
#include "system/system.h"

namespace lyn::editor {

using program::kUnsetLine;

namespace menu = gui::editor_menu;

namespace {

// Drops trailing blanks only; a line of nothing but blanks gives an empty view. The view points
// into the caller's buffer and holds only until that buffer is filled again.
std::string_view trimmed(const char* text, int length) {
    while (length > 0 && text[length - 1] == ' ') --length;
    return {text, static_cast<size_t>(length)};
}

}  // namespace

// The line that follows the current one as the user sees it. On the head of a folded procedure
// that is the line after the whole procedure: a head at 20 with 15 lines gives 35. The sum is made
// in 32 bits so that it can't wrap, then held to total_lines().
uint16_t ScreenEditor::line_after_current() const {
    const uint16_t line = m_store.current_line();
    uint32_t after = uint32_t{line} + 1;
    if (is_folded_head(line)) {
        const int b = block_of_line(line);
        after = uint32_t{m_store.first_line_of_block(b)} + m_store.block_line_count(b);
    }
    return static_cast<uint16_t>(std::min<uint32_t>(after, m_store.total_lines()));
}

// The block runs from block_start up to, but not including, block_end. Both bounds being set
// doesn't mean that they are in order, so the commands compare them as well.
bool ScreenEditor::block_set() const { return m_store.block_start != kUnsetLine && m_store.block_end != kUnsetLine; }

void ScreenEditor::set_block_start() {
    commit_line();
    // With no end yet, this one command already marks the current line, or the whole procedure
    // when its head is folded. An end that is set stays, even if it now lies before the start.
    if (m_store.block_end == kUnsetLine) m_store.block_end = line_after_current();
    m_store.block_start = m_store.current_line();
    redraw_window();
}

void ScreenEditor::set_block_end() {
    commit_line();
    if (m_store.block_start == kUnsetLine) m_store.block_start = m_store.current_line();
    m_store.block_end = line_after_current();
    redraw_window();
}

void ScreenEditor::unset_block() {
    commit_line();
    m_store.block_start = m_store.block_end = kUnsetLine;
    redraw_window();
}

// Stores text as a new line at the cursor and leaves the cursor on it. Within the program an empty
// line is opened first to take the text; at the end there is nothing to push down, so that step is
// left out.
void ScreenEditor::insert_text_line(std::string_view text) {
    const uint16_t at = m_store.current_line();
    if (at < m_store.total_lines()) {
        m_store.locate(at);
        m_store.insert_empty_line();
    }
    m_store.locate(at);
    try {
        m_builder.store_text(text);
    } catch (const tokenizer::SyntaxError&) {
        // The line the copy stopped at is not lost: it waits in the buffer, as if typed.
        show_line(at);
        const size_t n = std::min<size_t>(text.size(), kLineMax);
        std::memcpy(m_line.data(), text.data(), n);
        m_line[n] = 0;
        m_line_changed = true;
        m_syntax_shift = 0;
        redraw_window();
        // Thrown again so that a copy or move stops at this line and doesn't go on to the next
        // one.
        throw;
    }
    m_store.locate(at);
}

void ScreenEditor::unfold_lines(uint16_t first, uint16_t end) {
    // Goes from block to block, not line by line: each step lands on the first line of the next
    // block. A block that begins before `first` but contains it is unfolded too. The counter has
    // 32 bits because the sum can pass the range of uint16_t.
    for (uint32_t line = first; line < end;) {
        const int b = block_of_line(static_cast<uint16_t>(line));
        if (b < 0) break;
        m_store.set_folded(b, false);
        line = uint32_t{m_store.first_line_of_block(b)} + m_store.block_line_count(b);
    }
}

// Inserts a line at `at`, outside the block: a line above it moves the block down.
// The cursor goes to the line after the inserted one.
void ScreenEditor::insert_beside_block(uint16_t at, std::string_view text) {
    // With a block of 10 to 13, inserting at 4 makes it 11 to 14, while inserting at 20 leaves it
    // alone. The loops in copy_block and move_block depend on this to find their next source line.
    const bool before = at < m_store.block_start;
    insert_text_line(text);
    if (before) {
        ++m_store.block_start;
        ++m_store.block_end;
    }
    m_store.locate(static_cast<uint16_t>(at + 1));
}

void ScreenEditor::copy_block() {
    if (!block_set() || m_store.block_end < m_store.block_start || in_block(m_store.current_line())) return;
    commit_line();
    const uint16_t remembered = m_store.current_line();
    const int count = m_store.block_end - m_store.block_start;
    char text[kLineMax + 1];
    std::string copied;  // for the host's clipboard too
    for (int k = 0; k < count; ++k) {
        const uint16_t at = m_store.current_line();
        const int n = real_text(static_cast<uint16_t>(m_store.block_start + k), text);
        const std::string_view line = trimmed(text, n);
        copied.append(line).push_back('\n');
        insert_beside_block(at, line);
    }
    if (machine::HostPort* host = m_machine.host()) host->copy_text(copied);
    m_store.changed = true;
    // The copies went in from this line on, so the cursor returns to the first of them.
    show_line(remembered);
    redraw_window();
}

void ScreenEditor::move_block() {
    if (!block_set() || m_store.block_end < m_store.block_start || in_block(m_store.current_line())) return;
    commit_line();
    unfold_lines(m_store.block_start, m_store.block_end);
    char text[kLineMax + 1];
    // Each pass takes the first line of the block away and inserts it at the cursor, which then
    // steps past it, so the lines keep their order. With the cursor at 4 and a block of 10 to 13,
    // the first pass leaves the block at 11 to 13 and the cursor at 5. The block shrinks by one
    // line a pass until its bounds meet.
    while (m_store.block_end > m_store.block_start) {
        uint16_t at = m_store.current_line();
        const int n = real_text(m_store.block_start, text);
        m_store.locate(m_store.block_start);
        m_store.delete_line();
        --m_store.block_end;
        // A cursor below the block slides up with the text when a line above it is deleted: with a
        // block of 10 to 13, a cursor at 20 becomes 19.
        if (m_store.block_end < at) --at;
        m_store.locate(at);
        insert_beside_block(at, trimmed(text, n));
    }
    m_store.changed = true;
    show_line(visible_line(m_store.current_line()));
    redraw_window();
}

void ScreenEditor::delete_block() {
    if (!block_set() || m_store.block_start >= m_store.block_end) return;
    commit_line();
    unfold_lines(m_store.block_start, m_store.block_end);
    const uint16_t start = m_store.block_start;
    // The end is held to the number of lines, so that no deletion is tried past the last line.
    const int count = std::min<int>(m_store.block_end, m_store.total_lines()) - start;
    m_store.locate(start);
    for (int k = 0; k < count; ++k) {
        // The lines below move up after each deletion, so the next one to delete is again at
        // start.
        m_store.locate(start);
        m_store.delete_line();
    }
    m_store.block_start = m_store.block_end = kUnsetLine;
    m_store.changed = true;
    // When the block reached the end of the program, start can lie beyond the last line; the
    // smaller value keeps the cursor within the program.
    show_line(visible_line(std::min(start, m_store.total_lines())));
    redraw_window();
}

void ScreenEditor::write_block() {
    if (!block_set() || m_store.block_start >= m_store.block_end) return;
    commit_line();
    // Without a chosen name nothing is written, but the lines below still restore the screen after
    // the dialog.
    if (auto name = select_file("Block Ascii Save", "*.LST"))
        progfile::write_listing(m_program, *name, m_store.block_start, m_store.block_end);
    show_line(m_store.current_line());
    redraw_window();
}

void ScreenEditor::print_block() {
    if (!block_set() || m_store.block_start >= m_store.block_end) return;
    print_lines(m_store.block_start, m_store.block_end);
}

void ScreenEditor::read_block() {
    commit_line();
    auto name = select_file("Read Block", "*.LST");
    if (!name) return;
    // The lines read become the new block: it starts where the cursor stands before the merge and
    // ends where merge_file leaves it. Cancelling the file dialog returns before this, so the old
    // bounds stay.
    m_store.block_start = m_store.current_line();
    merge_file(*name);
    m_store.block_end = m_store.current_line();
    goto_line(m_store.block_start);
}

// ---- marks ----

void ScreenEditor::set_mark(int n) { m_store.marks[static_cast<size_t>(n)] = m_store.current_line(); }

void ScreenEditor::goto_mark(int n) {
    const uint16_t mark = m_store.marks[static_cast<size_t>(n)];
    if (mark != kUnsetLine) goto_line(mark);
}

// ---- folding ----

void ScreenEditor::fold_one() {
    commit_line();
    const int b = m_store.current_block();
    // Block 0, the part before the first procedure, doesn't fold, and at the end of the program
    // there is no line to take a procedure from.
    if (b == 0 || m_store.current_line() >= m_store.total_lines()) return;
    m_store.set_folded(b, !m_store.folded(b));
    show_line(m_store.first_line_of_block(b));
    redraw_window();
}

void ScreenEditor::fold_all() {
    commit_line();
    const bool at_end = m_store.current_line() >= m_store.total_lines();
    const int b = at_end ? 0 : m_store.current_block();
    // From block 0 or the end of the program the command covers all procedures; from within a
    // procedure it covers that one and those after it.
    const int first = b == 0 ? 1 : b;
    if (first > m_store.last_block() || m_store.block_line_count(first) == 0) return;
    // The first procedure decides for the rest, so they all end in the same state: if it is open
    // and the third is folded, all are folded.
    const bool fold = !m_store.folded(first);
    for (int k = first; k <= m_store.last_block(); ++k)
        if (m_store.block_line_count(k) > 0) m_store.set_folded(k, fold);
    uint16_t line = m_store.current_line();
    // Folding hides the body the cursor may be in, so the cursor goes to the head.
    if (fold && b > 0) line = m_store.first_line_of_block(b);
    show_line(line);
    redraw_window();
}

// ---- the menus ----

void ScreenEditor::block_menu_action(int entry) {
    switch (entry) {
        case 1: set_block_start(); break;
        case 2: set_block_end(); break;
        case 3: copy_block(); break;
        case 4: move_block(); break;
        case 5: write_block(); break;
        case 6: print_block(); break;
        case 7: unset_block(); break;
        case 9: delete_block(); break;
        default: break;
    }
}

void ScreenEditor::ctrl_k_menu() {
    const menu::MenuPlace place = menu::ctrl_k_place(m_row, m_col - m_offset, last_row());
    const int chosen = gui::menu(m_dialogs, menu::ctrl_k_menu(m_store.marks), place.column, place.row);
    // Marks come back as the characters '0' to '9', that is 48 to 57, which can't collide with the
    // entries 1 to 13 handled below.
    if (chosen >= '0' && chosen <= '9') {
        set_mark(chosen - '0');
        return;
    }
    switch (chosen) {
        case 1: set_block_start(); break;
        case 2: set_block_end(); break;
        case 3: copy_block(); break;
        case 4:
        case 10: move_block(); break;
        case 5: write_block(); break;
        case 6: print_block(); break;
        case 7: unset_block(); break;
        case 8: delete_block(); break;
        case 9: read_block(); break;
        case 11:
            commit_line();
            save_program(m_system.current_program_name);
            redraw_window();
            break;
        case 12:
            if (m_store.changed)
                quit();
            else
                system::exit_routine(m_system, 0);
            break;
        case 13:
            commit_line();
            save_program(m_system.current_program_name);
            // If the program still counts as changed after the save, the way out leads through
            // quit() and not straight to the exit routine.
            if (m_store.changed)
                quit();
            else
                system::exit_routine(m_system, 0);
            break;
        default: break;
    }
}

void ScreenEditor::ctrl_q_menu() {
    const menu::MenuPlace place = menu::ctrl_q_place(m_row, m_col - m_offset, last_row());
    const int chosen = gui::menu(m_dialogs, menu::ctrl_q_menu(m_store.marks), place.column, place.row);
    // The ten mark entries follow one another from kCtrlQFirstMarkEntry, so the difference is the
    // mark's number.
    if (chosen >= menu::kCtrlQFirstMarkEntry && chosen < menu::kCtrlQFirstMarkEntry + 10) {
        goto_mark(chosen - menu::kCtrlQFirstMarkEntry);
        return;
    }
    switch (chosen) {
        case 1: find_command(); break;
        case 2: exchange_command(); break;
        case 3: kill_eol(); break;
        case 4: output_eol(); break;
        case 5: restore_line(); break;
        case 6:
            if (m_store.block_start != kUnsetLine) goto_line(m_store.block_start);
            break;
        case 7:
            if (m_store.block_end != kUnsetLine) goto_line(m_store.block_end);
            break;
        default: break;
    }
}

}  // namespace lyn::editor
