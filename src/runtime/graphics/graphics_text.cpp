// Graphics text: character rows under the text style, the text runs of the
// driver classes (entries 5 and 7), TEXT's clipping, and PRINT's cursor,
// wrapping and scrolling in graphics modes.
#include <algorithm>

#include "machine/machine.h"
#include "runtime/graphics/graphics_internal.h"
#include "runtime/io/text_screen.h"

namespace lyn::runtime::graphics {

namespace {

constexpr uint8_t kBell = 7, kBackspace = 8, kTab = 9, kLineFeed = 10, kReturn = 13;
// Sizes the row buffer in draw_run, which clamps the font height to it before reading.
constexpr int kMaxFontHeight = 32;

using CellWriter = void (*)(GraphicsState&, int x, int y, uint8_t pattern, uint8_t draw_mask);

void draw_run(GraphicsState& g, const TextRun& run, CellWriter writer) {
    const int h = std::clamp(g.font_height, 1, kMaxFontHeight);
    // Steps back to where bit 7 of the first character would lie, so every cell stays 8 pixels
    // apart: a run at x = 10 with 3 pixels skipped has its first cell at 7.
    const int cell_x0 = g.run_x - run.first_skip_px;
    const int top = g.run_y - run.skip_top;
    const int first_row = run.skip_top, end_row = h - run.skip_bottom;
    uint8_t rows[kMaxFontHeight];
    for (size_t i = 0; i < run.count; ++i) {
        uint8_t mask = 0xFF;
        // The cut ends are masked, not shifted. Skipping 3 pixels gives 1Fh, keeping 5 gives F8h,
        // and a single character cut on both sides gets 18h.
        if (i == 0) mask = static_cast<uint8_t>(mask >> run.first_skip_px);
        if (i + 1 == run.count) mask = static_cast<uint8_t>(mask & (0xFF << (8 - run.last_keep_px)));
        g.machine.memory().read_block(g.font.linear() + uint32_t{run.chars[i]} * static_cast<uint32_t>(h), rows,
                                      static_cast<uint32_t>(h));
        // Started afresh for each character at its first drawn row, so neighbouring characters
        // have the same light rows.
        uint8_t light = 0x55;
        for (int r = first_row; r < end_row; ++r)
            writer(g, cell_x0 + static_cast<int>(i) * 8, top + r, styled_row(g, rows[r], light), mask);
    }
}

}  // namespace

uint8_t styled_row(const GraphicsState& g, uint8_t row, uint8_t& light_mask) {
    uint8_t p = row;
    // Bold adds each pixel again one to the right: 18h becomes 1Ch. A pixel in bit 0 does not
    // spill into the next cell.
    if (g.text_style & 1) p = static_cast<uint8_t>(p | (p >> 1));
    if ((g.text_style & 4) && g.driver_class != DriverClass::Vga256) {
        p &= light_mask;
        // Rotating by one turns 55h into AAh and back, which makes a checkerboard. The caller must
        // pass the same variable for successive rows.
        light_mask = static_cast<uint8_t>((light_mask << 1) | (light_mask >> 7));
    }
    return p;
}

// ==== entries 7 and 5 ====

void text_position(GraphicsState& g, int x, int top_y) {
    g.run_x = x;
    g.run_y = top_y;
}

// The class runs differ only in the cell writer; masks, style and placing are draw_run's.
void text_run_planar(GraphicsState& g, const TextRun& run) { draw_run(g, run, write_planar_cell_row); }
void text_run_one_bit(GraphicsState& g, const TextRun& run) { draw_run(g, run, write_one_bit_cell_row); }
void text_run_cga4(GraphicsState& g, const TextRun& run) { draw_run(g, run, write_pixel_cell_row); }
void text_run_256(GraphicsState& g, const TextRun& run) { draw_run(g, run, write_pixel_cell_row); }

// ==== TEXT ====

void draw_text(GraphicsState& g, int x, int y, const uint8_t* chars, size_t count) {
    if (g.text_mode || count == 0) return;
    x += g.origin_x;
    y += g.origin_y;
    const int h = g.font_height;
    const long n = static_cast<long>(count);
    const Rect& c = g.clip;
    // Here y is the bottom row of the cell and x + 8n lies one past the last pixel, hence the <=
    // on the left side.
    if (x > c.x2 || x + 8 * n <= c.x1 || y + 1 - h > c.y2 || y < c.y1) return;
    long first = 0, last = n;  // characters [first, last)
    TextRun run;
    const long left_cut = c.x1 - x;
    if (left_cut > 0) {
        // Whole characters are dropped and the rest is skipped in the first one left. With x = -10
        // and the clip at 0, first is 1 and 2 pixels are skipped, so drawing starts at -10 + 8 + 2
        // = 0.
        first = left_cut / 8;
        run.first_skip_px = static_cast<int>(left_cut % 8);
    }
    const long right_cut = x + 8 * n - c.x2 - 1;
    if (right_cut > 0) {
        // Six characters at x = 602 end 10 pixels past a clip edge of 639: one is dropped and the
        // new last one keeps 6 pixels.
        last = n - right_cut / 8;
        run.last_keep_px = 8 - static_cast<int>(right_cut % 8);
        if (right_cut % 8 == 0) run.last_keep_px = 8;
    }
    if (last <= first) return;
    const int top = y + 1 - h;
    run.skip_top = std::max(0, c.y1 - top);
    run.skip_bottom = std::max(0, y - c.y2);
    run.chars = chars + first;
    run.count = static_cast<size_t>(last - first);
    g.driver.prepare_direct(g);
    // Entry 7 must come before entry 5, which reads its place from run_x and run_y; both stand
    // inside the bracket of entries 13 and 14.
    g.driver.text_position(g, x + static_cast<int>(first) * 8 + run.first_skip_px, top + run.skip_top);
    g.driver.text_run(g, run);
    g.driver.restore_direct(g);
}

// ==== PRINT in graphics modes ====

namespace {

// Draws a run at the text cursor, clipped to the text window, without moving the cursor.
void print_run(GraphicsState& g, const uint8_t* chars, size_t count) {
    if (!count) return;
    const Rect saved_clip = g.clip;
    const int saved_x = g.origin_x, saved_y = g.origin_y;
    // The window replaces the program's clip for this run, and the origin is zeroed because
    // draw_text would add it to window coordinates. All three are put back afterwards.
    g.clip = {std::max(g.text_window.x1, g.screen.x1), std::max(g.text_window.y1, g.screen.y1),
              std::min(g.text_window.x2, g.screen.x2), std::min(g.text_window.y2, g.screen.y2)};
    g.origin_x = g.origin_y = 0;
    draw_text(g, g.text_window.x1 + g.text_x, g.text_window.y1 + g.text_y, chars, count);
    g.clip = saved_clip;
    g.origin_x = saved_x;
    g.origin_y = saved_y;
}

void next_line(GraphicsState& g, bool scroll) {
    const int h = g.font_height;
    // In a window 200 high with an 8-row font, 191 moves to 199, the last row; from 199 the next
    // line no longer fits.
    if (g.text_y + h <= g.text_window.height() - 1) {
        g.text_y += h;
        return;
    }
    if (!scroll) {
        // Without scrolling the cursor goes on below the window, where print_run's clip hides the
        // text.
        g.text_y += h;
        return;
    }
    // The picture moves up and text_y stays, so the cursor is already on the cleared line.
    g.driver.scroll_up(g, g.text_window, h);
    ++g.scroll_count;
}

void bell(GraphicsState& g) {
    machine::Registers regs;
    regs.ax = 0x0E00 | kBell;
    g.machine.interrupts().raise(0x10, regs);
}

}  // namespace

void write_graphics_text(GraphicsState& g, const uint8_t* chars, size_t count, uint8_t threshold, uint16_t& column,
                         bool wrap, bool scroll, io::EchoSink* echo) {
    // text_x is the pixel position in the window and column the caller's character count. They
    // move separately: wrapping resets text_x alone, and a bell advances column alone.
    const int width = g.text_window.width();
    size_t k = 0;
    while (k < count) {
        const uint8_t ch = chars[k];
        if (ch < threshold) {
            switch (ch) {
                case kReturn:
                    g.text_x = 0;
                    column = 0;
                    break;
                case kLineFeed:
                    next_line(g, scroll);
                    if (echo) echo->put('\n');
                    break;
                case kBackspace:
                    g.text_x = std::max(0, g.text_x - 8);
                    if (column) --column;
                    break;
                case kBell:
                    bell(g);
                    ++column;
                    break;
                case kTab: {
                    static constexpr uint8_t kSpace = ' ';
                    // Spaces go through this same function, so they wrap, scroll and echo like
                    // text. At least one is written: column 5 takes 3, column 8 takes 8.
                    do write_graphics_text(g, &kSpace, 1, threshold, column, wrap, scroll, echo);
                    while (column % 8 != 0);
                    break;
                }
                default: ++column; break;
            }
            ++k;
            continue;
        }
        // A run of printable characters up to the window's right edge.
        if (wrap && g.text_x + 8 > width && g.text_x > 0) {
            g.text_x = 0;
            next_line(g, scroll);
        }
        size_t end = k;
        while (end < count && chars[end] >= threshold) ++end;
        if (wrap) {
            // At least one character is taken, so the loop advances even in a window narrower than
            // 8 pixels. At 304 of 320 there is room for 2; the remainder waits for the next pass.
            const long room = std::max<long>((width - g.text_x) / 8, 1);
            end = std::min(end, k + static_cast<size_t>(room));
        }
        print_run(g, chars + k, end - k);
        for (size_t i = k; i < end; ++i) {
            if (echo) echo->put(chars[i]);
            ++column;
        }
        g.text_x += static_cast<int>(end - k) * 8;
        // A full line wraps at once, not when the next character arrives: 40 characters in a
        // 320-pixel window leave the cursor on the following line.
        if (wrap && g.text_x + 8 > width) {
            g.text_x = 0;
            next_line(g, scroll);
        }
        k = end;
    }
}

}  // namespace lyn::runtime::graphics
