// Point lists of the shapes: boxes, elliptic arcs and sectors, rounded boxes
// and cubic curves.
#include <algorithm>
#include <cstdlib>

#include "runtime/graphics/geometry.h"

namespace lyn::runtime::graphics {

namespace {

// Turns shapes into lists of 16-bit points, apart from the plain box, which is drawn at once.
// Ellipses, sectors and rounded boxes are all built by one arc routine that steps a degree at a
// time and appends to the list, so their builders clear the list first and then add centre or
// closing points around the arcs. Curves are stepped separately in fixed point.
Point at(int x, int y) { return {static_cast<int16_t>(x), static_cast<int16_t>(y)}; }

void add_new(PointList& out, Point p) {
    if (out.empty() || out.back() != p) out.push_back(p);
}

// Start and sweep of an outline or sector; an end before the start mirrors
// the arc's length past the start.
void arc_range(bool has_angles, int a1, int a2, int& start, int& sweep) {
    if (!has_angles) {
        start = 0, sweep = 360;
        return;
    }
    start = a1;
    // From 90 to 30 the sweep is 60, so the arc runs from 90 to 150.
    sweep = std::min(std::abs(a2 - a1), kMaxSweep);
}

}  // namespace

void box(Surface& s, int x1, int y1, int x2, int y2) {
    if (s.line_width > 1) {
        // The first corner is repeated at the end so that the thick line sees a closed shape and
        // joins there instead of adding caps.
        const Point corners[5] = {at(x1, y1), at(x2, y1), at(x2, y2), at(x1, y2), at(x1, y1)};
        return thick_polyline(s, corners);
    }
    // Each side leaves its last pixel to the next side, so exclusive-or drawing does not cancel
    // the corners.
    s.skip_last = true;
    thin_line(s, x1, y1, x2, y1);
    s.skip_last = true;
    thin_line(s, x2, y1, x2, y2);
    s.skip_last = true;
    thin_line(s, x2, y2, x1, y2);
    s.skip_last = true;
    thin_line(s, x1, y2, x1, y1);
    s.skip_last = false;
}

void arc_points(PointList& out, int cx, int cy, int rx, int ry, int start, int sweep) {
    // Remembers where this arc begins, so its first point is kept even if it equals one already in
    // the list, such as a sector's centre.
    size_t first = out.size();
    for (int k = 0; k < sweep; ++k) {
        // The sine is subtracted because y grows downwards, while angles run anticlockwise.
        Point p = at(cx + r_cos(rx, start + k), cy - r_sin(ry, start + k));
        if (out.size() == first || out.back() != p) out.push_back(p);
    }
    out.push_back(at(cx + r_cos(rx, start + sweep), cy - r_sin(ry, start + sweep)));
}

void ellipse_outline_points(PointList& out, int cx, int cy, int rx, int ry, bool has_angles, int a1, int a2) {
    out.clear();
    int start = 0, sweep = 0;
    arc_range(has_angles, a1, a2, start, sweep);
    arc_points(out, cx, cy, rx, ry, start, sweep);
}

void ellipse_sector_points(PointList& out, int cx, int cy, int rx, int ry, bool has_angles, int a1, int a2) {
    out.clear();
    int start = 0, sweep = 0;
    // The arc stops one degree short of the given end: 0 to 90 sweeps 89 degrees.
    arc_range(has_angles, a1, a2 - 1, start, sweep);
    out.push_back(at(cx, cy));
    arc_points(out, cx, cy, rx, ry, start, sweep);
    out.push_back(at(cx, cy));
}

void rounded_box_points(PointList& out, int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // A quarter of the shorter side, in pixels: a 40 by 20 box gets radius 5.
    int r = (std::min(x2 - x1, y2 - y1) + 1) / 4;
    out.clear();
    arc_points(out, x2 - r, y1 + r, r, r, 0, 90);
    arc_points(out, x1 + r, y1 + r, r, r, 90, 90);
    arc_points(out, x1 + r, y2 - r, r, r, 180, 90);
    arc_points(out, x2 - r, y2 - r, r, r, 270, 90);
    // The four arcs run anticlockwise from the right side, and the gaps between them form the
    // straight sides; repeating the first point closes the outline.
    out.push_back(out.front());
}

void curve_points(PointList& out, const Point control[4]) {
    out.clear();
    auto coefficients = [](int p0, int p1, int p2, int p3, int32_t& a, int32_t& b, int32_t& c) {
        // Coefficients of the cubic p0 + ct + bt² + at³ that the steps below evaluate.
        c = 3 * (p1 - p0);
        b = 3 * (p2 - p1) - c;
        a = p3 - p0 - c - b;
    };
    int32_t ax, bx, cx, ay, by, cy;
    coefficients(control[0].x, control[1].x, control[2].x, control[3].x, ax, bx, cx);
    coefficients(control[0].y, control[1].y, control[2].y, control[3].y, ay, by, cy);
    out.push_back(control[0]);
    for (int32_t i = 0; i < 32; ++i) {
        // 32-bit arithmetic as the fixed-point steps are defined; the shift rounds toward minus infinity.
        auto step = [i](int32_t p0, int32_t a, int32_t b, int32_t c) {
            auto v =
                static_cast<int32_t>(static_cast<uint32_t>((a * i + 32 * b) * i + 1024 * c) * static_cast<uint32_t>(i));
            // With t = i/32, everything is scaled by 32768, hence the shift by 15. Controls 0, 10,
            // 20, 30 give c = 30 and a = b = 0, so step 16 yields 15.
            return p0 + (v >> 15);
        };
        add_new(out, at(step(control[0].x, ax, bx, cx), step(control[0].y, ay, by, cy)));
    }
    // The loop stops at 31/32, so the end point is added exactly, free of rounding.
    out.push_back(control[3]);
}

}  // namespace lyn::runtime::graphics
