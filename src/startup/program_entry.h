// The process entry after the command line is parsed: the tool modes, or the
// machine with its host and the system's own start-up.
#pragma once
#include "startup/command_line.h"

namespace lyn::startup {

int program_entry(const CommandLine& cl);

}  // namespace lyn::startup
