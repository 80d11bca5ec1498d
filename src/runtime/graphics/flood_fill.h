// FILL's seed fill over a drawing surface.
#pragma once
#include "runtime/graphics/draw_surface.h"

namespace lyn::runtime::graphics {

// Asked now and then while a fill runs; true abandons it (the break key).
struct FillStop {
    void* context = nullptr;
    bool (*requested)(void* context) = nullptr;
};

// Fills the 4-connected area of pixels of colour `seed` that holds (x, y),
// within the clipping rectangle, with the surface's fill pattern.
void flood_fill(Surface& s, int x, int y, int seed, const FillStop& stop = {});

}  // namespace lyn::runtime::graphics
