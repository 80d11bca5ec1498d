// The BIOS ROM's character sets, code page 437, one byte per scan line and
// the leftmost pixel in bit 7. The tables are generated at build time from
// the console fonts (tools/make_rom_fonts.py).
#pragma once
#include <cstdint>

namespace lyn::machine {

extern const uint8_t kRomFont8x8[256 * 8];
extern const uint8_t kRomFont8x14[256 * 14];
extern const uint8_t kRomFont8x16[256 * 16];

// The table of a character height the ROM carries (8, 14 or 16), else null.
inline const uint8_t* rom_font(int char_height) {
    switch (char_height) {
        case 8: return kRomFont8x8;
        case 14: return kRomFont8x14;
        case 16: return kRomFont8x16;
        default: return nullptr;
    }
}

}  // namespace lyn::machine
