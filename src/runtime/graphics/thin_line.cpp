// Thin lines: clipping in eighths of a pixel, Bresenham stepping and the
// 16-bit line pattern.
#include <cstdlib>
#include <utility>

#include "runtime/graphics/geometry.h"

namespace lyn::runtime::graphics {

namespace {

// Draws a one-pixel line through the surface's pixel callback. A line with both ends strictly
// inside the clipping rectangle is stepped at once; others are range-checked and cut by clip_line,
// whose eighths of a pixel keep the cut ends close to the true slope. skip_last lets callers chain
// segments without writing a shared corner twice, and they set it before each line because
// clipping can clear it.
constexpr int kLowestCoordinate = -3840;
// Times eight, the limits are -30720 and 32760, which fit 16 bits.
constexpr int kHighestCoordinate = 4095;

enum : int { kLeft = 1, kAbove = 2, kRight = 4, kBelow = 8 };

struct Edges {
    int x1, y1, x2, y2;
};

int outcode(const Edges& e, int x, int y) {
    int code = 0;
    if (x < e.x1) code |= kLeft;
    if (y < e.y1) code |= kAbove;
    if (x > e.x2) code |= kRight;
    if (y > e.y2) code |= kBelow;
    return code;
}

// A coordinate in eighths back to pixels, halves rounding up.
int from_eighths(int v) { return (v >> 3) + ((v >> 2) & 1); }

// Cohen-Sutherland against the clipping rectangle in eighths. False: nothing
// to draw. Clears skip_last when the second end was moved.
bool clip_line(Surface& s, int& x1, int& y1, int& x2, int& y2) {
    const Edges e{s.clip_x1 * 8, s.clip_y1 * 8, s.clip_x2 * 8, s.clip_y2 * 8};
    x1 *= 8, y1 *= 8, x2 *= 8, y2 *= 8;
    bool second_moved = false;
    for (;;) {
        int c1 = outcode(e, x1, y1), c2 = outcode(e, x2, y2);
        if ((c1 | c2) == 0) break;
        if (c1 & c2) return false;
        bool swapped = c1 == 0;
        if (swapped) {
            std::swap(x1, x2), std::swap(y1, y2);
            c1 = c2;
        }
        if (c1 & kLeft) {
            // The other end is not left of this edge, or the shared-side test would have returned,
            // so the divisor is not zero.
            y1 += static_cast<int>(int64_t{y2 - y1} * (e.x1 - x1) / (x2 - x1));
            x1 = e.x1;
        } else if (c1 & kAbove) {
            x1 += static_cast<int>(int64_t{x2 - x1} * (e.y1 - y1) / (y2 - y1));
            y1 = e.y1;
        } else if (c1 & kRight) {
            y1 += static_cast<int>(int64_t{y2 - y1} * (e.x2 - x1) / (x2 - x1));
            x1 = e.x2;
        } else {
            x1 += static_cast<int>(int64_t{x2 - x1} * (e.y2 - y1) / (y2 - y1));
            y1 = e.y2;
        }
        if (swapped) {
            std::swap(x1, x2), std::swap(y1, y2);
            second_moved = true;
        }
    }
    // The moved end is not the corner where a following segment starts, so its pixel must be drawn
    // here.
    if (second_moved) s.skip_last = false;
    x1 = from_eighths(x1), y1 = from_eighths(y1), x2 = from_eighths(x2), y2 = from_eighths(y2);
    return true;
}

bool strictly_inside(const Surface& s, int x, int y) {
    return x > s.clip_x1 && x < s.clip_x2 && y > s.clip_y1 && y < s.clip_y2;
}

bool in_range(int v) { return v >= kLowestCoordinate && v <= kHighestCoordinate; }

}  // namespace

void thin_line(Surface& s, int x1, int y1, int x2, int y2) {
    if (!strictly_inside(s, x1, y1) || !strictly_inside(s, x2, y2)) {
        if (!in_range(x1) || !in_range(y1) || !in_range(x2) || !in_range(y2)) return;
        if (!clip_line(s, x1, y1, x2, y2)) return;
    }
    int dx = x2 - x1, dy = y2 - y1;
    int step_x = dx < 0 ? -1 : 1, step_y = dy < 0 ? -1 : 1;
    int ax = std::abs(dx), ay = std::abs(dy);
    bool x_major = ax >= ay;
    int d = x_major ? ax : ay;
    int minor = x_major ? ay : ax;
    // Steep lines going left take their x step one error value earlier.
    bool early = !x_major && dx < 0;
    // For dx 4 and dy 2 the error starts at -2 and passes 0 on the second step, giving (0,0),
    // (1,0), (2,1), (3,1), (4,2).
    int error = -(d / 2);
    uint16_t pattern = s.line_pattern;
    auto put = [&](int x, int y) {
        bool on = (pattern & 0x8000) != 0;
        // Bit 15 comes back in at the bottom, so the pattern repeats after 16 pixels; the local
        // copy starts each line afresh.
        pattern = static_cast<uint16_t>((pattern << 1) | (pattern >> 15));
        s.pixel(s.context, x, y, on);
    };
    int x = x1, y = y1;
    for (int k = 0; k < d; ++k) {
        put(x, y);
        error += minor;
        bool step_minor = early ? error >= 0 : error > 0;
        if (step_minor) error -= d;
        if (x_major) {
            x += step_x;
            if (step_minor) y += step_y;
        } else {
            y += step_y;
            if (step_minor) x += step_x;
        }
    }
    // With equal ends the loop does nothing, and this draws the single point.
    if (!s.skip_last) put(x, y);
}

}  // namespace lyn::runtime::graphics
