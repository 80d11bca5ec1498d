// `lyn --run FILE [ARGS]`: load or merge, translate and run a program without the editor.
#pragma once
#include "startup/command_line.h"

namespace lyn::startup {

// Exit status: the program's QUIT code, 0 when it ends; 1 after a run-time error
// (FILE:LINE: message on stderr); 2 when a line or the structure is refused.
int run_command(const CommandLine& cl);

}  // namespace lyn::startup
