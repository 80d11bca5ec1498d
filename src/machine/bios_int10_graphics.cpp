// The BIOS video services in graphics modes: pixels (0Ch, 0Dh), characters
// drawn from the font, and scrolling of character rows.
#include <algorithm>

#include "machine/bios.h"
#include "machine/machine.h"

namespace lyn::machine {

namespace {

constexpr uint32_t kCgaBase = 0xB8000;

// Even rows fill one bank and odd rows another 0x2000 bytes higher, with 80 bytes to a row in
// each. Row 5 starts at B8000h + 2000h + 2 * 80 = BA0A0h.
uint32_t cga_row(int y) { return kCgaBase + ((y & 1) ? 0x2000u : 0u) + static_cast<uint32_t>(y >> 1) * 80u; }

}  // namespace

// Drawing and scrolling both end here, so coordinates off the screen are dropped without harm to
// memory beyond the row.
void Bios::write_pixel(int x, int y, uint8_t colour) {
    auto& video = m_machine.video();
    const VideoMode& mode = video.mode();
    // The BIOS knows no Hercules graphics.
    if (video.is_text_mode() || video.hercules_graphics() || x < 0 || y < 0 || x >= mode.width_px ||
        y >= mode.height_px)
        return;
    // Bit 7 is a flag except in mode 13h, where it belongs to the colour and the pixel is
    // overwritten.
    const bool exclusive_or = colour & 0x80;
    auto& mem = m_machine.memory();
    switch (mode.number) {
        case 0x04:
        case 0x05: {
            uint32_t a = cga_row(y) + static_cast<uint32_t>(x >> 2);
            // Four pixels share a byte, the leftmost in the top two bits: x = 5 gives byte 1,
            // shift 4 and mask 30h.
            int shift = 6 - 2 * (x & 3);
            auto bits = static_cast<uint8_t>((colour & 3) << shift), mask = static_cast<uint8_t>(3 << shift);
            uint8_t b = mem.read8(a);
            mem.write8(a, exclusive_or ? static_cast<uint8_t>(b ^ bits) : static_cast<uint8_t>((b & ~mask) | bits));
            break;
        }
        case 0x06: {
            uint32_t a = cga_row(y) + static_cast<uint32_t>(x >> 3);
            auto mask = static_cast<uint8_t>(0x80 >> (x & 7)), bits = static_cast<uint8_t>((colour & 1) ? mask : 0);
            uint8_t b = mem.read8(a);
            mem.write8(a, exclusive_or ? static_cast<uint8_t>(b ^ bits) : static_cast<uint8_t>((b & ~mask) | bits));
            break;
        }
        case 0x13: video.planar().poke_chained(static_cast<uint32_t>(y * 320 + x), colour); break;
        default:
            // The colour is cut to four bits here, so the exclusive-or flag has to travel as its
            // own argument.
            video.planar().poke_planar(static_cast<uint32_t>(y * (mode.width_px / 8) + (x >> 3)),
                                       static_cast<uint8_t>(0x80 >> (x & 7)), colour & 0x0F, exclusive_or);
            break;
    }
    video.touch();
}

// Gives 0 where write_pixel would draw nothing, so a caller can't tell that from colour 0.
uint8_t Bios::read_pixel(int x, int y) {
    auto& video = m_machine.video();
    const VideoMode& mode = video.mode();
    if (video.is_text_mode() || video.hercules_graphics() || x < 0 || y < 0 || x >= mode.width_px ||
        y >= mode.height_px)
        return 0;
    auto& mem = m_machine.memory();
    switch (mode.number) {
        case 0x04:
        case 0x05: return (mem.read8(cga_row(y) + static_cast<uint32_t>(x >> 2)) >> (6 - 2 * (x & 3))) & 3;
        case 0x06: return (mem.read8(cga_row(y) + static_cast<uint32_t>(x >> 3)) >> (7 - (x & 7))) & 1;
        case 0x13: return video.planar().chained_byte(static_cast<uint32_t>(y * 320 + x));
        // Takes the start of the row and the whole x, whereas poke_planar wants the byte's offset
        // and a bit mask.
        default: return video.planar().planar_pixel(static_cast<uint32_t>(y * (mode.width_px / 8)), x);
    }
}

// A character cell: set bits in the colour, the others in colour 0 (with bit 7, exclusive-ored instead).
void Bios::draw_glyph(int col, int row, uint8_t ch, uint8_t colour) {
    auto& video = m_machine.video();
    const int height = video.char_height();
    const uint8_t* glyph = video.glyph(ch);
    const bool exclusive_or = colour & 0x80;
    for (int r = 0; r < height; ++r)
        for (int k = 0; k < 8; ++k) {
            const bool on = glyph[r] & (0x80 >> k);
            // Clear bits must be skipped: the 0 passed below lacks bit 7, so it would erase the
            // background.
            if (exclusive_or && !on) continue;
            write_pixel(col * 8 + k, row * height + r, on ? colour : 0);
        }
}

void Bios::scroll_graphics(bool up, int lines, uint8_t fill, int top, int left, int bottom, int right) {
    auto& video = m_machine.video();
    if (video.hercules_graphics()) return;
    const int h = video.char_height();
    bottom = std::min(bottom, video.rows() - 1);
    right = std::min(right, video.cols() - 1);
    if (top > bottom || left > right) return;
    const int rows = bottom - top + 1;
    // Zero lines, or more than the window holds, makes the shift equal the window's height:
    // nothing is copied and all of it is cleared.
    const int n = (lines == 0 || lines > rows) ? rows : lines;
    const int x1 = left * 8, x2 = right * 8 + 7, y1 = top * h, y2 = (bottom + 1) * h - 1, shift = n * h;
    auto copy_row = [&](int to, int from) {
        for (int x = x1; x <= x2; ++x) write_pixel(x, to, read_pixel(x, from));
    };
    auto clear_row = [&](int y) {
        // Without bit 7 the fill replaces the old pixels in the modes that would otherwise
        // exclusive-or them.
        for (int x = x1; x <= x2; ++x) write_pixel(x, y, fill & 0x7F);
    };
    if (up) {
        // Runs downwards so each source row is read before it is overwritten. With 8-pixel
        // characters, rows 2 to 4 and one line, y 16 to 31 take 24 to 39, then 32 to 39 are
        // cleared.
        for (int y = y1; y + shift <= y2; ++y) copy_row(y, y + shift);
        for (int y = std::max(y1, y2 - shift + 1); y <= y2; ++y) clear_row(y);
    } else {
        // Runs upwards for the same reason, as the sources now lie above their targets.
        for (int y = y2; y - shift >= y1; --y) copy_row(y, y - shift);
        for (int y = y1; y < std::min(y2 + 1, y1 + shift); ++y) clear_row(y);
    }
}

}  // namespace lyn::machine
