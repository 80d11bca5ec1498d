// The exit dumps: code page 437 as Unicode, the text screen's layout, the PNG.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_display.h"
#include "host/cp437.h"
#include "host/png_writer.h"
#include "host/screen_dump.h"

using namespace lyn::host;
using lyn::host::test_support::FakeDisplay;

namespace {

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The process id keeps test programs running side by side off each other's files. Within one
// process the same name gives the same path, so each file needs a name of its own.
std::filesystem::path temp_path(const char* name) {
    return std::filesystem::temp_directory_path() / (std::string("lyn_host_") + std::to_string(getpid()) + "_" + name);
}

}  // namespace

// Codes below 20h are checked as the glyphs the screen shows, so 0Dh is a note and not a carriage
// return. 00h and 20h both become U+0020, and the way back must choose 20h, which is why the round
// trip starts at 1.
TEST(Cp437, GlyphsAndRoundTrip) {
    struct Case {
        uint8_t ch;
        char32_t cp;
    };
    const Case cases[] = {{0x00, 0x0020}, {0x01, 0x263A}, {0x0D, 0x266A}, {0x18, 0x2191},
                          {0x19, 0x2193}, {0x41, 'A'},    {0x7F, 0x2302}, {0x81, 0x00FC},
                          {0x9E, 0x20A7}, {0xB3, 0x2502}, {0xC9, 0x2554}, {0xDB, 0x2588},
                          {0xE1, 0x00DF}, {0xE3, 0x03C0}, {0xFE, 0x25A0}, {0xFF, 0x00A0}};
    // The cast prints the code as a number; a uint8_t would be streamed as a raw character.
    for (const auto& c : cases) EXPECT_EQ(kCp437ToUnicode[c.ch], c.cp) << int(c.ch);
    // every character but 00h (shown as a blank) maps back to itself
    for (int ch = 1; ch < 256; ++ch) EXPECT_EQ(unicode_to_cp437(kCp437ToUnicode[ch]), ch);
    // Beta shares E1h with the sharp s. The table decodes E1h to U+00DF, so the reverse lookup
    // accepts more than the table itself holds.
    EXPECT_EQ(unicode_to_cp437(0x03B2), 0xE1);
    EXPECT_EQ(unicode_to_cp437(0x20AC), -1);
    EXPECT_EQ(cp437_utf8(0xB3), "\xe2\x94\x82");
    EXPECT_EQ(cp437_utf8(0x82), "\xc3\xa9");
}

TEST(Cp437, Utf8DecodingRejectsMalformedSequences) {
    // In order: a lone continuation byte, a two-byte and a three-byte sequence cut short, an
    // overlong slash, a surrogate, a value past U+10FFFF, and a byte UTF-8 has no use for.
    const char* bad[] = {"\x80", "\xc3", "\xe2\x94", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff"};
    for (const char* s : bad) {
        size_t pos = 0;
        char32_t cp;
        EXPECT_FALSE(decode_utf8(s, pos, cp)) << s;
        // A failure still moves on by exactly one byte, however long the bad sequence is, so a
        // caller's loop makes progress and can pick up at the next byte.
        EXPECT_EQ(pos, 1u);
    }
    std::string s;
    append_utf8(s, 0x1F600);
    size_t pos = 0;
    char32_t cp;
    ASSERT_TRUE(decode_utf8(s, pos, cp));
    EXPECT_EQ(cp, 0x1F600u);
    EXPECT_EQ(pos, 4u);
}

TEST(ScreenDump, RowsAsUtf8WithTrailingBlanksRemoved) {
    FakeDisplay d;
    d.put(0, 0, "\xC9\xCD\xBB  ");  // box corner, double line, corner, two blanks
    d.put(1, 2, "x\x00\x00", 0x1F);
    d.put(24, 79, "\x01");
    // Row 2, column 5. A cell holds the attribute in its high byte and the character in its low
    // byte.
    d.view().cells[static_cast<size_t>(2 * 80 + 5)] = 0x0700;  // a lone 00h is blank
    std::string text = screen_text(d.text_view());
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // getline yields nothing after a final newline, so 25 lines plus the newline checked next mean
    // that empty rows keep their line too.
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(lines[0], "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97");
    EXPECT_EQ(lines[1], "  x");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[24], std::string(79, ' ') + "\xe2\x98\xba");

    // the rows of a 43-row screen all come out
    d.view().rows = 43;
    // The cell array has to grow along with the row count: 80 x 43 cells, each an A (41h) in
    // attribute 07h.
    d.view().cells.assign(80 * 43, 0x0741);
    text = screen_text(d.text_view());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 43);
    EXPECT_EQ(text.substr(0, 81), std::string(80, 'A') + "\n");
}

TEST(ScreenDump, PngHasTheFrameSizeAndPixels) {
    FakeDisplay d;
    d.put(0, 0, "#", 0x1E);
    auto path = temp_path("shot.png");
    HostOptions options;
    options.screenshot_file = path.string();
    options.screen_file = temp_path("screen.txt").string();
    write_exit_dumps(options, d);
    EXPECT_EQ(read_file(options.screen_file), "#\n" + std::string(24, '\n'));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 400u);
    // Reading the header filled in the file's own format. RGB must be set before PNG_IMAGE_SIZE,
    // which works from it: 640 x 400 x 3 = 768000 bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    auto pixel = [&](int x, int y) {
        size_t i = static_cast<size_t>(y * 640 + x) * 3;
        return (uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
    };
    // Attribute 1Eh is background 1 and foreground Eh. Cells are 8 x 16 pixels, so (3, 5) is
    // inside the first cell and (100, 100) is in the untouched cell at column 12, row 6.
    EXPECT_EQ(pixel(0, 0), 0x0000AAu);  // blue background
    EXPECT_EQ(pixel(3, 5), 0xFFFF55u);  // yellow ink
    EXPECT_EQ(pixel(100, 100), 0x000000u);
    std::filesystem::remove(path);
    std::filesystem::remove(options.screen_file);
}

TEST(ScreenDump, UnwritableFilesAreReported) {
    FakeDisplay d;
    HostOptions options;
    options.screen_file = "/nonexistent-dir/screen.txt";
    EXPECT_THROW(write_exit_dumps(options, d), HostError);
    // With the text dump switched off, the second exception can come only from the screenshot.
    options.screen_file.clear();
    options.screenshot_file = "/nonexistent-dir/shot.png";
    EXPECT_THROW(write_exit_dumps(options, d), HostError);
    lyn::machine::PixelFrame empty;
    EXPECT_THROW(write_png(temp_path("empty.png").string(), empty), HostError);
}
