// `lyn --tokens FILE`: the token line of every line of a text listing.
#pragma once
#include <cstdio>
#include <string_view>

#include "startup/command_line.h"

namespace lyn::startup {

int tokens_command(const CommandLine& cl);

// Tokenizes a listing (CR LF or LF lines) with one names table and writes one line per
// source line: "C<class> <words> 0" or "E<column>".
void print_token_lines(std::string_view listing, std::FILE* out);

}  // namespace lyn::startup
