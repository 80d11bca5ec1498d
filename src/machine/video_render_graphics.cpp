// The adapter's picture in graphics modes: CGA interleaved memory, the
// Hercules banks, EGA/VGA planes and the 256-colour mode, as pixels.
#include <cstring>

#include "machine/machine.h"
#include "machine/video.h"

namespace lyn::machine {

namespace {

// Draws the adapter's current graphics screen into a PixelFrame of 32-bit colours and folds the
// state behind that picture into a running hash. render_graphics settles the Hercules case first,
// then picks the memory layout by mode number, turning palette entries into colours once before
// its pixel loops. CGA and Hercules pixels are read from machine memory, the other modes from
// m_planar. graphics_checksum likewise uses either the write counter of m_planar or the bytes of
// machine memory.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kHerculesGreen = 0xFFFFFFFFu;
constexpr uint32_t kCgaBank = 0x2000;

// One FNV-1a style step on a whole 64-bit word. The result depends on order, so hashes compare
// only when the same values are mixed in the same sequence.
uint64_t mix(uint64_t h, uint64_t v) {
    h ^= v;
    return h * 0x100000001B3ull;
}

}  // namespace

uint32_t Video::cga_colour(int pixel, bool four_colour) const {
    if (m_adapter->ega_class) return colour_rgb(pixel);
    // With two colours the low four bits of the colour select are the foreground on black; with
    // four colours the same bits give pixel 0.
    if (!four_colour) return pixel ? colour_rgb(m_colour_select & 0x0F) : kBlack;
    if (pixel == 0) return colour_rgb(m_colour_select & 0x0F);
    // Palette 1 (bit 5): cyan, magenta, white; palette 0: green, red, brown. Mode 5 shows cyan, red, white.
    static constexpr int kPalette0[3] = {2, 4, 6}, kPalette1[3] = {3, 5, 7}, kMono[3] = {3, 4, 7};
    // Mode control bit 2 wins over the palette bit. With that bit clear and colour select 0x30,
    // pixel 2 takes kPalette1[1] = 5, and bit 4 adds 8, giving colour 13.
    const int* table = (m_mode_control & 0x04) ? kMono : (m_colour_select & 0x20) ? kPalette1 : kPalette0;
    int colour = table[pixel - 1] + ((m_colour_select & 0x10) ? 8 : 0);
    return colour_rgb(colour);
}

void Video::render_graphics(PixelFrame& frame) const {
    auto& mem = m_machine.memory();
    if (hercules_graphics()) {
        frame.width = 720;
        frame.height = 348;
        frame.pixels.resize(720 * 348);
        uint32_t base = (m_mode_control & 0x80) ? 0xB8000 : 0xB0000;
        uint8_t row[90];
        for (int y = 0; y < 348; ++y) {
            mem.read_block(base + kCgaBank * static_cast<uint32_t>(y & 3) + 90u * static_cast<uint32_t>(y >> 2), row,
                           90);
            uint32_t* out = &frame.pixels[static_cast<size_t>(y) * 720];
            for (int x = 0; x < 720; ++x) out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? kHerculesGreen : kBlack;
        }
        return;
    }
    frame.width = m_mode->width_px;
    frame.height = m_mode->height_px;
    frame.pixels.resize(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
    const int w = frame.width, h = frame.height;
    switch (m_mode->number) {
        case 0x04:
        case 0x05:
        case 0x06: {
            const bool four = m_mode->number != 0x06;
            uint32_t colours[4];
            for (int i = 0; i < 4; ++i) colours[i] = cga_colour(i, four);
            uint8_t row[80];
            for (int y = 0; y < h; ++y) {
                mem.read_block(0xB8000 + ((y & 1) ? kCgaBank : 0) + 80u * static_cast<uint32_t>(y >> 1), row, 80);
                uint32_t* out = &frame.pixels[static_cast<size_t>(y * w)];
                for (int x = 0; x < w; ++x) {
                    // The leftmost pixel sits in the highest bits: in four colours x = 5 is bits
                    // 5-4 of byte 1.
                    int pixel = four ? (row[x >> 2] >> (6 - 2 * (x & 3))) & 3 : (row[x >> 3] >> (7 - (x & 7))) & 1;
                    out[x] = colours[pixel];
                }
            }
            return;
        }
        case 0x13: {
            uint32_t colours[256];
            for (int i = 0; i < 256; ++i) colours[i] = dac_rgb(i);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    frame.pixels[static_cast<size_t>(y * w + x)] =
                        colours[m_planar.chained_byte(static_cast<uint32_t>(y * 320 + x))];
            return;
        }
        default: {
            uint32_t colours[16];
            for (int i = 0; i < 16; ++i) colours[i] = colour_rgb(i);
            // A byte holds one bit for each of eight pixels, so a 640-pixel line advances 80
            // bytes.
            const uint32_t bytes_per_row = static_cast<uint32_t>(w / 8);
            const uint32_t start = start_address();
            for (int y = 0; y < h; ++y) {
                uint32_t* out = &frame.pixels[static_cast<size_t>(y * w)];
                uint32_t row = start + static_cast<uint32_t>(y) * bytes_per_row;
                for (int x = 0; x < w; ++x) out[x] = colours[m_planar.planar_pixel(row, x)];
            }
            return;
        }
    }
}

uint64_t Video::graphics_checksum(uint64_t h) const {
    // The registers go in first because a palette or page change alters the picture without
    // touching memory.
    h = mix(h, (uint64_t{m_mode_control} << 16) | (uint64_t{m_colour_select} << 8) | m_hercules_config);
    if (m_mode->segment == 0xA000 && m_adapter->ega_class) return mix(h, m_planar.writes());
    auto& mem = m_machine.memory();
    uint32_t base = hercules_graphics() ? 0xB0000 : 0xB8000;
    // The 64 KB from 0xB0000 span both Hercules pages, whichever is shown.
    uint32_t bytes = hercules_graphics() ? 0x10000 : 0x4000;
    uint8_t chunk[512];
    for (uint32_t done = 0; done < bytes; done += sizeof chunk) {
        mem.read_block(base + done, chunk, sizeof chunk);
        for (size_t i = 0; i < sizeof chunk; i += 8) {
            uint64_t word;
            // memcpy reads the word without alignment or aliasing trouble.
            std::memcpy(&word, &chunk[i], 8);
            h = mix(h, word);
        }
    }
    return h;
}

}  // namespace lyn::machine
