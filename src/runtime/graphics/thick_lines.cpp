// Thin and thick polylines, LINE, and the discs of round joins and caps. The
// parts of a thick line are filled with the polygon filler, so they take the
// fill pattern, not the line pattern.
#include <algorithm>
#include <array>
#include <vector>

#include "runtime/graphics/geometry.h"

namespace lyn::runtime::graphics {

namespace {

Point at(int x, int y) { return {static_cast<int16_t>(x), static_cast<int16_t>(y)}; }
Point plus(Point p, int dx, int dy) { return at(p.x + dx, p.y + dy); }

template <size_t N>
void fill(Surface& s, std::array<Point, N> points) {
    fill_polygon(s, points);
}

// The half-width normal of a segment with direction angle `direction`.
struct Normal {
    int u, v;
};

Normal normal_of(int r, int direction) {
    int a = direction + 90;
    int c = r_cos(r, a), sn = r_sin(r, a);
    int u = c;
    if (sn == c) u = u < 0 ? u - 1 : u + 1;
    return {u, -sn};
}

struct ThickPen {
    Surface& s;
    int r;
    int join;

    // The quadrilateral of P->Q; returns its direction angle.
    int segment(Point p, Point q) {
        int direction = direction_angle(p, q);
        Normal n = normal_of(r, direction);
        fill(s, std::array<Point, 5>{plus(p, -n.u, -n.v), plus(q, -n.u, -n.v), plus(q, n.u, n.v), plus(p, n.u, n.v),
                                     plus(p, -n.u, -n.v)});
        return direction;
    }

    bool disc_rows_visible(Point p) const { return !(p.y + r < s.clip_y1 || p.y - r >= s.clip_y2); }

    void corner(Point p, int a1, int a2) {
        int d = a2 - a1;
        while (d <= -180) d += 360;
        while (d > 180) d -= 360;
        int side = d > 0 ? -90 : 90;
        int t = d > 0 ? 180 - d : d + 180;
        int h = t / 2;
        if (h == 0) return;
        Point a = plus(p, r_cos(r, a1 + side), -r_sin(r, a1 + side));
        Point b = plus(p, r_cos(r, a2 + side), -r_sin(r, a2 + side));
        switch (join) {
            case 0: fill(s, std::array<Point, 4>{p, a, b, p}); break;
            case 1: {
                int m = r * 32767 / sine_table(h);
                int mid = (a1 + a2) / 2 + (a1 < a2 ? -90 : 90);
                Point tip = plus(p, r_cos(m, mid), -r_sin(m, mid));
                fill(s, std::array<Point, 5>{p, a, tip, b, p});
                break;
            }
            default:
                if (disc_rows_visible(p)) filled_disc(s, p.x, p.y, r - 1);
                break;
        }
    }

    // A cap at end point e of a segment with direction angle `outward` pointing away from the line.
    void cap(Point e, int outward, int cap_style) {
        if (cap_style == 0) return;
        if (cap_style == 2) {
            if (disc_rows_visible(e)) filled_disc(s, e.x, e.y, r - 1);
            return;
        }
        Normal n = normal_of(r, outward);
        int tx = r_cos(r, outward), ty = -r_sin(r, outward);
        if (cap_style == 3) {
            fill(s, std::array<Point, 4>{plus(e, n.u, n.v), plus(e, tx, ty), plus(e, -n.u, -n.v), plus(e, n.u, n.v)});
            return;
        }
        fill(s, std::array<Point, 5>{plus(e, n.u, n.v), plus(e, n.u + tx, n.v + ty), plus(e, -n.u + tx, -n.v + ty),
                                     plus(e, -n.u, -n.v), plus(e, n.u, n.v)});
    }
};

std::vector<int>& half_widths() {
    thread_local std::vector<int> w;
    return w;
}

}  // namespace

void thick_polyline(Surface& s, std::span<const Point> points) {
    size_t n = points.size();
    if (n < 2) return;
    int join = s.join & 3;
    ThickPen pen{s, (s.line_width + 1) / 2, join == 3 ? 2 : join};
    int first = pen.segment(points[0], points[1]);
    int previous = first;
    for (size_t k = 2; k < n; ++k) {
        int next = pen.segment(points[k - 1], points[k]);
        pen.corner(points[k - 1], previous, next);
        previous = next;
    }
    if (points[n - 1] == points[0]) {
        pen.corner(points[0], previous, first);
        return;
    }
    pen.cap(points[0], first + 180, s.cap);
    pen.cap(points[n - 1], previous, s.cap);
}

void polyline(Surface& s, std::span<const Point> points) {
    size_t n = points.size();
    if (n == 0) return;
    if (s.line_width > 1 && n >= 2) return thick_polyline(s, points);
    if (n == 1) {
        s.skip_last = false;
        return thin_line(s, points[0].x, points[0].y, points[0].x, points[0].y);
    }
    bool closed = points[n - 1] == points[0];
    for (size_t k = 1; k < n; ++k) {
        // Each corner is written once, which keeps exclusive-or drawing clean.
        s.skip_last = k + 1 < n || closed;
        thin_line(s, points[k - 1].x, points[k - 1].y, points[k].x, points[k].y);
    }
    s.skip_last = false;
}

void line(Surface& s, Point a, Point b) {
    if (s.line_width > 1) {
        const Point both[2] = {a, b};
        return thick_polyline(s, both);
    }
    s.skip_last = false;
    thin_line(s, a.x, a.y, b.x, b.y);
}

// Midpoint ellipse with both radii r: the half-width of every row, then one
// span per row.
void filled_disc(Surface& s, int cx, int cy, int r) {
    if (r < 0) return;
    std::vector<int>& w = half_widths();
    w.assign(static_cast<size_t>(r) + 1, 0);
    // Midpoint circle: (x, y) runs the first octant; both it and its mirror give row widths.
    int x = r, y = 0, decision = 1 - r;
    while (y <= x) {
        w[static_cast<size_t>(y)] = std::max(w[static_cast<size_t>(y)], x);
        w[static_cast<size_t>(x)] = std::max(w[static_cast<size_t>(x)], y);
        ++y;
        if (decision < 0) {
            decision += 2 * y + 1;
        } else {
            --x;
            decision += 2 * (y - x) + 1;
        }
    }
    auto row = [&](int yy, int half) {
        if (yy < s.clip_y1 || yy > s.clip_y2) return;
        int xa = std::max(cx - half, s.clip_x1), xb = std::min(cx + half + 1, s.clip_x2 + 1);
        if (xa < xb) s.span(s.context, xa, xb, yy, s.fill[static_cast<size_t>(yy & 7)]);
    };
    for (int dy = 0; dy <= r; ++dy) {
        row(cy - dy, w[static_cast<size_t>(dy)]);
        if (dy) row(cy + dy, w[static_cast<size_t>(dy)]);
    }
}

}  // namespace lyn::runtime::graphics
