// Screen blocks: the string layout GET writes and PUT reads.
//
//   +0 W width (16 bits)  +2 H height  +4 P planes  +6 pixel data
//
//   Planes:  P planes, highest first; each H rows of (W div 8) + 1 bytes,
//            leftmost pixel in bit 7; a row holds W + 1 pixels (the column
//            right of the rectangle too), the rest of its last byte is 0.
//   TwoBit:  one plane, rows of (2W div 8) + 1 bytes holding 2W + 1 bits.
//   Bytes:   H rows of W bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/graphics/draw_surface.h"

namespace lyn::runtime::graphics {

enum class BlockLayout : uint8_t { Planes, TwoBit, Bytes };

struct BlockFormat {
    BlockLayout layout = BlockLayout::Planes;
    int planes = 1;  // header P: 4 for 16 colours (also for the byte layout), 2, 1
};

inline constexpr size_t kBlockHeaderBytes = 6;

size_t block_row_bytes(BlockLayout layout, int width);
// The data size for a block of width x height with `planes` planes.
size_t block_data_bytes(BlockFormat f, int width, int height);

// The rectangle (corners in any order, inclusive) clamped to the screen;
// false when it lies wholly off the screen.
bool clamp_block(const Surface& s, int& x1, int& y1, int& x2, int& y2);

// Writes header and data of the clamped rectangle to `out` (6 + data bytes).
void get_block(const Surface& s, BlockFormat f, int x1, int y1, int x2, int y2, uint8_t* out);

// PUT modes after reduction: 1 replace, 2 or, 3 exclusive or, 4 and.
int put_mode(int32_t m);
// Draws a block with its top-left corner at (x, y), clipped to the clipping
// rectangle. A string that is no block of this layout draws nothing.
void put_block(Surface& s, BlockLayout layout, int x, int y, const uint8_t* block, size_t bytes, int mode);

}  // namespace lyn::runtime::graphics
