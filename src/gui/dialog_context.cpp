// The dialog context the editor's menus, alerts and file selector use.
#include "gui/dialog_context.h"

#include "startup/system.h"

namespace lyn::gui {

DialogColours dialog_colours(const startup::ColourSet& colours) {
    DialogColours d;
    d.text = colours[startup::kMenuColour];
    d.highlight = colours[startup::kHighlightedEntry];
    d.hotkey = colours[startup::kHotKey];
    d.hotkey_highlighted = colours[startup::kHotKeyHighlighted];
    return d;
}

DialogContext editor_dialogs(startup::System& system) {
    return DialogContext{system.machine, system.enhanced_keyboard != 0, dialog_colours(system.config.colours)};
}

}  // namespace lyn::gui
