// The entry and exit routines of the system, and the pieces of start-up they call.
#pragma once
#include <functional>

#include "startup/system.h"

namespace lyn::startup {

inline constexpr const char* kSystemName = "LYN-BASIC";
inline constexpr const char* kVersionText = "0.1.0";

// The editor's main entry: returns only when the user quits.
using EditorEntry = std::function<void(System&)>;

// Sets up DOS memory, vectors and the screen, reads the configuration, runs the
// editor and ends through the exit routine. Never returns: the process ends with
// ProcessExit (or MachineStop when the host goes away).
[[noreturn]] void run_entry(System& s, const EditorEntry& editor);

// Undoes what the entry changed on the machine and ends the process with code
// (a negative code ends as DOS reports it: -8 as 248).
[[noreturn]] void exit_routine(System& s, int code);

// ---- start-up steps, each in its own file ----
// Sets adapter_type, text_video_segment and vga; on EGA/VGA also the ROM font pointers.
void detect_adapter(System& s);
// Text mode 3, or mode 7 when the text segment is B000h.
void set_text_mode(System& s);
// The 1Bh, 1Ch and 24h handlers and DOS break checking; restore puts all four back.
void install_break_handlers(System& s);
void restore_break_handlers(System& s);
// 1 when the keyboard may be read with the enhanced BIOS functions.
uint8_t detect_enhanced_keyboard(System& s);

// The start screen that stands in for the editor until the editor exists.
void start_screen_editor(System& s);

}  // namespace lyn::startup
