// The dialog context of a running program.
#include "runtime/core/run_dialogs.h"

#include "machine/machine.h"
#include "runtime/core/run_mouse.h"
#include "runtime/run_state.h"
#include "runtime/graphics/graphics_state.h"

namespace lyn::runtime {

// Builds the context a dialog draws with: the first function hides the mouse pointer, then relies
// on the second, which attaches the graphics state only when neither the machine nor the program
// is in text mode.
gui::DialogContext program_dialogs(Run& r) {
    mouse_hide(r);
    return program_dialog_screen(r);
}

gui::DialogContext program_dialog_screen(Run& r) {
    gui::DialogContext context{r.machine, false, {}};
    if (!r.machine.video().is_text_mode()) {
        graphics::GraphicsState& g = graphics::graphics(r);
        if (!g.text_mode) context.graphics = &g;
    }
    return context;
}

}  // namespace lyn::runtime
