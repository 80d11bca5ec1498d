// `lyn --check FILE`: load or merge FILE and translate it without running it.
#pragma once
#include "startup/command_line.h"

namespace lyn::startup {

// 0: sound, nothing printed. 1: the first problem printed on stderr as
// "FILE:LINE: message" (a line that did not tokenize, else the structure
// error). 2: the file could not be read or loaded.
int check_command(const CommandLine& cl);

}  // namespace lyn::startup
