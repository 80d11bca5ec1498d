// GET, PUT and GETSIZE blocks: pixels to and from the packed string layout.
// Pixels are read and written one at a time through the surface, so bytes
// shared with the block's edge columns keep their other pixels.
#include "runtime/graphics/screen_blocks.h"

#include <algorithm>
#include <cstring>

namespace lyn::runtime::graphics {

namespace {

// Moves rectangles of pixels between a surface and a packed string with a six-byte header of
// little-endian words. A caller clamps the rectangle first; the capture step then relies on valid,
// ordered corners and an output buffer sized from the same helpers that lay out the rows. Drawing
// recomputes the length from the header, draws nothing on a mismatch, then merges each pixel
// inside the clipping rectangle with the one on screen. Both directions share the row and data
// size functions, so changing these changes the string format for both.
uint16_t word_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void put_word(uint8_t* p, int v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Bit 0 is the leftmost pixel and sits in the top bit of its byte: bit 10 is byte 1, mask 0x20.
bool bit_at(const uint8_t* row, int bit) { return (row[bit >> 3] >> (7 - (bit & 7))) & 1; }
// This can set a bit but not clear one, so the row must be zeroed beforehand.
void set_bit(uint8_t* row, int bit) { row[bit >> 3] = static_cast<uint8_t>(row[bit >> 3] | (0x80 >> (bit & 7))); }

// Pixels off the screen count as 0. The packed layouts need this because they also read the column
// right of the rectangle, which is off the screen when the block touches the right edge.
int read_screen(const Surface& s, int x, int y) {
    if (x < 0 || y < 0 || x >= s.screen_width || y >= s.screen_height) return 0;
    return s.read(s.context, x, y);
}

int combine(int mode, int old_value, int value) {
    switch (mode) {
        case 2: return old_value | value;
        case 3: return old_value ^ value;
        case 4: return old_value & value;
        default: return value;
    }
}

}  // namespace

size_t block_row_bytes(BlockLayout layout, int width) {
    switch (layout) {
        // The extra byte is present even when the width divides evenly: width 8 takes 2 bytes,
        // since 9 pixels are stored.
        case BlockLayout::Planes: return static_cast<size_t>(width / 8 + 1);
        case BlockLayout::TwoBit: return static_cast<size_t>(2 * width / 8 + 1);
        case BlockLayout::Bytes: return static_cast<size_t>(width);
    }
    return 0;
}

size_t block_data_bytes(BlockFormat f, int width, int height) {
    // The plane count multiplies the rows in the planar layout alone; a byte-layout block may
    // carry 4 in its header and still has one set of rows.
    size_t rows = static_cast<size_t>(height) * (f.layout == BlockLayout::Planes ? static_cast<size_t>(f.planes) : 1);
    return block_row_bytes(f.layout, width) * rows;
}

bool clamp_block(const Surface& s, int& x1, int& y1, int& x2, int& y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // A rectangle wholly off one side ends up with crossed corners, which gives the false result:
    // x from -10 to -5 becomes 0 to -5.
    x1 = std::max(x1, 0), y1 = std::max(y1, 0);
    x2 = std::min(x2, s.screen_width - 1), y2 = std::min(y2, s.screen_height - 1);
    return x1 <= x2 && y1 <= y2;
}

void get_block(const Surface& s, BlockFormat f, int x1, int y1, int x2, int y2, uint8_t* out) {
    const int w = x2 - x1 + 1, h = y2 - y1 + 1;
    put_word(out, w);
    put_word(out + 2, h);
    put_word(out + 4, f.planes);
    uint8_t* data = out + kBlockHeaderBytes;
    const size_t row_bytes = block_row_bytes(f.layout, w);
    // Clears the padding bits too, so equal pictures give equal strings.
    std::memset(data, 0, block_data_bytes(f, w, h));
    switch (f.layout) {
        case BlockLayout::Bytes:
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) *data++ = static_cast<uint8_t>(read_screen(s, x1 + x, y1 + y));
            return;
        case BlockLayout::TwoBit:
            for (int y = 0; y < h; ++y, data += row_bytes)
                for (int bit = 0; bit <= 2 * w; ++bit) {
                    // Bits 2x and 2x + 1 both come from pixel x, high bit first. The final bit,
                    // 2W, is therefore the high bit of the pixel just right of the rectangle.
                    int value = read_screen(s, x1 + bit / 2, y1 + y);
                    if ((value >> (1 - (bit & 1))) & 1) set_bit(data, bit);
                }
            return;
        case BlockLayout::Planes:
            for (int plane = f.planes - 1; plane >= 0; --plane)
                for (int y = 0; y < h; ++y, data += row_bytes)
                    for (int x = 0; x <= w; ++x)
                        if ((read_screen(s, x1 + x, y1 + y) >> plane) & 1) set_bit(data, x);
            return;
    }
}

int put_mode(int32_t m) {
    // Widening to 64 bits keeps m - 1 from overflowing at the smallest 32-bit value, and the added
    // 4 makes a negative remainder positive: 5 gives 1, 0 gives 4, -1 gives 3.
    int reduced = static_cast<int>(((static_cast<int64_t>(m) - 1) % 4 + 4) % 4);
    return reduced + 1;
}

void put_block(Surface& s, BlockLayout layout, int x, int y, const uint8_t* block, size_t bytes, int mode) {
    if (bytes < kBlockHeaderBytes) return;
    const int w = word_at(block), h = word_at(block + 2), planes = word_at(block + 4);
    BlockFormat f{layout, planes};
    if (layout == BlockLayout::Planes && (planes < 1 || planes > 8)) return;
    // The length must match exactly; this is what keeps the indexing below inside the string,
    // whatever width and height the header claims.
    if (bytes != kBlockHeaderBytes + block_data_bytes(f, w, h)) return;
    const uint8_t* data = block + kBlockHeaderBytes;
    const size_t row_bytes = block_row_bytes(layout, w);
    // Stored columns: W + 1 in the packed layouts, W bytes in the byte layout.
    const int columns = layout == BlockLayout::Bytes ? w : w + 1;
    const int first_x = std::max(x, s.clip_x1), last_x = std::min(x + columns - 1, s.clip_x2);
    const int first_y = std::max(y, s.clip_y1), last_y = std::min(y + h - 1, s.clip_y2);
    if (first_x > last_x || first_y > last_y) return;
    for (int sy = first_y; sy <= last_y; ++sy) {
        const int row = sy - y;
        for (int sx = first_x; sx <= last_x; ++sx) {
            const int column = sx - x;
            int value = 0, mask = 0;
            switch (layout) {
                case BlockLayout::Bytes:
                    value = data[static_cast<size_t>(row) * row_bytes + static_cast<size_t>(column)];
                    mask = 0xFF;
                    break;
                case BlockLayout::TwoBit: {
                    const uint8_t* r = data + static_cast<size_t>(row) * row_bytes;
                    value = (bit_at(r, 2 * column) << 1) | (column < w ? bit_at(r, 2 * column + 1) : 0);
                    mask = column < w ? 3 : 2;  // the last stored pixel keeps only its high bit
                    break;
                }
                case BlockLayout::Planes:
                    for (int plane = 0; plane < planes; ++plane) {
                        // Planes are stored highest first, so with 4 planes and 10 rows, plane 0
                        // starts at row 30 of the data.
                        const uint8_t* r = data + (static_cast<size_t>(planes - 1 - plane) * static_cast<size_t>(h) +
                                                   static_cast<size_t>(row)) *
                                                      row_bytes;
                        value |= bit_at(r, column) << plane;
                    }
                    mask = (1 << planes) - 1;
                    break;
            }
            const int old_value = s.read(s.context, sx, sy);
            // Bits outside the mask keep their screen value. Replacing an old 3 with 0 in the last
            // two-bit column (mask 2) leaves 1.
            const int result = (old_value & ~mask) | (combine(mode, old_value, value) & mask);
            if (result != old_value) s.write(s.context, sx, sy, result);
        }
    }
}

}  // namespace lyn::runtime::graphics
