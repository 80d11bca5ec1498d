// The alert box in text mode: a framed message centred on the screen with a
// row of buttons, modal until a button is chosen.
//
//   text     lines separated by "|" (at most 16); a backslash makes the next
//            character plain, so "\|" shows a bar
//   buttons  labels separated by "|"; "_" before a character makes it the
//            button's hotkey; empty: no buttons
//
//   +=========================+   rows: frame, the lines, a blank row,
//   | Really quit LYN-BASIC ? |   with buttons the button row and a blank
//   | program changed         |   row, frame; every button is as wide as
//   |                         |   the longest label plus 2
//   | [Save+Quit][  Quit   ]..|
//   |                         |
//   +=========================+
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "gui/dialog_context.h"

namespace lyn::gui {

inline constexpr int kAlertMaxLines = 16;

struct AlertButton {
    std::string label;   // as shown
    int hotkey_at = -1;  // index into label
    char hotkey = 0;     // upper-cased; 0: none
};
// The lines of an alert text; false when there are more than a box holds.
bool split_alert_text(std::string_view text, std::vector<std::string>& lines);
std::vector<AlertButton> split_alert_buttons(std::string_view buttons);
char alert_upper(char c);

// Returns the chosen button (1 and up) or 0 for Esc; 0 after a key or click
// when there are no buttons. A box that does not fit the screen, or a text
// of more than 16 lines, shows nothing and returns default_button. The icon
// belongs to the graphics form; the text form shows none.
int alert(const DialogContext& context, int icon, std::string_view text, int default_button, std::string_view buttons);
// The editor's alerts, in its colours.
int alert(system::System& system, int icon, std::string_view text, int default_button, std::string_view buttons);

}  // namespace lyn::gui
