// The ROM fonts hold a glyph of its own for every code page 437 character:
// a font that only lends a look-alike (an arrow for a pointer, a single line
// for a double one) would show one character as another.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "machine/rom_fonts.h"

using lyn::machine::rom_font;

TEST(RomFonts, EveryCharacterHasAGlyphOfItsOwn) {
    for (int height : {8, 14, 16}) {
        SCOPED_TRACE(height);
        const uint8_t* font = rom_font(height);
        ASSERT_NE(font, nullptr);
        std::map<std::string, int> first_code;
        for (int code = 1; code < 255; ++code) {
            std::string bitmap(reinterpret_cast<const char*>(font + code * height), static_cast<size_t>(height));
            auto [at, inserted] = first_code.emplace(bitmap, code);
            // the space and the blank at FFh are the only two alike
            EXPECT_TRUE(inserted || code == 0x20 || at->second == 0x20)
                << std::hex << "code " << code << " looks like code " << at->second;
        }
    }
}
