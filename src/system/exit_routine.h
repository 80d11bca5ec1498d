// The exit routine, which every way out of the system passes, and the steps of the
// machine's set-up that it undoes or repeats.
#pragma once
#include "system/system.h"

namespace lyn::system {

// Undoes what the entry changed on the machine and ends the process with code
// (a negative code ends as DOS reports it: -8 as 248).
[[noreturn]] void exit_routine(System& s, int code);

// Sets adapter_type, text_video_segment and vga; on EGA/VGA also the ROM font pointers.
void detect_adapter(System& s);
// Text mode 3, or mode 7 when the text segment is B000h.
void set_text_mode(System& s);
// The 1Bh, 1Ch and 24h handlers and DOS break checking; restore puts all four back.
void install_break_handlers(System& s);
void restore_break_handlers(System& s);

}  // namespace lyn::system
