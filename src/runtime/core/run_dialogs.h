// The dialog context of a running program: its mouse pointer hidden, and in
// graphics modes the graphics state, so that the dialogs draw in pixels.
#pragma once
#include "gui/dialog_context.h"

namespace lyn::runtime {

struct Run;

// Hides the pointer (the dialogs show the driver's pointer themselves while
// they wait) and describes the screen the dialog draws on.
gui::DialogContext program_dialogs(Run& r);
// The same without touching the pointer, for hit tests.
gui::DialogContext program_dialog_screen(Run& r);

}  // namespace lyn::runtime
