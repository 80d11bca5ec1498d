// FILL: the 4-connected area of the seed colour around a point, inside the
// clipping rectangle, filled row by row with the fill pattern.
//
// An explicit work list of seeds takes the place of recursion, and a bitmap
// of visited pixels ends the fill even where a write mode (exclusive or)
// leaves filled pixels in the seed colour.
#include <vector>

#include "runtime/graphics/flood_fill.h"

namespace lyn::runtime::graphics {

namespace {

struct Seed {
    int x, y;
};

// The break check runs once per this many rows filled.
constexpr int kRowsPerCheck = 64;

}  // namespace

void flood_fill(Surface& s, int x, int y, int seed, const FillStop& stop) {
    if (!s.inside_clip(x, y)) return;
    const int width = s.clip_x2 - s.clip_x1 + 1, height = s.clip_y2 - s.clip_y1 + 1;
    std::vector<uint8_t> visited(static_cast<size_t>(width) * static_cast<size_t>(height));
    auto cell = [&](int cx, int cy) -> uint8_t& {
        return visited[static_cast<size_t>(cy - s.clip_y1) * static_cast<size_t>(width) +
                       static_cast<size_t>(cx - s.clip_x1)];
    };
    auto open = [&](int cx, int cy) { return !cell(cx, cy) && s.read(s.context, cx, cy) == seed; };

    std::vector<Seed> work{{x, y}};
    int rows = 0;
    while (!work.empty()) {
        Seed at = work.back();
        work.pop_back();
        if (!open(at.x, at.y)) continue;
        if (++rows % kRowsPerCheck == 0 && stop.requested && stop.requested(stop.context)) return;
        int left = at.x, right = at.x;
        while (left > s.clip_x1 && open(left - 1, at.y)) --left;
        while (right < s.clip_x2 && open(right + 1, at.y)) ++right;
        for (int k = left; k <= right; ++k) cell(k, at.y) = 1;
        s.span(s.context, left, right + 1, at.y, s.fill[static_cast<size_t>(at.y & 7)]);
        for (int row : {at.y - 1, at.y + 1}) {
            if (row < s.clip_y1 || row > s.clip_y2) continue;
            bool in_run = false;
            for (int k = left; k <= right; ++k) {
                bool o = open(k, row);
                if (o && !in_run) work.push_back({k, row});
                in_run = o;
            }
        }
    }
}

}  // namespace lyn::runtime::graphics
