// How text files meet the host: listings are read as UTF-8 when they are valid
// UTF-8 of characters code page 437 has, else as code page 437; what the
// system prints for a terminal or a pipe is UTF-8.
#pragma once
#include <string>
#include <string_view>

#include "startup/command_line.h"

namespace lyn::startup {

// True when the bytes are valid UTF-8 (a byte order mark allowed) and every
// character has a code page 437 form.
bool is_code_page_utf8(std::string_view bytes);

// The listing's bytes in code page 437, as the encoding asks (Auto decides by the bytes).
std::string listing_to_code_page(std::string_view bytes, TextEncoding encoding);

// Code page 437 text as UTF-8: every character as the glyph it shows, tabs kept.
std::string code_page_to_utf8(std::string_view text);

// Makes every listing the system reads follow the encoding.
void install_listing_encoding(TextEncoding encoding);

}  // namespace lyn::startup
