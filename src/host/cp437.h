// Code page 437: the machine's characters as Unicode, and UTF-8 both ways.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace lyn::host {

// What each of the 256 characters looks like on the screen: 00h shows as a
// blank, 01h-1Fh and 7Fh as their graphic glyphs, FFh as a no-break space.
extern const char32_t kCp437ToUnicode[256];

// The UTF-8 bytes of each character (at most 3 bytes), ready to print.
std::string_view cp437_utf8(uint8_t ch);

// The character showing this code point, or -1 when code page 437 has none.
// A few look-alikes are accepted as well (Greek beta for sharp s).
int unicode_to_cp437(char32_t code_point);

void append_utf8(std::string& out, char32_t code_point);

// Decodes one code point at pos and moves pos past it; false on a malformed
// sequence (pos then moves past one byte so a caller can go on).
bool decode_utf8(std::string_view text, size_t& pos, char32_t& code_point);

}  // namespace lyn::host
