// `lyn --list FILE` and `lyn --convert IN OUT`: program files and listings from the command line.
#pragma once
#include <string>

#include "startup/command_line.h"

namespace lyn::progfile {
class ToolSession;
}

namespace lyn::startup {

int list_command(const CommandLine& cl);
int convert_command(const CommandLine& cl);

// Reads a host file into the session's program: a program file (by its header)
// is loaded, anything else merged as a listing, failed lines reported on stderr
// as "FILE:LINE: Syntax Error". Returns 0, 1 (lines failed the syntax check)
// or 2 (nothing could be loaded; the reason is reported).
int load_tool_input(progfile::ToolSession& session, const std::string& host_path);

}  // namespace lyn::startup
