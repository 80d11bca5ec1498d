// The dialog context the editor's menus, alerts and file selector use.
#include "gui/dialog_context.h"

#include "system/system.h"

namespace lyn::gui {

DialogColours dialog_colours(const system::ColourSet& colours) {
    DialogColours d;
    d.text = colours[system::kMenuColour];
    d.highlight = colours[system::kHighlightedEntry];
    d.hotkey = colours[system::kHotKey];
    d.hotkey_highlighted = colours[system::kHotKeyHighlighted];
    return d;
}

DialogContext editor_dialogs(system::System& system) {
    return DialogContext{system.machine, system.enhanced_keyboard != 0, dialog_colours(system.config.colours)};
}

}  // namespace lyn::gui
