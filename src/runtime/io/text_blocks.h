// Text-mode windows, frames and blocks: the text window of the screen driver,
// frames of box-drawing characters, rectangles of cells copied to and from
// strings, and strings written straight into the 80 x 25 text page.
//
// Coordinates are 1-based columns and rows, as the statements take them.
//
//   text block (an ordinary string)
//   +0  columns w        (16 bits)
//   +2  rows h           (16 bits)
//   +4  marker FFFFh     (16 bits)
//   +6  w x h cells      character low, attribute high; row by row
#pragma once
#include <cstddef>
#include <cstdint>

namespace lyn::machine {
class AddressSpace;
}

namespace lyn::runtime::io {

class TextScreen;

inline constexpr uint16_t kTextBlockHeader = 6;
inline constexpr uint16_t kTextBlockMarker = 0xFFFF;

// The window from column x1 to x2 and row y1 to y2, the corners in any order;
// a window narrower or lower than two cells takes the whole width or height.
void clip_text_window(TextScreen& screen, int x1, int y1, int x2, int y2);
// The whole screen again.
void reset_text_window(TextScreen& screen);

// A frame in `style` (0 spaces, 1 single lines, anything else double lines)
// with its corners at (x1, y1) and (x2, y2), in the screen's attribute; `fill`
// clears its inside. Cells outside the screen are left out. The window is
// reset to the whole screen, and the cursor ends after the bottom-right corner.
void draw_text_frame(TextScreen& screen, int style, int x1, int y1, int x2, int y2, bool fill);

// The size of the block of a rectangle: header and cells.
struct TextBlockSize {
    uint16_t columns = 0, rows = 0;
    uint64_t bytes() const { return kTextBlockHeader + 2ull * columns * rows; }
};
TextBlockSize text_block_size(int x1, int y1, int x2, int y2);
// Fills `out` (size.bytes() bytes) with the rectangle's cells; cells outside
// the screen read as blanks.
void get_text_block(const TextScreen& screen, int x1, int y1, int x2, int y2, uint8_t* out);
// Copies a block to the screen with its top-left cell at (x, y), clipped to the
// screen. A string that is no complete block (wrong marker, too short) does nothing.
void put_text_block(TextScreen& screen, int x, int y, const uint8_t* block, size_t length);

// TTEXT: the characters into the 80 x 25 text page at `base` (linear), from
// column x of row y, in `attribute`, without wrapping; nothing outside the page.
void write_page_text(machine::AddressSpace& memory, uint32_t base, int x, int y, uint8_t attribute,
                     const uint8_t* chars, size_t count);

}  // namespace lyn::runtime::io
