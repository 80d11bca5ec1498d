// The alert box on the graphics screen: the same text, buttons, keys and
// clicks as the text form, drawn in pixels through the mode's driver, which
// saves what the box covers and puts it back.
//
//   +-----------------------------------+  raised frame: light edge top and
//   | [!]  Really quit ?                |  left, dark bottom and right; 8
//   |      program changed              |  pixels around the contents, the
//   |                                   |  icon 40 pixels wide at the left
//   |     [  Yes  ]  [  No   ]          |  the highlighted button has a
//   +-----------------------------------+  second frame around it
#pragma once
#include <string_view>

#include "gui/dialog_context.h"

namespace lyn::runtime::graphics {
struct GraphicsState;
}

namespace lyn::gui {

// Returns the chosen button (1 and up) or 0 for Esc; without buttons Enter
// or a left click returns 0. A box that does not fit the screen less 8
// pixels, or a text of more than 16 lines, shows nothing and returns 0.
int graphics_alert(runtime::graphics::GraphicsState& g, const DialogContext& context, int icon, std::string_view text,
                   int default_button, std::string_view buttons);

}  // namespace lyn::gui
