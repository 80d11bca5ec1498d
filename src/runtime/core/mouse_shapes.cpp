// The built-in pointer shapes, drawn as pictures and packed once into the
// 68-byte layout the driver's shape function takes.
#include "runtime/core/mouse_shapes.h"

#include <array>
#include <cstddef>

namespace lyn::runtime {

namespace {

// '#' pointer image (light), '.' pointer area only (dark), ' ' the screen.
struct ShapePicture {
    // Column and row of the picture, counted from 0 at the top left: the thin cross has 7, 7,
    // where its two lines meet.
    uint16_t hot_x, hot_y;
    // Top row first, 16 characters to a row, the leftmost becoming the high bit of its word.
    const char* rows[16];
};

// clang-format off
constexpr ShapePicture kPictures[8] = {
    {0, 0, {  // arrow
        ".               ", "..              ", ".#.             ", ".##.            ",
        ".###.           ", ".####.          ", ".#####.         ", ".######.        ",
        ".#######.       ", ".########.      ", ".#####.....     ", ".##.##.         ",
        ".#. .##.        ", "..  .##.        ", "     .##.       ", "     ....       "}},
    {7, 7, {  // text I-beam
        "  .....  .....  ", "  .###....###.  ", "  .....##.....  ", "      .##.      ",
        "      .##.      ", "      .##.      ", "      .##.      ", "      .##.      ",
        "      .##.      ", "      .##.      ", "      .##.      ", "      .##.      ",
        "      .##.      ", "  .....##.....  ", "  .###....###.  ", "  .....  .....  "}},
    {8, 8, {  // busy bee
        "   ...    ...   ", "  .###.  .###.  ", "  .####..####.  ", "   .###..###.   ",
        "    ..####..    ", "    .######.    ", "   .#.##.##.#.  ", "   .########.   ",
        "   .#.##.##.#.  ", "   .########.   ", "   .#.##.##.#.  ", "    .######.    ",
        "     .####.     ", "      .##.      ", "       ..       ", "                "}},
    {0, 0, {  // pointing hand
        "..              ", ".#.             ", ".#.             ", ".#....          ",
        ".#.#.#...       ", ".#.#.#.#.       ", ".#######..      ", ".########.      ",
        ".########.      ", ".#######.       ", " .######.       ", " .######.       ",
        "  .####.        ", "  .####.        ", "  ......        ", "                "}},
    {8, 8, {  // flat hand
        "       ..       ", "    .. .#. ..   ", "   .#..#..#.#.  ", "   .#..#..#.#.  ",
        "   .#..#..#.#.  ", "   .#..#..#.#.  ", "   .#######.#.  ", ".. .#########.  ",
        ".#..#########.  ", " .#.########.   ", " .###########.  ", "  .##########.  ",
        "   .########.   ", "    .######.    ", "    ........    ", "                "}},
    {7, 7, {  // thin cross
        "       .        ", "       .        ", "       .        ", "       .        ",
        "       .        ", "       .        ", "       .        ", "...............",
        "       .        ", "       .        ", "       .        ", "       .        ",
        "       .        ", "       .        ", "       .        ", "                "}},
    {7, 7, {  // thick cross
        "      ...       ", "      ...       ", "      ...       ", "      ...       ",
        "      ...       ", "      ...       ", "............... ", "............... ",
        "............... ", "      ...       ", "      ...       ", "      ...       ",
        "      ...       ", "      ...       ", "      ...       ", "                "}},
    {7, 7, {  // outlined cross
        "      ...       ", "      .#.       ", "      .#.       ", "      .#.       ",
        "      .#.       ", "      .#.       ", ".......#....... ", ".#############. ",
        ".......#....... ", "      .#.       ", "      .#.       ", "      .#.       ",
        "      .#.       ", "      .#.       ", "      ...       ", "                "}},
};
// clang-format on

using Packed = std::array<std::array<uint8_t, kMouseShapeBytes>, 8>;

// Turns each picture into two bit masks, one row at a time. Row 2 of the arrow, ".#.", sets three
// area bits and one image bit: area 0xE000 goes to bytes 8 and 9 as 00 E0, image 0x4000 to bytes
// 40 and 41 as 00 40.
constexpr Packed pack() {
    Packed out{};
    for (std::size_t s = 0; s < 8; ++s) {
        auto& b = out[s];
        const ShapePicture& p = kPictures[s];
        // The hot spot fills bytes 0 to 3, each coordinate low byte first like the mask words
        // after it.
        b[0] = static_cast<uint8_t>(p.hot_x);
        b[1] = static_cast<uint8_t>(p.hot_x >> 8);
        b[2] = static_cast<uint8_t>(p.hot_y);
        b[3] = static_cast<uint8_t>(p.hot_y >> 8);
        for (std::size_t row = 0; row < 16; ++row) {
            // Both words start empty for each row, so blank columns stay 0 in both masks and leave
            // the screen showing.
            uint16_t area = 0, image = 0;
            // The column limit is tested before the character is read, so a full row stops without
            // looking at its terminator; a shorter row would end at its terminator and leave the
            // remaining columns blank.
            for (std::size_t col = 0; col < 16 && p.rows[row][col]; ++col) {
                const char c = p.rows[row][col];
                // Column 0 gives 0x8000 and column 15 gives 0x0001.
                const uint16_t bit = static_cast<uint16_t>(0x8000u >> col);
                // A '#' counts here as well as below, so an image bit is always inside the pointer
                // area. A '.' sets the area bit alone, which is why the thin cross, drawn without
                // any '#', has an image mask of zeros.
                if (c != ' ') area = static_cast<uint16_t>(area | bit);
                if (c == '#') image = static_cast<uint16_t>(image | bit);
            }
            // Words as the driver reads them: low byte first.
            b[4 + row * 2] = static_cast<uint8_t>(area);
            b[5 + row * 2] = static_cast<uint8_t>(area >> 8);
            // The image rows start at 36, just after the 32 area bytes that began at 4; row 15
            // ends at byte 67, the last of the 68.
            b[36 + row * 2] = static_cast<uint8_t>(image);
            b[37 + row * 2] = static_cast<uint8_t>(image >> 8);
        }
    }
    return out;
}

// Being constexpr, the table is packed during compilation: nothing runs at startup, and an index
// outside the arrays in pack would stop the build.
constexpr Packed kShapes = pack();

}  // namespace

// Only the low three bits of the number count, so 8 gives the arrow again and 9 the I-beam. The
// pointer leads to kMouseShapeBytes bytes of static, read-only data, which stay valid for the
// whole run and must not be freed.
const uint8_t* built_in_mouse_shape(unsigned number) { return kShapes[number & 7].data(); }

}  // namespace lyn::runtime
