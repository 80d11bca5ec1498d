// The process entry: dispatch on the mode.
#include "startup/program_entry.h"

#include <cstdio>

#include "startup/tokens_command.h"

namespace lyn::startup {

int program_entry(const CommandLine& cl) {
    switch (cl.mode) {
    case Mode::Help: std::fputs(command_line_help(), stdout); return 0;
    case Mode::Version: std::puts("LYN-BASIC 0.1.0"); return 0;
    case Mode::Tokens: return tokens_command(cl);
    default: break;
    }
    std::fprintf(stderr, "lyn: this mode is not built yet\n");
    return 2;
}

}  // namespace lyn::startup
