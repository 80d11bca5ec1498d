// What a text-mode dialog needs of the system: the machine it draws on and
// reads keys from, which keyboard functions to use, and its colours.
#pragma once
#include <cstdint>

#include "system/configuration.h"

namespace lyn::machine {
class Machine;
}
namespace lyn::system {
struct System;
}
namespace lyn::runtime::graphics {
struct GraphicsState;
}

namespace lyn::gui {

// Text attributes of a dialog; programs' ALERT may pass colours of their own.
struct DialogColours {
    uint8_t text = 0x17;                // box, frame, plain items and buttons
    uint8_t highlight = 0x07;           // the highlighted item or button
    uint8_t hotkey = 0x1E;              // a hotkey letter elsewhere
    uint8_t hotkey_highlighted = 0x0E;  // a hotkey letter inside the highlight
};

// The editor's menu and alert colours out of its six.
DialogColours dialog_colours(const system::ColourSet& colours);

struct DialogContext {
    machine::Machine& machine;
    bool enhanced_keyboard = false;  // int 16h functions 10h/11h rather than 00h/01h
    DialogColours colours{};
    // Set while a program's graphics mode is on: the dialog draws in pixels.
    runtime::graphics::GraphicsState* graphics = nullptr;
};

// The editor's dialogs: its configured colours and keyboard.
DialogContext editor_dialogs(system::System& system);

}  // namespace lyn::gui
