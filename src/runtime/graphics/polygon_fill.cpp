// The scan-line polygon filler and the filled rectangle.
//
// Edges cover the rows upper <= y < lower, so horizontal edges never take
// part; crossings are paired left to right and each pair fills xa <= x < xb.
// The rightmost column of the clipping rectangle is never reached by a span,
// and the row of the lowest vertex receives none.
#include <algorithm>
#include <vector>

#include "errors/run_error.h"
#include "runtime/graphics/geometry.h"

namespace lyn::runtime::graphics {

namespace {

constexpr int kMaxEdges = 1024;

struct Edge {
    int x_upper, y_upper, dx, y_lower;
};

// Shell sort with the gap halved after each pass: the filler's own order of
// equal keys, whatever the standard library's sort would do.
template <typename T, typename Key>
void shell_sort(std::vector<T>& v, Key key) {
    for (size_t gap = v.size() / 2; gap > 0; gap /= 2) {
        for (size_t i = gap; i < v.size(); ++i) {
            T item = v[i];
            size_t j = i;
            for (; j >= gap && key(v[j - gap]) > key(item); j -= gap) v[j] = v[j - gap];
            v[j] = item;
        }
    }
}

// The filler's scratch lists keep their storage from call to call.
struct Scratch {
    std::vector<Edge> edges;
    std::vector<int> crossings;
    std::vector<size_t> active;  // indices into edges
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

}  // namespace

void fill_polygon(Surface& s, std::span<Point> points) {
    size_t k = points.size();
    if (k <= 1) return;
    int edge_total = static_cast<int>(k) - 1;
    if (edge_total > kMaxEdges) raise_error(err::polygon_too_complex);
    int top = 0x7FFF, bottom = -0x7FFF, left = 0x7FFF, right = -0x7FFF;
    for (size_t i = 0; i + 1 < k; ++i) {
        top = std::min<int>(top, points[i].y), bottom = std::max<int>(bottom, points[i].y);
        left = std::min<int>(left, points[i].x), right = std::max<int>(right, points[i].x);
        if (i + 2 < k && points[i].y == points[i + 1].y) ++edge_total;
    }
    // The corners are points 0 to k - 2; the last point closes the list.
    size_t pairs = k - 2;
    if (k >= 2 && points[k - 2] != points[0]) {
        points[k - 1] = points[0];
        pairs = k - 1;
    }
    if (bottom < s.clip_y1 || top > s.clip_y2 || right < s.clip_x1 || left > s.clip_x2 || edge_total < 3) return;
    top = std::max(top, s.clip_y1);
    bottom = std::min(bottom, s.clip_y2);

    Scratch& w = scratch();
    w.edges.clear();
    for (size_t i = 0; i < pairs; ++i) {
        Point a = points[i], b = points[i + 1];
        if (a.y == b.y) continue;  // zero height: never active
        if (a.y > b.y) std::swap(a, b);
        w.edges.push_back({a.x, a.y, b.x - a.x, b.y});
    }
    shell_sort(w.edges, [](const Edge& e) { return e.y_upper; });

    size_t next = 0;
    std::vector<size_t>& active = w.active;
    active.clear();
    for (int y = top; y <= bottom; ++y) {
        while (next < w.edges.size() && w.edges[next].y_upper <= y) active.push_back(next++);
        std::erase_if(active, [&](size_t i) { return w.edges[i].y_lower <= y; });
        w.crossings.clear();
        for (size_t i : active) {
            const Edge& e = w.edges[i];
            w.crossings.push_back(e.x_upper +
                                  static_cast<int>(int64_t{y - e.y_upper} * e.dx / (e.y_lower - e.y_upper)));
        }
        shell_sort(w.crossings, [](int x) { return x; });
        uint8_t pattern = s.fill[static_cast<size_t>(y & 7)];
        for (size_t i = 0; i + 1 < w.crossings.size(); i += 2) {
            int xa = w.crossings[i], xb = w.crossings[i + 1];
            if (xa == xb || xa >= s.clip_x2 || xb <= s.clip_x1) continue;
            s.span(s.context, std::max(xa, s.clip_x1), std::min(xb, s.clip_x2), y, pattern);
        }
    }
}

void fill_rectangle(Surface& s, int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max(x1, s.clip_x1), y1 = std::max(y1, s.clip_y1);
    x2 = std::min(x2 + 1, s.clip_x2 + 1), y2 = std::min(y2 + 1, s.clip_y2 + 1);
    if (x1 >= x2 || y1 >= y2) return;
    for (int y = y1; y < y2; ++y) s.span(s.context, x1, x2, y, s.fill[static_cast<size_t>(y & 7)]);
}

}  // namespace lyn::runtime::graphics
