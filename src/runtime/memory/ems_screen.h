// Screen rectangles of EMSGET and EMSPUT: blocks of the current mode read and
// drawn strip by strip. Text modes are served here (a block of character
// cells, as TGET makes it); graphics modes go through the driver that the
// graphics family installs with set_graphics_screen_blocks.
#pragma once
#include <cstdint>

namespace lyn::runtime {
struct Run;
}

namespace lyn::runtime::memory {

class RecordStream;

// One mode class's block access. Coordinates are the mode's own units
// (pixels; character cells in text modes), 0-based, without the origin.
struct ScreenBlockDriver {
    int (*width)(Run&);
    int (*height)(Run&);
    // The drawing origin that EMSPUT adds (0, 0 in text modes).
    void (*origin)(Run&, int& x, int& y);
    // Bytes of one block row `w` units wide, all planes together.
    uint32_t (*row_bytes)(Run&, int w);
    // The block of the rectangle x, y, w, h (on the screen), with its 6-byte header.
    void (*get_block)(Run&, int x, int y, int w, int h, uint8_t* out);
    // Draws a block with its top left corner at x, y (clipped by the driver).
    void (*put_block)(Run&, int x, int y, const uint8_t* block, uint32_t bytes);
};

// The graphics family's driver for every mode that is not a text mode; null:
// screen rectangles in graphics modes raise -1 until it is there.
void set_graphics_screen_blocks(const ScreenBlockDriver* driver);

// EMSGET: the rectangle (corners inclusive, any order) clipped to the screen.
struct ScreenRectangle {
    int x = 0, y = 0, w = 0, h = 0;
};
ScreenRectangle clip_screen_rectangle(Run& r, int x1, int y1, int x2, int y2);

// Expanded memory: the data size the strips of the rectangle need from a
// record whose data start at `offset` in a page.
uint32_t screen_record_size(Run& r, const ScreenRectangle& rect, uint32_t offset);
// Writes the strips and the end strip; `paged` streams follow the page rule,
// files take strips of up to 4,084 bytes of rows.
void write_screen_strips(Run& r, RecordStream& out, const ScreenRectangle& rect);
// Draws the strips one below the other from x, y (the origin is added here).
void draw_screen_strips(Run& r, RecordStream& in, int x, int y);

}  // namespace lyn::runtime::memory
