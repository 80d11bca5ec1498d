// A display of the tests' own: a text screen in memory and a picture that
// shows each cell as blocks of its colours, so hosts can be tried without the
// machine's video.
#pragma once
#include <cstring>
#include <string_view>

#include "machine/host_port.h"

namespace lyn::host::test_support {

// One entry for each value of an attribute's four-bit half, written as 0xAARRGGBB with the alpha
// always full. Entry 6 is brown, AA5500, where the regular pattern would give AAAA00.
inline constexpr uint32_t kTestPalette[16] = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};

class FakeDisplay : public machine::Display {
public:
    // Each cell starts as a space (20h) in attribute 07h. The store is sized for 80 x 25, while
    // put() and render() index by the view's own cols and rows, so these must stay in step.
    FakeDisplay() { m_view.cells.assign(80 * 25, 0x0720); }

    // Text past the right edge is dropped, not wrapped to the next row. The row is not checked, so
    // the caller must pass a valid one. The generation goes up once for each call, not for each
    // cell.
    void put(int row, int col, std::string_view text, uint8_t attr = 0x07) {
        for (char c : text) {
            if (col >= m_view.cols) break;
            // Going through uint8_t first matters where char is signed: a byte such as C9h would
            // otherwise extend its sign over the attribute in the high byte.
            m_view.cells[static_cast<size_t>(row * m_view.cols + col++)] =
                static_cast<uint16_t>(static_cast<uint8_t>(c) | (attr << 8));
        }
        ++m_generation;
    }
    // Changes made through this reference do not raise the generation; call touch() after them.
    machine::TextScreenView& view() { return m_view; }
    void touch() { ++m_generation; }

    bool is_text_mode() const override { return true; }
    machine::TextScreenView text_view() const override { return m_view; }
    uint64_t generation() const override { return m_generation; }
    void render(machine::PixelFrame& frame) const override {
        frame.width = m_view.cols * 8;
        frame.height = m_view.rows * 16;
        frame.pixels.assign(static_cast<size_t>(frame.width * frame.height), 0);
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                uint16_t cell = m_view.cells[static_cast<size_t>((y / 16) * m_view.cols + x / 8)];
                uint8_t attr = static_cast<uint8_t>(cell >> 8);
                // Ink fills columns 1 to 6 and rows 3 to 12 of the 8 x 16 cell. Spaces and zero
                // bytes have none, so they show background alone.
                bool ink = (cell & 0xFF) != 0x20 && (cell & 0xFF) != 0 && x % 8 >= 1 && x % 8 <= 6 && y % 16 >= 3 &&
                           y % 16 <= 12;
                // Attribute 1Fh gives ink from entry 15 and background from entry 1. All four
                // upper bits choose the background here, whatever blink_enabled says.
                frame.pixels[static_cast<size_t>(y * frame.width + x)] = kTestPalette[ink ? attr & 15 : attr >> 4 & 15];
            }
    }

private:
    machine::TextScreenView m_view;
    uint64_t m_generation = 1;
};

}  // namespace lyn::host::test_support
