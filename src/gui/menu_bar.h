// The menu bar: titles along the top row of the screen, each with a
// drop-down list of items (a pop-up menu opened under its title). On the
// graphics screen the bar is the character height + 2 pixels high and a
// title's column counts 8 pixels.
//
//   row 0:  "  File  Edit  Help          "   titles from column 2, one
//   row 1:   +--------+                      column apart; the open title
//            | Open   |                      highlighted, its list under it
//            | Save   |
//            +--------+
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "gui/dialog_context.h"
#include "gui/popup.h"

namespace lyn::gui {

struct MenuBarTitle {
    PopupItem title;    // as shown, with its hotkey
    PopupItems list;    // the drop-down items (no title line)
    int start_col = 0;  // first and last column of the title on the bar
    int end_col = 0;
};

struct MenuBar {
    std::vector<MenuBarTitle> titles;
    int current = 1;  // the title opened last (1 and up), kept between runs
};

// Adds a title with its items, laid out after the ones before it.
void add_menu_title(MenuBar& bar, std::string_view title, const std::vector<std::string>& items);
// The title on a bar column, or 0.
int menu_title_at(const MenuBar& bar, int col);
// The title under the mouse at x, y as the driver reports it, or 0.
int menu_title_at_point(const DialogContext& context, const MenuBar& bar, int x, int y);

void draw_menu_bar(const DialogContext& context, const MenuBar& bar);

struct MenuChoice {
    int title = 0;  // 1 and up; 0 no choice
    int item = 0;
};

// Opens title `start` (1 and up) and runs the bar until an item is chosen
// or the menu is closed; the pointer over another title opens that one.
MenuChoice run_menu_bar(const DialogContext& context, MenuBar& bar, int start);

}  // namespace lyn::gui
