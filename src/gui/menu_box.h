// The editor's pull-down menu box: a framed list of items with hotkeys,
// separators and, for the Ctrl-K menu, a column divider with mark digits
// to its right. Modal: it saves the screen, runs its own key and mouse loop,
// restores the screen and returns what was chosen.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "gui/dialog_context.h"

namespace lyn::gui {

// An item that draws as a separator line.
inline constexpr std::string_view kMenuSeparator{"\xFF\xFF"};

struct MenuList {
    // Entry 1 is items[0]. "_" before a character makes it a hotkey.
    std::vector<std::string> items;
    // Column of the item text where the divider runs; -1 for none. Hotkeys
    // right of it are mark digits, not item hotkeys.
    int divider = -1;
};

// Results besides the entry number (1 and up) and a mark digit's character code.
namespace menu_result {
inline constexpr int kNone = 0;  // Esc, or a click outside the box
inline constexpr int kLeft = -1;
inline constexpr int kRight = -2;
inline constexpr int kF1 = -3;
inline constexpr int kF2 = -4;
inline constexpr int kF3 = -5;
}  // namespace menu_result

// Opens the box with its top-left corner at (row, column); a box opened at
// row 1 joins the menu bar above it. A box that would leave the screen is
// moved left or up into it.
int menu(const DialogContext& context, const MenuList& list, int column, int row);

}  // namespace lyn::gui
