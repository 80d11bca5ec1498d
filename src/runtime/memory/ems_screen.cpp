// Screen rectangles in the EMS stack: the text-mode block driver and the
// strips that keep each part of a rectangle within one page.
//
//   strip (expanded memory):  row bytes R (16) | 0 (16) | length L | L bytes of block
//   a strip holds the whole rows that fit in what is left of the page less 12
//   bytes; where not one row fits, R alone stands there and the strip starts
//   the next page. A block of height 0 ends the strips.
//   strip (file):  L | L bytes of block, rows up to 4,084 bytes; L = 0 ends them.
#include "runtime/memory/ems_screen.h"

#include <algorithm>
#include <vector>

#include "machine/bios_data_area.h"
#include "machine/machine.h"
#include "runtime/run_state.h"
#include "runtime/memory/ems_stack.h"

namespace lyn::runtime::memory {

namespace {

constexpr uint32_t kStripOverhead = 12;  // 4 + length word + block header
constexpr uint32_t kBlockHeader = 6;
constexpr uint32_t kFileStripBytes = 4084;
constexpr uint16_t kTextMarker = 0xFFFF;

const ScreenBlockDriver* g_graphics = nullptr;

// ---- text modes: blocks of character/attribute words ----

machine::AddressSpace& memory(Run& r) { return r.machine.memory(); }
// Bit 7 of the mode byte is masked off first, so a stored 0x83 still counts as mode 3.
bool text_mode(Run& r) {
    uint8_t mode = memory(r).read8(machine::bda::kVideoMode) & 0x7F;
    return mode <= 3 || mode == 7;
}
int text_width(Run& r) { return std::max<int>(1, memory(r).read16(machine::bda::kColumns)); }
// The byte holds the row count less one. A stored 0 would mean a single row and is taken as 25
// rows instead.
int text_height(Run& r) {
    int rows = memory(r).read8(machine::bda::kRowsMinus1) + 1;
    return rows < 2 ? 25 : rows;
}
// Rows lie text_width cells apart, two bytes to a cell. With 80 columns and page start 0, column
// 10 of row 2 is cell 170, so outside mode 7 its address is 0xB8000 + 340.
uint32_t text_cell(Run& r, int x, int y) {
    uint8_t mode = memory(r).read8(machine::bda::kVideoMode) & 0x7F;
    uint32_t base = (mode == 7 ? 0xB0000u : 0xB8000u) + memory(r).read16(machine::bda::kPageStart);
    return base + 2u * static_cast<uint32_t>(y * text_width(r) + x);
}
void text_origin(Run&, int& x, int& y) { x = y = 0; }
uint32_t text_row_bytes(Run&, int w) { return 2u * static_cast<uint32_t>(w); }

// Nothing is clipped here: the rectangle must already lie on the screen, and out must hold 6 + 2 *
// w * h bytes. Rows are read one by one because they are text_width cells apart on the screen but
// w cells apart in the block.
void text_get_block(Run& r, int x, int y, int w, int h, uint8_t* out) {
    store16(out, static_cast<uint16_t>(w));
    store16(out + 2, static_cast<uint16_t>(h));
    store16(out + 4, kTextMarker);
    uint8_t* p = out + kBlockHeader;
    for (int row = 0; row < h; ++row, p += 2 * w)
        memory(r).read_block(text_cell(r, x, y + row), p, 2u * static_cast<uint32_t>(w));
}

void text_put_block(Run& r, int x, int y, const uint8_t* block, uint32_t bytes) {
    // The third header word tells a text block from others; without the marker the block is
    // dropped and no error is raised.
    if (bytes < kBlockHeader || load16(block + 4) != kTextMarker) return;
    int w = load16(block), h = load16(block + 2);
    if (bytes < kBlockHeader + 2u * static_cast<uint32_t>(w * h)) return;
    int columns = text_width(r), rows = text_height(r);
    for (int row = 0; row < h; ++row) {
        int ty = y + row;
        if (ty < 0 || ty >= rows) continue;
        for (int col = 0; col < w; ++col) {
            int tx = x + col;
            if (tx < 0 || tx >= columns) continue;
            // The source index counts from the full width w, so skipped cells do not shift the
            // rest: with x = -2, screen column 0 gets cell 2 of the row.
            memory(r).write16(text_cell(r, tx, ty), load16(block + kBlockHeader + 2 * (row * w + col)));
        }
    }
}

constexpr ScreenBlockDriver kTextBlocks = {text_width,     text_height,    text_origin,
                                           text_row_bytes, text_get_block, text_put_block};

const ScreenBlockDriver& driver(Run& r) {
    if (text_mode(r)) return kTextBlocks;
    if (!g_graphics) raise_error(err::function_number_wrong);
    return *g_graphics;
}

// The mouse pointer stays out of what is read and is not overdrawn.
struct PointerHidden {
    // Function 2 of interrupt 33h hides the pointer and function 1 shows it. The mouse driver
    // counts these calls, so m_on is sampled once and kept: a hide is then always matched by one
    // show, also when an error unwinds the scope.
    explicit PointerHidden(Run& r) : m_run(r), m_on(r.machine.mouse().installed()) { call(2); }
    ~PointerHidden() { call(1); }
    void call(uint16_t function) {
        if (!m_on) return;
        machine::Registers regs;
        regs.ax = function;
        m_run.machine.interrupts().raise(0x33, regs);
    }
    Run& m_run;
    bool m_on;
};

// Rows of a strip that starts with `left` bytes of the page left; 0: the next page.
uint32_t rows_fitting(uint32_t left, uint32_t row_bytes) {
    // The comparison comes first because left - kStripOverhead would wrap for a small left. With
    // rows of 160 bytes, 171 bytes left give 0 rows, 172 give 1 and 1000 give 6.
    return left < kStripOverhead + row_bytes ? 0 : (left - kStripOverhead) / row_bytes;
}

}  // namespace

// The pointer is stored, not the table behind it, so the driver must outlive its use here.
void set_graphics_screen_blocks(const ScreenBlockDriver* d) { g_graphics = d; }

// The inclusive corners become an exclusive right and bottom edge before the cut. On 80 columns,
// x1 = 70 and x2 = 85 give left 70, right 80 and w = 10. A rectangle wholly off the screen comes
// back with w and h 0.
ScreenRectangle clip_screen_rectangle(Run& r, int x1, int y1, int x2, int y2) {
    const ScreenBlockDriver& d = driver(r);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    int left = std::max(x1, 0), top = std::max(y1, 0);
    int right = std::min(x2 + 1, d.width(r)), bottom = std::min(y2 + 1, d.height(r));
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

// A dry run of the paged branch of write_screen_strips; both must follow the same layout, or the
// record gets the wrong size. For 80 by 25 text cells at offset 32 a row is 160 bytes: one strip
// of 12 + 4000 bytes and an end strip of 12 make 4024.
uint32_t screen_record_size(Run& r, const ScreenRectangle& rect, uint32_t offset) {
    const ScreenBlockDriver& d = driver(r);
    uint32_t row = std::max<uint32_t>(1, d.row_bytes(r, rect.w));
    uint32_t at = offset, total = 0;
    int rows_left = rect.h;
    for (;;) {
        uint32_t left = EmsStack::kPageBytes - at;
        uint32_t fit = rows_fitting(left, row);
        if (fit == 0) {
            // The unused tail of the page counts as data, because a record runs on through its
            // pages without gaps.
            total += left;
            at = 0;
            continue;
        }
        uint32_t rows = rows_left == 0 ? 0 : std::min<uint32_t>(fit, static_cast<uint32_t>(rows_left));
        uint32_t bytes = kStripOverhead + rows * row;
        total += bytes;
        at += bytes;
        // The end strip has been added by now. It too had to pass the test for one full row, so it
        // can move to the next page although it holds no rows.
        if (rows_left == 0) return total;
        rows_left -= static_cast<int>(rows);
    }
}

void write_screen_strips(Run& r, RecordStream& out, const ScreenRectangle& rect) {
    const ScreenBlockDriver& d = driver(r);
    PointerHidden hidden(r);
    uint32_t row = std::max<uint32_t>(1, d.row_bytes(r, rect.w));
    uint32_t max_rows =
        out.paged() ? (EmsStack::kPageBytes - kStripOverhead) / row : std::max<uint32_t>(1, kFileStripBytes / row);
    // The height caps the buffer, so a small rectangle does not allocate a strip of a whole page.
    max_rows = std::min<uint32_t>(max_rows, static_cast<uint32_t>(std::max(rect.h, 1)));
    std::vector<uint8_t> strip(4 + 2 + kBlockHeader + max_rows * row);
    int y = rect.y, rows_left = rect.h;
    for (;;) {
        uint32_t rows = std::min<uint32_t>(max_rows, static_cast<uint32_t>(rows_left));
        if (out.paged()) {
            uint32_t fit = rows_fitting(out.left_in_page(), row);
            if (fit == 0) {
                uint8_t marker[2];
                store16(marker, static_cast<uint16_t>(row));
                // The row size alone lets the reader repeat the fit test and turn the page at the
                // same spot. With less than 2 bytes left there is no room for it, and the reader
                // turns the page without looking.
                if (out.left_in_page() >= 2) out.put(marker, 2);
                out.next_page();
                continue;
            }
            rows = std::min(rows, fit);
        }
        uint8_t* block = strip.data() + 6;
        if (rows > 0) {
            d.get_block(r, rect.x, y, rect.w, static_cast<int>(rows), block);
        } else {
            // The end strip's header is built here, so the driver is not asked for a block of
            // height 0.
            store16(block, static_cast<uint16_t>(rect.w));
            store16(block + 2, 0);
            store16(block + 4, 0);
        }
        uint32_t length = kBlockHeader + rows * row;
        store16(strip.data(), static_cast<uint16_t>(row));
        store16(strip.data() + 2, 0);
        store16(strip.data() + 4, static_cast<uint16_t>(length));
        if (out.paged()) {
            out.put(strip.data(), 6 + length);
        } else if (rows > 0) {
            // Files have no row size and no zero word, so output starts at the length word, 4
            // bytes into the buffer.
            out.put(strip.data() + 4, 2 + length);
        } else {
            uint8_t end[2] = {0, 0};
            out.put(end, 2);
        }
        if (rows == 0) return;
        y += static_cast<int>(rows);
        rows_left -= static_cast<int>(rows);
    }
}

void draw_screen_strips(Run& r, RecordStream& in, int x, int y) {
    const ScreenBlockDriver& d = driver(r);
    PointerHidden hidden(r);
    int ox = 0, oy = 0;
    d.origin(r, ox, oy);
    x += ox;
    y += oy;
    std::vector<uint8_t> block;
    uint8_t word[2];
    for (;;) {
        uint16_t length = 0;
        if (in.paged()) {
            if (in.left_in_page() < kStripOverhead) {
                in.next_page();
                continue;
            }
            uint8_t head[6];
            in.get(head, 2);
            uint16_t row = load16(head);
            // The 2 bytes of the row size are already read; adding them back gives the space the
            // writer measured at the start of the strip. A row size of 0 counts as 1, as it does
            // in the writer.
            if (rows_fitting(in.left_in_page() + 2, std::max<uint16_t>(row, 1)) == 0) {
                in.next_page();
                continue;
            }
            in.get(head + 2, 4);
            length = load16(head + 4);
        } else {
            in.get(word, 2);
            length = load16(word);
            if (length == 0) return;
        }
        if (length < kBlockHeader) return;
        block.resize(length);
        in.get(block.data(), length);
        uint16_t height = load16(block.data() + 2);
        // In expanded memory this is the regular end; a file normally ends at its zero length word
        // above.
        if (height == 0) return;
        d.put_block(r, x, y, block.data(), length);
        y += height;
    }
}

}  // namespace lyn::runtime::memory
