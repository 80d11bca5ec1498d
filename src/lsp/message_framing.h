// The protocol's framing: a header block ("Content-Length: N", CR LF, blank line)
// before each JSON body.
#pragma once
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace lyn::lsp {

// The next body from `in`; nullopt at the end of the input. Headers other than
// Content-Length are ignored; a block without a length is skipped.
std::optional<std::string> read_message(std::FILE* in);

void write_message(std::FILE* out, std::string_view body);

}  // namespace lyn::lsp
