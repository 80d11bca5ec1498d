// Find and Exchange: the search string entry on the status line, the search
// through the display texts from just after the cursor to the end of the
// program, and replacing in the line buffer.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "editor/screen_editor.h"
#include "gui/dialog_input.h"
#include "system/system.h"

namespace lyn::editor {

namespace {

// The prompts are 10 characters long, so the entry starts on their final blank.
constexpr int kEntryColumn = 9;
// Keys that end an entry. exchange_command takes them as its mode: Ctrl-A replaces to the end of
// the program, Ctrl-Q asks at each match, Enter replaces once.
constexpr uint8_t kCtrlA = 0x01, kCtrlQ = 0x11, kEnter = 0x0D, kCtrlEnter = 0x0A;

// Without case, a character from 96 on is taken with bit 5 cleared.
uint8_t fold_case(uint8_t c) { return c >= 96 ? static_cast<uint8_t>(c & ~0x20) : c; }

// Does not check the length of text: the caller makes sure that pattern.size() characters are
// there, as find_next does with p + n <= length.
bool matches_at(const char* text, std::string_view pattern, bool nocase) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        auto a = static_cast<uint8_t>(text[i]), b = static_cast<uint8_t>(pattern[i]);
        if (nocase ? fold_case(a) != fold_case(b) : a != b) return false;
    }
    return true;
}

}  // namespace

// Edits buffer in place and returns the key that ended the entry, or 0 for Esc on an empty buffer.
// An earlier text stays, with the cursor at its start, so Enter alone takes it again; a first Esc
// just clears it.
int ScreenEditor::text_entry(std::string_view prompt, std::string& buffer, int size) {
    const int row = m_rows - 1;
    int pos = 0;
    m_status_line = -1;
    for (;;) {
        m_screen->text(row, 0, prompt, m_colours.menu);
        m_screen->text(row, kEntryColumn, buffer, m_colours.menu);
        const int shown = kEntryColumn + static_cast<int>(buffer.size());
        // Blanks up to one column past the field, where the cursor stands when pos equals size.
        m_screen->fill(row, shown, std::max(0, size + kEntryColumn - shown + 1), ' ', m_colours.menu);
        m_screen->set_cursor(row, kEntryColumn + pos);
        m_screen->show_cursor(true);
        const uint16_t key = wait_event(false);
        const auto ascii = static_cast<uint8_t>(key), scan = static_cast<uint8_t>(key >> 8);
        const auto at = static_cast<size_t>(pos);
        if (ascii == 0 && scan == gui::key::kScanRight) {
            if (at < buffer.size() && pos < size) ++pos;
        } else if (ascii == 0 && scan == gui::key::kScanLeft) {
            if (pos > 0) --pos;
        } else if (ascii == gui::key::kEsc) {
            if (buffer.empty()) return 0;
            buffer.clear();
            pos = 0;
        } else if (ascii == 0 && scan == gui::key::kScanDel) {
            if (at < buffer.size()) buffer.erase(at, 1);
        } else if (ascii == gui::key::kBackspace) {
            if (pos > 0) buffer.erase(static_cast<size_t>(--pos), 1);
        } else if (ascii == kEnter || ascii == kCtrlEnter || ascii == kCtrlA || ascii == kCtrlQ) {
            return ascii;
        } else if (ascii >= 32 && pos < size) {
            buffer.insert(at, 1, static_cast<char>(ascii));
            // In a full field the insertion pushes the last character out.
            if (static_cast<int>(buffer.size()) > size) buffer.resize(static_cast<size_t>(size));
            ++pos;
        }
    }
}

