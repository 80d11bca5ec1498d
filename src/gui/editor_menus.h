// The editor's menus as data: the item texts of the File, Search, Block,
// Ctrl-K and Ctrl-Q menus, where they open, and the helpers that fill in the
// parts that change (check marks, mark line numbers) before a menu opens.
#pragma once
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "gui/menu_box.h"

namespace lyn::gui::editor_menu {

inline constexpr std::string_view kSep = kMenuSeparator;
inline constexpr uint8_t kCheckMark = 0xFB;

// clang-format off
// Entry numbers are positions from 1; the editor's actions go by them.
inline constexpr std::array<std::string_view, 15> kFileItems{
    " _Load    ...",   //  1
    " _Save",          //  2
    " Save _As ...",   //  3
    kSep,              //  4
    " _Merge   ...",   //  5
    " _Write   ...",   //  6
    " _Print",         //  7
    kSep,              //  8
    " _New",           //  9
    kSep,              // 10
    " Ver 4.55 E  ",   // 11 the version text; chooses nothing
    " _Check names ",  // 12 first character: check mark or blank
    " L_ower names ",  // 13 likewise
    kSep,              // 14 " _Font" on EGA and VGA (kFontItem)
    " E_xit",          // 15
};
inline constexpr std::string_view kFontItem = " _Font";

inline constexpr std::array<std::string_view, 6> kSearchItems{
    " _Find",               // 1
    " F_ind Next     ^F",   // 2
    " _Exchange",           // 3
    " E_xchange Next ^E ",  // 4
    " _Case   a <> A",      // 5 check mark when the search is case-sensitive
    " _Nocase a == A",      // 6 check mark when it is not
};

inline constexpr std::array<std::string_view, 9> kBlockItems{
    " Set _Block",   // 1
    " Set Bloc_k ",  // 2
    " _Copy",        // 3
    " _Move",        // 4
    " _Write ...",   // 5
    " _Print",       // 6
    " _Hide",        // 7
    kSep,            // 8
    " Delete",       // 9
};

// "xxxxx" takes the line number of the mark named before it (mark_line_text).
inline constexpr int kCtrlKDivider = 15;
inline constexpr std::array<std::string_view, 13> kCtrlKItems{
    " _B _Block Start   Set Mark #",  //  1
    " _K Bloc_k End      _0 xxxxx",   //  2
    " _C Block _Copy     _1 xxxxx",   //  3
    " _V Block Mo_ve     _2 xxxxx",   //  4
    " _W Block _Write    _3 xxxxx",   //  5
    " _P Block _Print    _4 xxxxx",   //  6
    " _H Block _Hide     _5 xxxxx",   //  7
    " _Y Block Delete   _6 xxxxx",    //  8
    " _R Block _Read     _7 xxxxx",   //  9
    " _M Block _Move     _8 xxxxx",   // 10
    " _S _Save LYN       _9 xxxxx",   // 11
    " _Q _Quit LYN",                  // 12
    " _D Save & Quit",                // 13
};

// Entries 8 to 17 are goto_mark_item(0) to goto_mark_item(9).
inline constexpr std::array<std::string_view, 7> kCtrlQItems{
    " _F _Find",              // 1
    " _A Exch_ange",          // 2
    " _Y Kill to EOL",        // 3
    " _O _Output EOL",        // 4
    " _L Restore _Line",      // 5
    " _B Goto _Block Start",  // 6
    " _K Goto Bloc_k End",    // 7
};
inline constexpr int kCtrlQFirstMarkEntry = 8;

// Where the pull-downs open (row 1, under their menu bar items).
inline constexpr int kFileColumn = 0, kSearchColumn = 7, kBlockColumn = 14, kPullDownRow = 1;
// clang-format on

MenuList make_menu(std::span<const std::string_view> items, int divider = -1);

// The first character of an item becomes the check mark or a blank.
void set_check_mark(std::string& item, bool on);
// A mark's line number in five characters, right-aligned; "....." when unset (0xFFFF).
std::string mark_line_text(uint16_t line);
// The Ctrl-K menu with the mark line numbers in place of "xxxxx"; marks[0..9].
MenuList ctrl_k_menu(const std::array<uint16_t, 10>& marks);
// The Ctrl-Q menu with its ten "Goto Mark" entries.
MenuList ctrl_q_menu(const std::array<uint16_t, 10>& marks);

// Where the Ctrl-K and Ctrl-Q menus open, from the cursor's window row and
// screen column and the last window row.
struct MenuPlace {
    int column, row;
};
MenuPlace ctrl_k_place(int cursor_row, int cursor_col, int last_window_row);
MenuPlace ctrl_q_place(int cursor_row, int cursor_col, int last_window_row);

}  // namespace lyn::gui::editor_menu
