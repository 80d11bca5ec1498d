// The driver classes: pixel addressing, write modes, lines, spans, scrolling,
// saved rectangles and the 15-entry tables copied into the state per mode.
#include <algorithm>
#include <cstdlib>

#include "machine/machine.h"
#include "runtime/graphics/graphics_internal.h"

namespace lyn::runtime::graphics {

namespace {

// clang-format off
constexpr uint8_t kBitMask[8]     = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
// Pixel 0 of a CGA byte is in the top two bits, so x = 5 lands in byte 1 with mask 0x30.
constexpr uint8_t kTwoBitMask[4]  = {0xC0, 0x30, 0x0C, 0x03};
// The two-bit colour repeated in all four pixel places of a byte, so that a mask alone picks the
// pixel: colour 2 is 0xAA, and masked with 0x30 it leaves 0x20.
constexpr uint8_t kCgaPattern[4]  = {0x00, 0x55, 0xAA, 0xFF};
constexpr uint32_t kHerculesBank[4] = {0x0000, 0x2000, 0x4000, 0x6000};
// clang-format on

constexpr uint32_t kCgaBase = 0xB8000, kHerculesBase = 0xB0000, kGraphicsBase = 0xA0000;

machine::AddressSpace& mem(GraphicsState& g) { return g.machine.memory(); }

// ---- byte combining by the write mode ----

uint8_t combine_bits(uint8_t b, uint8_t m, uint8_t c, int mode) {
    // Bits outside m come back unchanged in all four modes. In the three modes other than replace
    // a 0-bit of c also leaves the screen bit alone, so colour 0 draws nothing there.
    switch (mode) {
        case kTransparent: return static_cast<uint8_t>(b | (m & c));
        case kExclusiveOr: return static_cast<uint8_t>(b ^ (m & c));
        case kReverseTransparent: return static_cast<uint8_t>(b & ~(m & c));
        default: return static_cast<uint8_t>((b & ~m) | (m & c));
    }
}

uint8_t combine_byte(uint8_t b, uint8_t c, int mode) {
    switch (mode) {
        case kTransparent: return static_cast<uint8_t>(b | c);
        case kExclusiveOr: return static_cast<uint8_t>(b ^ c);
        case kReverseTransparent: return static_cast<uint8_t>(b & c);
        default: return c;
    }
}

// Only bit 0 of the colour counts on a two-colour screen: colour 3 lights a pixel, colour 2 clears
// it in replace mode.
uint8_t one_bit_colour(int colour) { return (colour & 1) ? 0xFF : 0x00; }

// ---- addresses ----

uint32_t cga_row(int y) { return kCgaBase + ((y & 1) ? 0x2000u : 0u) + static_cast<uint32_t>(y >> 1) * 80u; }
// Rows are spread over four banks of 8 KB, with y mod 4 choosing the bank and y / 4 the 90-byte
// row in it. Row 5 is bank 1, row 1: 0xB0000 + 0x2000 + 90 = 0xB205A.
uint32_t hercules_row(int y) { return kHerculesBase + kHerculesBank[y & 3] + static_cast<uint32_t>(y >> 2) * 90u; }
uint32_t linear_row(const GraphicsState& g, int y) {
    // The segment is a real-mode paragraph, hence the factor of 16. With segment 0xA000 and 80
    // bytes per row, row 2 starts at 0xA00A0.
    return uint32_t{g.segment} * 16 + static_cast<uint32_t>(y) * static_cast<uint32_t>(g.bytes_per_row);
}

// Row address of the 1-bit classes.
uint32_t one_bit_row(const GraphicsState& g, int y) {
    // The one-bit routines serve three driver classes and differ only in this address, so
    // g.driver_class has to agree with the driver table in use.
    switch (g.driver_class) {
        case DriverClass::Cga2: return cga_row(y);
        case DriverClass::Hercules: return hercules_row(y);
        default: return linear_row(g, y);
    }
}

// ---- the planar class through the Graphics Controller ----

void gc_out(GraphicsState& g, uint8_t index, uint8_t value) {
    g.machine.ports().out(0x3CE, index);
    g.machine.ports().out(0x3CF, value);
}

// Writes colour into the masked bits of a planar byte with the write function.
void planar_write(GraphicsState& g, uint32_t address, uint8_t mask, int colour) {
    // Callers split a byte into colour and second-colour masks, and one of the two is often empty.
    // Leaving here saves eight register writes and two memory accesses.
    if (!mask) return;
    gc_out(g, 3, g.gc_function);
    // Write mode 2: the low four bits of the byte written are a colour, spread over the four
    // planes. The bit mask then limits the change to the chosen pixels, and the others are
    // refilled from the latches.
    gc_out(g, 5, 0x02);
    gc_out(g, 8, mask);
    // The read has to come just before the write. Without it the latches hold some other byte,
    // which would be copied into the pixels outside the mask and used as the operand of OR, XOR
    // and AND.
    mem(g).read8(address);  // loads the latches
    mem(g).write8(address, static_cast<uint8_t>(colour));
    // Back to write mode 0, plain replace and a full bit mask, the state in which ordinary byte
    // writes, such as the clearing in scroll_up, store what they are given.
    gc_out(g, 5, 0x00);
    gc_out(g, 3, 0x00);
    gc_out(g, 8, 0xFF);
}

// ==== entry 1: set pixel ====

void set_pixel_planar(GraphicsState& g, int x, int y, int colour) {
    // The set-pixel entries do no clipping of their own. draw_line and the spans clip beforehand,
    // and other callers have to keep x and y on the screen.
    planar_write(g, linear_row(g, y) + static_cast<uint32_t>(x >> 3), kBitMask[x & 7], colour);
}
void set_pixel_cga4(GraphicsState& g, int x, int y, int colour) {
    uint32_t a = cga_row(y) + static_cast<uint32_t>(x >> 2);
    mem(g).write8(a, combine_bits(mem(g).read8(a), kTwoBitMask[x & 3], kCgaPattern[colour & 3], g.write_mode));
}
void set_pixel_one_bit(GraphicsState& g, int x, int y, int colour) {
    uint32_t a = one_bit_row(g, y) + static_cast<uint32_t>(x >> 3);
    mem(g).write8(a, combine_bits(mem(g).read8(a), kBitMask[x & 7], one_bit_colour(colour), g.write_mode));
}
void set_pixel_256(GraphicsState& g, int x, int y, int colour) {
    uint32_t a = kGraphicsBase + static_cast<uint32_t>(y) * 320u + static_cast<uint32_t>(x);
    mem(g).write8(a, combine_byte(mem(g).read8(a), static_cast<uint8_t>(colour), g.write_mode));
}

// ==== entry 2: get pixel ====

int get_pixel_planar(GraphicsState& g, int x, int y) {
    uint32_t a = linear_row(g, y) + static_cast<uint32_t>(x >> 3);
    int pixel = 0;
    // The processor reads one plane at a time. Starting with plane 3 and shifting left puts plane
    // 3 in bit 3 of the colour and plane 0 in bit 0.
    for (int plane = 3; plane >= 0; --plane) {
        gc_out(g, 4, static_cast<uint8_t>(plane));
        pixel = (pixel << 1) | ((mem(g).read8(a) & kBitMask[x & 7]) ? 1 : 0);
    }
    gc_out(g, 4, 0);
    return pixel;
}
int get_pixel_cga4(GraphicsState& g, int x, int y) {
    // Brings the pixel's two bits down to bits 1-0: for x = 5 the shift is 6 - 2 = 4, which takes
    // bits 5-4 of byte 1.
    return (mem(g).read8(cga_row(y) + static_cast<uint32_t>(x >> 2)) >> (6 - 2 * (x & 3))) & 3;
}
int get_pixel_one_bit(GraphicsState& g, int x, int y) {
    return (mem(g).read8(one_bit_row(g, y) + static_cast<uint32_t>(x >> 3)) & kBitMask[x & 7]) ? 1 : 0;
}
int get_pixel_256(GraphicsState& g, int x, int y) {
    return mem(g).read8(kGraphicsBase + static_cast<uint32_t>(y) * 320u + static_cast<uint32_t>(x));
}

// ==== entry 3: thin line ====

bool uses_second_colour(DriverClass c) { return c == DriverClass::Planar || c == DriverClass::Vga256; }

// Cohen-Sutherland against the clipping rectangle x 8; false when nothing is left.
// second_moved tells whether the far end was cut.
bool clip_line(const GraphicsState& g, int& x1, int& y1, int& x2, int& y2, bool& second_moved) {
    // Working in eighths of a pixel keeps three fraction bits of each cut point, so the final
    // rounding is to the nearest pixel rather than down.
    const Rect& c = g.clip8;
    auto code = [&c](int x, int y) {
        return (x < c.x1 ? 1 : 0) | (y < c.y1 ? 2 : 0) | (x > c.x2 ? 4 : 0) | (y > c.y2 ? 8 : 0);
    };
    x1 *= 8, y1 *= 8, x2 *= 8, y2 *= 8;
    bool swapped = false;
    second_moved = false;
    for (int c1 = code(x1, y1), c2 = code(x2, y2);; c1 = code(x1, y1), c2 = code(x2, y2)) {
        if (!(c1 | c2)) break;
        // Both ends lie beyond the same edge, so no part of the line can cross the rectangle.
        if (c1 & c2) return false;
        // Puts an outside end first, so the cuts below only have to deal with x1, y1. swapped
        // remembers that this is now the line's far end.
        if (!c1) {
            std::swap(x1, x2);
            std::swap(y1, y2);
            std::swap(c1, c2);
            swapped = !swapped;
        }
        if (swapped) second_moved = true;
        const int64_t dx = x2 - x1, dy = y2 - y1;
        if (c1 & 1) {
            // The divisor cannot be zero: the other end is not beyond this edge, or the test above
            // would have returned, so the two x values differ. From (-4, 0) to (4, 4) with a left
            // edge of 0, in eighths: y1 = 0 + 32 * 32 / 64 = 16, which is pixel (0, 2).
            y1 += static_cast<int>(dy * (c.x1 - x1) / dx);
            x1 = c.x1;
        } else if (c1 & 2) {
            x1 += static_cast<int>(dx * (c.y1 - y1) / dy);
            y1 = c.y1;
        } else if (c1 & 4) {
            y1 += static_cast<int>(dy * (c.x2 - x1) / dx);
            x1 = c.x2;
        } else {
            x1 += static_cast<int>(dx * (c.y2 - y1) / dy);
            y1 = c.y2;
        }
    }
    // The original direction matters to the caller: the line pattern starts at the first end, and
    // the stepping rule and the skipped final pixel depend on which end is which.
    if (swapped) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // Back to pixels, halves rounded up.
    auto unscale = [](int v) { return (v >> 3) + ((v >> 2) & 1); };
    x1 = unscale(x1), y1 = unscale(y1), x2 = unscale(x2), y2 = unscale(y2);
    return true;
}

void draw_line(GraphicsState& g, int x1, int y1, int x2, int y2) {
    // A local copy, because clipping may cancel the skip for this one line while the state keeps
    // its setting for the next.
    bool skip_last = g.skip_last_pixel;
    const Rect& c = g.clip;
    // A line wholly inside goes straight to the stepping loop. Ends on the border take the
    // clipping path too, which leaves them where they are.
    auto strictly_inside = [&c](int x, int y) { return x > c.x1 && x < c.x2 && y > c.y1 && y < c.y2; };
    if (!strictly_inside(x1, y1) || !strictly_inside(x2, y2)) {
        // Far outside the 16-bit drawing range nothing is drawn.
        auto wild = [](int v) { return v < -3840 || v > 4095; };
        if (wild(x1) || wild(y1) || wild(x2) || wild(y2)) return;
        bool second_moved = false;
        if (!clip_line(g, x1, y1, x2, y2, second_moved)) return;
        // The new end is a cut on the border and not the corner a following segment would draw, so
        // its pixel has to be drawn here.
        if (second_moved) skip_last = false;
    }
    uint16_t pattern = g.line_pattern;
    const bool second = uses_second_colour(g.driver_class);
    auto pixel = [&](int x, int y) {
        const bool on = pattern & 0x8000;
        // The pattern is rotated before the clip test, so a pixel left out still uses up its bit
        // and the dashes after it keep their places. After a cut at the near end the pattern
        // starts afresh at the cut.
        pattern = static_cast<uint16_t>((pattern << 1) | (pattern >> 15));
        if (!c.contains(x, y)) return;
        if (on)
            g.driver.set_pixel(g, x, y, g.colour);
        else if (second)
            g.driver.set_pixel(g, x, y, g.second_colour);
    };
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
    const bool x_major = dx >= dy;
    const int d = x_major ? dx : dy, minor = x_major ? dy : dx;
    // Lines going left whose y difference is larger take the x step at zero.
    const bool step_at_zero = !x_major && sx < 0;
    // Starting half a step below zero centres the minor steps. From (0, 0) to (4, 2), d = 4 and
    // error runs -2, 0, 2: the pixels are (0,0), (1,0), (2,1), (3,1) and then (4,2).
    int error = -(d / 2);
    int x = x1, y = y1;
    for (int step = 0; step < d; ++step) {
        pixel(x, y);
        error += minor;
        const bool move = step_at_zero ? error >= 0 : error > 0;
        if (move) error -= d;
        if (x_major) {
            x += sx;
            if (move) y += sy;
        } else {
            y += sy;
            if (move) x += sx;
        }
    }
    // The loop draws d pixels and stops short of the far end. A line of one point has d = 0, so
    // this is its only pixel, and with skip_last it draws nothing.
    if (!skip_last) pixel(x, y);
}

// ==== entry 4: span with a pattern byte ====

void span_clip(const GraphicsState& g, int& x1, int& x2, int y, bool& empty) {
    if (x1 > x2) std::swap(x1, x2);
    x1 = std::max(x1, g.clip.x1);
    // The clipping rectangle includes its last column but a span's x2 is one past the end, hence
    // the + 1.
    x2 = std::min(x2, g.clip.x2 + 1);
    empty = x1 >= x2 || y < g.clip.y1 || y > g.clip.y2;
}

// Masks of the byte at bx covering [x1, x2).
uint8_t byte_mask(int bx, int x1, int x2) {
    // For x1 = 3 and x2 = 10, byte 0 covers pixels 3 to 7 and gives 0x1F, and byte 1 covers pixels
    // 8 and 9 and gives 0xC0. A span inside one byte is trimmed on both sides at once.
    int from = std::max(x1 - bx * 8, 0), to = std::min(x2 - bx * 8, 8);
    if (from >= to) return 0;
    return static_cast<uint8_t>((0xFF >> from) & (0xFF << (8 - to)));
}

void span_planar(GraphicsState& g, int x1, int x2, int y, uint8_t pattern) {
    bool empty;
    span_clip(g, x1, x2, y, empty);
    if (empty) return;
    uint32_t row = linear_row(g, y);
    for (int bx = x1 >> 3; bx <= (x2 - 1) >> 3; ++bx) {
        uint8_t m = byte_mask(bx, x1, x2);
        // The two masks never overlap, so a pixel is written once, in one colour or the other.
        // With exclusive or a second write to the same pixel would spoil the first.
        planar_write(g, row + static_cast<uint32_t>(bx), m & pattern, g.colour);
        planar_write(g, row + static_cast<uint32_t>(bx), m & static_cast<uint8_t>(~pattern), g.second_colour);
    }
}

void span_one_bit(GraphicsState& g, int x1, int x2, int y, uint8_t pattern) {
    bool empty;
    span_clip(g, x1, x2, y, empty);
    if (empty) return;
    uint32_t row = one_bit_row(g, y);
    // There is no second colour here: the pattern's 0-bits become 0 in c, which clears those
    // pixels in replace mode and leaves them as they are in the other modes.
    uint8_t c = one_bit_colour(g.colour) & pattern;
    for (int bx = x1 >> 3; bx <= (x2 - 1) >> 3; ++bx) {
        uint32_t a = row + static_cast<uint32_t>(bx);
        mem(g).write8(a, combine_bits(mem(g).read8(a), byte_mask(bx, x1, x2), c, g.write_mode));
    }
}

void span_cga4(GraphicsState& g, int x1, int x2, int y, uint8_t pattern) {
    bool empty;
    span_clip(g, x1, x2, y, empty);
    if (empty) return;
    // The pattern aligned to screen bytes, 1-bits the colour, 0-bits the second colour.
    for (int x = x1; x < x2; ++x) {
        bool on = pattern & kBitMask[x & 7];
        set_pixel_cga4(g, x, y, on ? g.colour : g.second_colour);
    }
}

void span_256(GraphicsState& g, int x1, int x2, int y, uint8_t pattern) {
    if (x1 > x2) std::swap(x1, x2);
    // Taken before clipping, because the pattern is anchored to the span's unclipped start.
    const int start = x1;
    bool empty;
    span_clip(g, x1, x2, y, empty);
    if (empty) return;
    // The pattern starts with bit 7 at the span's first pixel.
    int shift = (x1 - start) & 7;
    // Rotates the pattern past the pixels clipped off at the left. A span from -3 clipped to 0 has
    // shift 3, and 0xF0 becomes 0x87, whose bit 7 is the bit meant for the fourth pixel. The & 7
    // turns a shift of 8 into 0 when nothing was cut.
    uint8_t p = static_cast<uint8_t>((pattern << shift) | (pattern >> ((8 - shift) & 7)));
    for (int x = x1; x < x2; ++x) {
        set_pixel_256(g, x, y, (p & 0x80) ? g.colour : g.second_colour);
        p = static_cast<uint8_t>((p << 1) | (p >> 7));
    }
}

// ==== entry 6: scroll a rectangle up ====

void scroll_pixels(GraphicsState& g, const Rect& area, int lines) {
    if (area.width() <= 0 || area.height() <= 0 || lines <= 0) return;
    lines = std::min(lines, area.height());
    // set_pixel combines with the screen through write_mode, or gc_function in the planar class.
    // Both have to mean replace while pixels are moved, and both are put back afterwards.
    const uint8_t saved_mode = g.write_mode, saved_function = g.gc_function;
    g.write_mode = kReplace;
    g.gc_function = 0;
    // Goes from the top down, since each source row lies below its target and must be read before
    // it is overwritten.
    for (int y = area.y1; y + lines <= area.y2; ++y)
        for (int x = area.x1; x <= area.x2; ++x) g.driver.set_pixel(g, x, y, g.driver.get_pixel(g, x, y + lines));
    for (int y = area.y2 - lines + 1; y <= area.y2; ++y)
        for (int x = area.x1; x <= area.x2; ++x) g.driver.set_pixel(g, x, y, 0);
    g.write_mode = saved_mode;
    g.gc_function = saved_function;
}

// Whole bytes of memory per row where the area allows it; the planar class copies through the latches.
void scroll_up(GraphicsState& g, const Rect& area, int lines) {
    if (area.width() <= 0 || area.height() <= 0 || lines <= 0) return;
    const int per_byte = g.driver_class == DriverClass::Vga256 ? 1 : g.driver_class == DriverClass::Cga4 ? 4 : 8;
    // Both edges must fall on byte boundaries, or the byte copy would drag neighbouring pixels
    // along. At four pixels per byte, columns 4 to 11 are bytes 1 and 2, while 4 to 10 goes pixel
    // by pixel.
    if (area.x1 % per_byte || (area.x2 + 1) % per_byte) return scroll_pixels(g, area, lines);
    lines = std::min(lines, area.height());
    const uint32_t first = static_cast<uint32_t>(area.x1 / per_byte);
    const uint32_t bytes = static_cast<uint32_t>(area.width() / per_byte);
    auto row = [&](int y) -> uint32_t {
        switch (g.driver_class) {
            case DriverClass::Cga4:
            case DriverClass::Cga2: return cga_row(y);
            case DriverClass::Hercules: return hercules_row(y);
            case DriverClass::Vga256: return kGraphicsBase + static_cast<uint32_t>(y) * 320u;
            default: return linear_row(g, y);
        }
    };
    auto& m = mem(g);
    const bool planar = g.driver_class == DriverClass::Planar;
    // Write mode 1 stores the latches into the planes and ignores the byte written, so one read
    // and one write move all four planes. Each read must therefore be directly followed by its own
    // write.
    if (planar) gc_out(g, 5, 0x01);
    // With rows 0 to 9 and lines = 3, rows 3 to 9 move to 0 to 6 and the last loop clears 7 to 9.
    for (int y = area.y1; y + lines <= area.y2; ++y) {
        uint32_t to = row(y) + first, from = row(y + lines) + first;
        for (uint32_t k = 0; k < bytes; ++k) {
            uint8_t v = m.read8(from + k);
            m.write8(to + k, v);
        }
    }
    // Must come before the clearing: in write mode 1 the zeros would be ignored and the last
    // latched byte stored instead.
    if (planar) gc_out(g, 5, 0x00);
    for (int y = area.y2 - lines + 1; y <= area.y2; ++y) m.fill(row(y) + first, 0, bytes);
}

// ==== entry 7 is in graphics_text.cpp; entries 11 and 12: saved rectangles ====

int save_rect(GraphicsState& g, const Rect& r) {
    // Trimmed to the screen because get_pixel does not check its coordinates. A rectangle wholly
    // outside still takes a slot, with no pixels, and its handle can be restored like the others.
    Rect area{std::max(r.x1, g.screen.x1), std::max(r.y1, g.screen.y1), std::min(r.x2, g.screen.x2),
              std::min(r.y2, g.screen.y2)};
    size_t slot = 0;
    while (slot < g.saved.size() && g.saved[slot].used) ++slot;
    if (slot == g.saved.size()) g.saved.emplace_back();
    // The reference is taken only after the list may have grown, as growing can move its elements.
    GraphicsState::SavedRect& s = g.saved[slot];
    s.used = true;
    s.area = area;
    s.pixels.clear();
    if (area.width() > 0 && area.height() > 0) {
        s.pixels.reserve(static_cast<size_t>(area.width()) * static_cast<size_t>(area.height()));
        for (int y = area.y1; y <= area.y2; ++y)
            for (int x = area.x1; x <= area.x2; ++x)
                s.pixels.push_back(static_cast<uint8_t>(g.driver.get_pixel(g, x, y)));
    }
    return static_cast<int>(slot);
}

void restore_rect(GraphicsState& g, int handle) {
    // Ignores the -1 that no_save returns and a handle already restored. Restoring frees the slot,
    // so a handle works once, and a later save may give out the same number again.
    if (handle < 0 || static_cast<size_t>(handle) >= g.saved.size() || !g.saved[static_cast<size_t>(handle)].used)
        return;
    GraphicsState::SavedRect& s = g.saved[static_cast<size_t>(handle)];
    const uint8_t saved_mode = g.write_mode, saved_function = g.gc_function;
    // The saved values must land unchanged, whatever write mode the program has set.
    g.write_mode = kReplace;
    g.gc_function = 0;
    size_t k = 0;
    for (int y = s.area.y1; y <= s.area.y2 && k < s.pixels.size(); ++y)
        for (int x = s.area.x1; x <= s.area.x2 && k < s.pixels.size(); ++x) g.driver.set_pixel(g, x, y, s.pixels[k++]);
    g.write_mode = saved_mode;
    g.gc_function = saved_function;
    s.used = false;
    s.pixels = {};
}

// ==== entries 13 and 14 ====

void prepare_direct_planar(GraphicsState& g) {
    // Leaves the controller ready for direct writes: the caller still sets the bit mask and loads
    // the latches itself. planar_write resets these registers when it finishes, so using it
    // between prepare and restore ends the preparation.
    gc_out(g, 3, g.gc_function);
    gc_out(g, 5, 0x02);
}
void restore_direct_planar(GraphicsState& g) {
    gc_out(g, 5, 0x00);
    gc_out(g, 3, 0x00);
    gc_out(g, 8, 0xFF);
}

// ==== empty entries ====

void no_pixel(GraphicsState&, int, int, int) {}
int no_get(GraphicsState&, int, int) { return 0; }
void no_line(GraphicsState&, int, int, int, int) {}
void no_span(GraphicsState&, int, int, int, uint8_t) {}
void no_run(GraphicsState&, const TextRun&) {}
void no_scroll(GraphicsState&, const Rect&, int) {}
void no_position(GraphicsState&, int, int) {}
void no_put(GraphicsState&, int, int, const uint8_t*, size_t, int) {}
size_t no_get_block(GraphicsState&, const Rect&, uint8_t*) { return 0; }
size_t no_size(GraphicsState&, const Rect&) { return 0; }
// The text class has no pixels to save. restore_rect turns down negative handles, so this value
// does no harm if it is restored later in a graphics mode.
int no_save(GraphicsState&, const Rect&) { return -1; }
void no_restore(GraphicsState&, int) {}
void no_bracket(GraphicsState&) {}

// clang-format off
//                 0 init        1 set pixel        2 get pixel        3 line      4 span        5 text run       6 scroll    7 text position 8 put   9 get         10 size  11 save    12 restore    13 prepare            14 restore
constexpr Driver kText     = {init_text,     no_pixel,          no_get,            no_line,    no_span,      no_run,          no_scroll,  no_position,   no_put, no_get_block, no_size, no_save,   no_restore,   no_bracket,            no_bracket};
// The initialisers go by position, so their order has to follow the members of Driver.
constexpr Driver kCga4     = {init_cga,      set_pixel_cga4,    get_pixel_cga4,    draw_line,  span_cga4,    text_run_cga4,   scroll_up,  text_position, no_put, no_get_block, no_size, save_rect, restore_rect, no_bracket,            no_bracket};
constexpr Driver kCga2     = {init_cga,      set_pixel_one_bit, get_pixel_one_bit, draw_line,  span_one_bit, text_run_one_bit,scroll_up,  text_position, no_put, no_get_block, no_size, save_rect, restore_rect, no_bracket,            no_bracket};
constexpr Driver kLinear2  = {init_cga,      set_pixel_one_bit, get_pixel_one_bit, draw_line,  span_one_bit, text_run_one_bit,scroll_up,  text_position, no_put, no_get_block, no_size, save_rect, restore_rect, no_bracket,            no_bracket};
constexpr Driver kHercules = {init_hercules, set_pixel_one_bit, get_pixel_one_bit, draw_line,  span_one_bit, text_run_one_bit,scroll_up,  text_position, no_put, no_get_block, no_size, save_rect, restore_rect, no_bracket,            no_bracket};
constexpr Driver kPlanar   = {init_planar,   set_pixel_planar,  get_pixel_planar,  draw_line,  span_planar,  text_run_planar, scroll_up,  text_position, no_put, no_get_block, no_size, save_rect, restore_rect, prepare_direct_planar, restore_direct_planar};
// One byte is one pixel here and is written directly, without the Graphics Controller's write
// functions, so the prepare and restore entries are empty.
constexpr Driver kVga256   = {init_planar,   set_pixel_256,     get_pixel_256,     draw_line,  span_256,     text_run_256,    scroll_up,  text_position, no_put, no_get_block, no_size, save_rect, restore_rect, no_bracket,            no_bracket};
// clang-format on

}  // namespace

// ---- shared with the text runs ----

void write_one_bit_cell_row(GraphicsState& g, int x, int y, uint8_t pattern, uint8_t draw_mask) {
    // An even colour draws the cell inverted: in replace mode the pattern's 1-bits come out dark
    // and its 0-bits lit.
    uint8_t value = (g.colour & 1) ? pattern : static_cast<uint8_t>(~pattern);
    uint32_t row = one_bit_row(g, y);
    int shift = x & 7;
    uint32_t a = row + static_cast<uint32_t>(x >> 3);
    // A cell that starts inside a byte is written in two parts.
    uint8_t m1 = static_cast<uint8_t>(draw_mask >> shift), v1 = static_cast<uint8_t>(value >> shift);
    // At x = 13 the shift is 5: a full draw mask becomes 0x07 in byte 1 and 0xF8 in byte 2. An
    // empty part is skipped, so a byte with nothing to draw is not touched.
    if (m1) mem(g).write8(a, combine_bits(mem(g).read8(a), m1, v1, g.write_mode));
    if (shift) {
        uint8_t m2 = static_cast<uint8_t>(draw_mask << (8 - shift)), v2 = static_cast<uint8_t>(value << (8 - shift));
        if (m2) mem(g).write8(a + 1, combine_bits(mem(g).read8(a + 1), m2, v2, g.write_mode));
    }
}

void write_planar_cell_row(GraphicsState& g, int x, int y, uint8_t pattern, uint8_t draw_mask) {
    uint32_t a = linear_row(g, y) + static_cast<uint32_t>(x >> 3);
    int shift = x & 7;
    auto part = [&](uint32_t at, uint8_t mask, uint8_t bits) {
        // Pattern and mask are shifted alike, so the zeros shifted into the pattern fall outside
        // the mask and are not drawn in the second colour.
        planar_write(g, at, mask & bits, g.colour);
        planar_write(g, at, mask & static_cast<uint8_t>(~bits), g.second_colour);
    };
    part(a, static_cast<uint8_t>(draw_mask >> shift), static_cast<uint8_t>(pattern >> shift));
    if (shift)
        part(a + 1, static_cast<uint8_t>(draw_mask << (8 - shift)), static_cast<uint8_t>(pattern << (8 - shift)));
}

void write_pixel_cell_row(GraphicsState& g, int x, int y, uint8_t pattern, uint8_t draw_mask) {
    for (int k = 0; k < 8; ++k) {
        if (!(draw_mask & kBitMask[k])) continue;
        // Goes through the driver entry, so the class's own addressing and write mode apply.
        // Pixels outside draw_mask keep their contents.
        g.driver.set_pixel(g, x + k, y, (pattern & kBitMask[k]) ? g.colour : g.second_colour);
    }
}

DriverClass class_of_mode(int mode, uint8_t adapter) {
    if (mode == kHerculesGraphicsMode || mode == 127) return DriverClass::Hercules;
    switch (mode) {
        case 4:
        case 5: return DriverClass::Cga4;
        case 6: return DriverClass::Cga2;
        case 15:
        case 17: return DriverClass::Linear2;
        case 19: return DriverClass::Vga256;
        // Mode 7 is a text mode on an EGA or VGA, while with another adapter type it is handled as
        // Hercules graphics.
        case 7: return adapter == kEgaVga ? DriverClass::Text : DriverClass::Hercules;
        case 13:
        case 14:
        case 16:
        case 18: return DriverClass::Planar;
        // Numbers above 19 not caught earlier count as planar. What remains, 0 to 3, 8 to 12 and
        // negative numbers, is text.
        default: return mode > 19 ? DriverClass::Planar : DriverClass::Text;
    }
}

const Driver& class_driver(DriverClass c) {
    switch (c) {
        case DriverClass::Cga4: return kCga4;
        case DriverClass::Cga2: return kCga2;
        case DriverClass::Linear2: return kLinear2;
        case DriverClass::Hercules: return kHercules;
        case DriverClass::Planar: return kPlanar;
        case DriverClass::Vga256: return kVga256;
        case DriverClass::Text: break;
    }
    return kText;
}

// planar_write looks at gc_function and not at write_mode, so this has to run after write_mode
// changes or planar drawing goes on with the old function. Modes above 4 are clamped to 4, the AND
// function.
void select_gc_function(GraphicsState& g) {
    // clang-format off
    //                                  -    replace OR    XOR   AND
    static constexpr uint8_t kFunction[5] = {0x00, 0x00, 0x10, 0x18, 0x08};
    // clang-format on
    g.gc_function = kFunction[std::clamp<int>(g.write_mode, 0, 4)];
}

}  // namespace lyn::runtime::graphics