bool ScreenEditor::find_next() {
    const std::string_view pattern = m_find;
    if (pattern.empty()) return false;
    const uint16_t start_line = m_store.current_line();
    // Pending edits are stored first and the line is read back, so the search sees the text as the
    // store expands it.
    commit_line();
    show_line(start_line);
    int length = text_length();
    // The character under the cursor is skipped, so repeating the search moves on instead of
    // finding the same match.
    int from = m_col + 1 < length ? m_col + 1 : length;
    char text[kLineMax + 1];
    const auto n = static_cast<int>(pattern.size());
    for (uint32_t j = start_line; j < m_store.total_lines(); ++j) {
        const auto line = static_cast<uint16_t>(j);
        // The current line as shown; others by their own text, so that a match
        // inside a folded procedure is found and that procedure opened.
        const char* searched = m_line.data();
        if (line != start_line) {
            length = real_text(line, text);
            searched = text;
            from = 0;
        }
        for (int p = from; p + n <= length; ++p) {
            if (!matches_at(searched + p, pattern, m_nocase)) continue;
            const int b = block_of_line(line);
            if (b > 0 && m_store.folded(b)) {
                if (line == start_line) p -= 2;  // the prefix goes with the fold
                m_store.set_folded(b, false);
            }
            m_store.marks[9] = line;
            goto_line(line);
            // Set after goto_line, which redraws with the old column. A match that began inside a
            // removed "> " has p below 0 and goes to column 0.
            m_col = std::max(p, 0);
            return true;
        }
    }
    show_line(start_line);
    bell();
    return false;
}

// Relies on find_next having just put the cursor on a match: it removes m_find.size() characters
// there without comparing them. In "LET A=1", with A found at column 4 and "BC" as the exchange,
// the line becomes "LET BC=1" and the cursor goes to 6.
void ScreenEditor::replace_at_cursor() {
    const int length = text_length();
    const int found = std::min<int>(static_cast<int>(m_find.size()), length - m_col);
    const std::string_view with = m_exchange;
    std::string rest(m_line.data() + m_col + found, static_cast<size_t>(length - m_col - found));
    std::string result(m_line.data(), static_cast<size_t>(m_col));
    result.append(with);
    result.append(rest);
    if (result.size() > static_cast<size_t>(kLineMax)) result.resize(kLineMax);
    std::memcpy(m_line.data(), result.data(), result.size());
    m_line[result.size()] = 0;
    m_line_changed = true;
    // The cursor goes past the new text, so replacing "A" with "AA" in a loop does not match its
    // own output and run on for ever.
    m_col = std::min<int>(m_col + static_cast<int>(with.size()), kLineMax);
}

bool ScreenEditor::exchange_next() {
    if (!find_next()) return false;
    replace_at_cursor();
    return true;
}

void ScreenEditor::find_command() {
    text_entry("Find    : ", m_find, kSearchMax);
    status_file_name();
    // Esc out of the entry leaves m_find empty, and then nothing is searched.
    if (!m_find.empty() && find_next()) redraw_window();
    draw_menu_bar();
    m_status_line = -1;
}

void ScreenEditor::exchange_command() {
    text_entry("Find    : ", m_find, kSearchMax);
    const int how = text_entry("Exchange: ", m_exchange, kSearchMax);
    status_file_name();
    switch (how) {
        case 0: break;
        case kCtrlA:
            // find_next commits the previous replacement before it searches on; its false at the
            // end of the program ends the loop.
            while (exchange_next()) {
            }
            commit_line();
            redraw_window();
            break;
        case kCtrlQ:
            while (find_next()) {
                // The match is scrolled into view and gets the cursor before the question, so the
                // user sees what would be replaced.
                update_current_line();
                place_cursor();
                status_text("Exchange ? Yes No Cancel");
                const uint16_t key = wait_event(false);
                const auto answer = static_cast<uint8_t>(std::toupper(static_cast<uint8_t>(key)));
                status_file_name();
                if (answer == 'N' || answer == 'S') continue;
                // Leaves the while loop, also for keys without a character code (answer 0). A key
                // listed neither here nor above replaces the match.
                if (answer == 'C' || answer == 'Q' || answer == gui::key::kEsc || answer == 0) break;
                replace_at_cursor();
            }
            commit_line();
            redraw_window();
            break;
        case kEnter:
        case kCtrlEnter: exchange_next(); break;
        default: break;
    }
    draw_menu_bar();
    m_status_line = -1;
}

void ScreenEditor::search_menu_action(int entry) {
    switch (entry) {
        case 1: find_command(); break;
        case 2: find_next(); break;
        case 3: exchange_command(); break;
        case 4: exchange_next(); break;
        case 5: m_nocase = false; break;
        case 6: m_nocase = true; break;
        default: break;
    }
}

}  // namespace lyn::editor
