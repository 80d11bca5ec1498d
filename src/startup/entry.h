// The entry and exit routines of the system, and the pieces of start-up they call.
#pragma once
#include <functional>

#include "system/exit_routine.h"
#include "system/version.h"

namespace lyn::startup {

using system::System;

// The editor's main entry: returns only when the user quits.
using EditorEntry = std::function<void(System&)>;

// Sets up DOS memory, vectors and the screen, reads the configuration, runs the
// editor and ends through the exit routine. Never returns: the process ends with
// ProcessExit (or MachineStop when the host goes away).
[[noreturn]] void run_entry(System& s, const EditorEntry& editor);

// ---- start-up steps, each in its own file ----
// 1 when the keyboard may be read with the enhanced BIOS functions.
uint8_t detect_enhanced_keyboard(System& s);

// The start screen that stands in for the editor until the editor exists.
void start_screen_editor(System& s);

}  // namespace lyn::startup
