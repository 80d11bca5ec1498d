// Drawing surface: what the shared geometry routines draw on. The statement
// primitives fill one in from the current mode's driver and the drawing state;
// tests fill one in over an in-memory raster.
//
// The geometry works in screen pixels (origin already added), y downward.
// Colour choice and the write mode belong to the surface's routines: the
// geometry only says whether a pixel is a pattern 1-bit or 0-bit.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace lyn::runtime::graphics {

struct Point {
    int16_t x = 0;
    int16_t y = 0;
    friend bool operator==(Point, Point) = default;
};

// clang-format off
inline constexpr std::array<uint8_t, 8> kSolidFill = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// clang-format on

struct Surface {
    void* context = nullptr;
    // One pixel of a line: `on` (a pattern 1-bit) takes the colour; a 0-bit
    // takes the second colour where the mode class uses one, else nothing.
    void (*pixel)(void* context, int x, int y, bool on) = nullptr;
    // Fills x1 <= x < x2 of row y (inside the clipping rectangle) with a
    // fill-pattern row; bit 7 of the pattern is the pixel at x mod 8 = 0.
    void (*span)(void* context, int x1, int x2, int y, uint8_t pattern) = nullptr;
    // Colour of a pixel on the screen.
    int (*read)(void* context, int x, int y) = nullptr;
    // Stores a pixel value as it is, without the write mode (PUT).
    void (*write)(void* context, int x, int y, int value) = nullptr;

    // Clipping rectangle, inclusive, and the screen size.
    int clip_x1 = 0, clip_y1 = 0, clip_x2 = 0, clip_y2 = 0;
    int screen_width = 0, screen_height = 0;

    uint16_t line_pattern = 0xFFFF;  // bit 15 is a line's first pixel
    uint16_t line_width = 1;         // above 1: the thick-line renderer
    int16_t cap = 0;
    int16_t join = 0;
    std::array<uint8_t, 8> fill = kSolidFill;  // row y uses fill[y mod 8]

    // Set only while a polyline or box draws: a thin line leaves out its final pixel.
    bool skip_last = false;

    bool inside_clip(int x, int y) const { return x >= clip_x1 && x <= clip_x2 && y >= clip_y1 && y <= clip_y2; }
};

// A point list of the polyline, polygon and curve routines. The statements
// keep one and reuse it, so its storage grows once.
using PointList = std::vector<Point>;

}  // namespace lyn::runtime::graphics
