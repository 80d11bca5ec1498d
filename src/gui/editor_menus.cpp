// The editor's menus: filling in check marks and mark numbers, and placing
// the Ctrl-K and Ctrl-Q menus near the cursor.
#include "gui/editor_menus.h"

#include <algorithm>
#include <cstdio>

namespace lyn::gui::editor_menu {

namespace {

// Builds the editor's menus as lists of strings and works out where the two Ctrl menus open. Fixed
// item texts are copied by make_menu, then the copies are altered, so the shared tables stay as
// they are. Mark numbers arrive as line numbers indexed by digit, with kUnset for a mark not set.
constexpr uint16_t kUnset = 0xFFFF;

// Cursor row 20 gives row 14, but with a last row of 22 and a reach of 14 the menu moves up to 8.
int menu_row(int cursor_row, int last_window_row, int reach) {
    int row = cursor_row >= 8 ? cursor_row - 6 : 2;
    return std::min(row, last_window_row - reach);
}

}  // namespace

MenuList make_menu(std::span<const std::string_view> items, int divider) {
    MenuList list;
    list.items.reserve(items.size());
    for (std::string_view item : items) list.items.emplace_back(item);
    list.divider = divider;
    return list;
}

void set_check_mark(std::string& item, bool on) {
    if (!item.empty()) item[0] = on ? static_cast<char>(kCheckMark) : ' ';
}

std::string mark_line_text(uint16_t line) {
    if (line == kUnset) return ".....";
    char text[8];
    std::snprintf(text, sizeof text, "%5u", static_cast<unsigned>(line));
    return text;
}

MenuList ctrl_k_menu(const std::array<uint16_t, 10>& marks) {
    MenuList list = make_menu(kCtrlKItems, kCtrlKDivider);
    for (auto& item : list.items) {
        size_t at = item.find("xxxxx");
        if (at == std::string::npos || at < 2) continue;
        int digit = item[at - 2] - '0';  // "_0 xxxxx"
        // Five characters replace five, as even 65535 fits the padded field, so the item keeps its
        // width.
        if (digit >= 0 && digit <= 9) item.replace(at, 5, mark_line_text(marks[static_cast<size_t>(digit)]));
    }
    return list;
}

MenuList ctrl_q_menu(const std::array<uint16_t, 10>& marks) {
    MenuList list = make_menu(kCtrlQItems);
    for (int digit = 0; digit < 10; ++digit) {
        std::string item = " Goto Mark _";
        item.push_back(static_cast<char>('0' + digit));
        item += ' ';
        item += mark_line_text(marks[static_cast<size_t>(digit)]);
        list.items.push_back(std::move(item));
    }
    return list;
}

MenuPlace ctrl_k_place(int cursor_row, int cursor_col, int last_window_row) {
    // Past the limit the menu opens to the left: cursor column 44 gives 48, column 45 gives 15.
    return {cursor_col + 4 > 48 ? cursor_col - 30 : cursor_col + 4, menu_row(cursor_row, last_window_row, 14)};
}

MenuPlace ctrl_q_place(int cursor_row, int cursor_col, int last_window_row) {
    return {cursor_col + 4 > 58 ? cursor_col - 20 : cursor_col + 4, menu_row(cursor_row, last_window_row, 19)};
}

}  // namespace lyn::gui::editor_menu
