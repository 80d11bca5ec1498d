// Text-mode windows, frames and blocks over the screen driver's cells.
#include "runtime/io/text_blocks.h"

#include <algorithm>
#include <cstdlib>

#include "machine/address_space.h"
#include "runtime/io/text_screen.h"

namespace lyn::runtime::io {

namespace {

// Works on rectangles of character and attribute cells, either through TextScreen or, for
// write_page_text, directly in memory. Corners arrive 1-based and inclusive, are put in order, and
// become 0-based cell positions just before use. Because put_cell checks no bounds, the drawing
// and copying functions clip to the screen themselves. Blocks travel through a byte buffer whose
// size comes from text_block_size, which get_text_block uses to fill it; put_text_block checks the
// header before drawing.
constexpr uint16_t kBlank = 0x0720;
constexpr int kPageColumns = 80, kPageRows = 25;

struct FrameStyle {
    uint8_t top_left, top_right, bottom_left, bottom_right, vertical, horizontal;
};
// clang-format off
constexpr FrameStyle kFrameStyles[] = {
    // TL    TR    BL    BR    vert  horiz
    {  ' ',  ' ',  ' ',  ' ',  ' ',  ' ' },   // style 0: erases
    { 0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4 },   // style 1: single lines
    { 0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD },   // every other style: double lines
};
// clang-format on

const FrameStyle& frame_style(int style) { return kFrameStyles[style == 0 ? 0 : style == 1 ? 1 : 2]; }

// Words are handled byte by byte, low byte first, so the buffer needs no alignment and its layout
// does not depend on the host.
uint16_t read_word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void write_word(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

void reset_text_window(TextScreen& screen) { screen.set_window(0, 0, screen.columns(), screen.rows()); }

void clip_text_window(TextScreen& screen, int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // From 1-based inclusive to 0-based with an exclusive end: columns 10 to 20 become left 9 and
    // right 20, eleven columns.
    int left = std::max(x1 - 1, 0), top = std::max(y1 - 1, 0);
    int right = std::clamp(x2, 0, screen.columns()), bottom = std::clamp(y2, 0, screen.rows());
    // Also catches a window wholly off the screen: x1 = 90 and x2 = 95 on 80 columns give 80 - 89
    // = -9. Width and height fall back independently.
    if (right - left < 2) {
        left = 0;
        right = screen.columns();
    }
    if (bottom - top < 2) {
        top = 0;
        bottom = screen.rows();
    }
    screen.set_window(left, top, right, bottom);
}

void draw_text_frame(TextScreen& screen, int style, int x1, int y1, int x2, int y2, bool fill) {
    // put_cell ignores the window, but set_row and set_column at the end are relative to it; with
    // the whole screen as window they take screen coordinates.
    reset_text_window(screen);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Equal corners still give both ends: the right one lands beside the left.
    x2 = std::max(x2, x1 + 1);
    y2 = std::max(y2, y1 + 1);
    const FrameStyle& f = frame_style(style);
    const uint8_t attr = screen.attribute();
    // Only the loop limits are clipped. The edge tests below use the true corners, so an edge
    // outside the screen is left out and not drawn along the border.
    const int first_col = std::max(x1, 1), last_col = std::min(x2, screen.columns());
    const int first_row = std::max(y1, 1), last_row = std::min(y2, screen.rows());
    for (int row = first_row; row <= last_row; ++row) {
        const bool top = row == y1, bottom = row == y2;
        for (int col = first_col; col <= last_col; ++col) {
            const bool left = col == x1, right = col == x2;
            uint8_t ch;
            if (top || bottom) {
                ch = left    ? (top ? f.top_left : f.bottom_left)
                     : right ? (top ? f.top_right : f.bottom_right)
                             : f.horizontal;
            } else if (left || right) {
                ch = f.vertical;
            } else if (fill) {
                ch = ' ';
            } else {
                // Without fill, the cells inside keep their contents.
                continue;
            }
            screen.put_cell(col - 1, row - 1, ch, attr);
        }
    }
    screen.set_row(y2);
    // The setters clamp, so a frame reaching the last column leaves the position on that column.
    screen.set_column(x2 + 1);
}

TextBlockSize text_block_size(int x1, int y1, int x2, int y2) {
    TextBlockSize s;
    // Both corners belong to the rectangle: 1 to 80 is 80 columns, and a full 80 x 25 block takes
    // 6 + 4000 bytes.
    const long w = std::labs(long{x2} - x1) + 1, h = std::labs(long{y2} - y1) + 1;
    // The header stores each dimension in 16 bits, hence the cap.
    s.columns = static_cast<uint16_t>(std::min(w, 0xFFFFL));
    s.rows = static_cast<uint16_t>(std::min(h, 0xFFFFL));
    return s;
}

void get_text_block(const TextScreen& screen, int x1, int y1, int x2, int y2, uint8_t* out) {
    const TextBlockSize size = text_block_size(x1, y1, x2, y2);
    const int left = std::max(std::min(x1, x2) - 1, 0), top = std::max(std::min(y1, y2) - 1, 0);
    write_word(out, size.columns);
    write_word(out + 2, size.rows);
    write_word(out + 4, kTextBlockMarker);
    uint8_t* cell = out + kTextBlockHeader;
    for (int r = 0; r < size.rows; ++r) {
        for (int c = 0; c < size.columns; ++c, cell += 2) {
            const int col = left + c, row = top + r;
            write_word(cell, col < screen.columns() && row < screen.rows() ? screen.cell(col, row) : kBlank);
        }
    }
}

void put_text_block(TextScreen& screen, int x, int y, const uint8_t* block, size_t length) {
    // The length is tested first, since a shorter string has no marker to read.
    if (length < kTextBlockHeader || read_word(block + 4) != kTextBlockMarker) return;
    const TextBlockSize size{read_word(block), read_word(block + 2)};
    // The whole block must be present before the first cell is drawn, so a truncated one leaves
    // the screen untouched.
    if (length < size.bytes()) return;
    const int left = std::max(x - 1, 0), top = std::max(y - 1, 0);
    const int columns = std::min<int>(size.columns, std::max(screen.columns() - left, 0));
    const int rows = std::min<int>(size.rows, std::max(screen.rows() - top, 0));
    for (int r = 0; r < rows; ++r) {
        // Rows are stepped by the stored width, not the clipped one. A block 10 wide put at column
        // 75 of 80 draws 6 columns, yet its next row starts 20 bytes on.
        const uint8_t* cell = block + kTextBlockHeader + 2u * size.columns * static_cast<unsigned>(r);
        for (int c = 0; c < columns; ++c, cell += 2) screen.put_cell(left + c, top + r, cell[0], cell[1]);
    }
}

void write_page_text(machine::AddressSpace& memory, uint32_t base, int x, int y, uint8_t attribute,
                     const uint8_t* chars, size_t count) {
    // The start must lie on the page; text running past column 80 is then cut by `room`, so it
    // never reaches the next row.
    if (x < 1 || x > kPageColumns || y < 1 || y > kPageRows) return;
    const size_t room = static_cast<size_t>(kPageColumns - x + 1);
    // Two bytes per cell: column 3 of row 2 is (80 + 2) * 2 = 164 bytes past base.
    uint32_t at = base + static_cast<uint32_t>(((y - 1) * kPageColumns + (x - 1)) * 2);
    for (size_t k = 0; k < std::min(count, room); ++k, at += 2)
        memory.write16(at, static_cast<uint16_t>(chars[k] | attribute << 8));
}

}  // namespace lyn::runtime::io
