// `lyn --tokens FILE`: the token line of every line of a text listing.
#pragma once
#include <cstdio>
#include <string_view>

#include "startup/command_line.h"

namespace lyn::startup {

int tokens_command(const CommandLine& cl);

// Tokenizes a listing (CR LF or LF lines) with one names table and writes one line per
// source line: "C<class> <words> 0" or "E<column>"; `optimised` shows the words after
// the peephole pass; `with_names` adds " ; " and the words by token name. A names table that cannot grow passes its
// out-of-memory run-time error on to the caller.
void print_token_lines(std::string_view listing, std::FILE* out, bool optimised = false, bool with_names = false);

}  // namespace lyn::startup
