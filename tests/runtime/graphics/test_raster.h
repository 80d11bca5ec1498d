// An in-memory raster behind a drawing surface, for the geometry tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/graphics/draw_surface.h"

namespace lyn::runtime::graphics::testing {

// Backs a drawing surface with a plain vector of ints, so that a test can inspect what was drawn.
// The constructor installs callbacks that find the raster again through the surface's context
// pointer. Pixel and span callbacks go through the checked, counted put, while read and write
// reach the cells directly and leave the write count alone. The context is the raster's own
// address, so the surface of a copied raster still draws into the original.
struct Raster {
    int width, height;
    std::vector<int> pixels;
    int colour = 1;
    int second_colour = 0;
    bool uses_second = true;  // pattern 0-bits of lines take the second colour
    bool exclusive_or = false;
    int writes = 0;
    Surface surface;

    Raster(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w * h), 0) {
        surface.context = this;
        surface.pixel = [](void* c, int x, int y, bool on) {
            auto* r = static_cast<Raster*>(c);
            if (on)
                r->put(x, y, r->colour);
            else if (r->uses_second)
                r->put(x, y, r->second_colour);
        };
        surface.span = [](void* c, int x1, int x2, int y, uint8_t pattern) {
            auto* r = static_cast<Raster*>(c);
            // Bit 7 belongs to columns divisible by 8: pattern 0x80 from 6 to 10 sets only column
            // 8. The end is exclusive.
            for (int x = x1; x < x2; ++x) r->put(x, y, (pattern >> (7 - (x & 7))) & 1 ? r->colour : r->second_colour);
        };
        surface.read = [](void* c, int x, int y) { return static_cast<Raster*>(c)->at(x, y); };
        surface.write = [](void* c, int x, int y, int v) { static_cast<Raster*>(c)->raw(x, y) = v; };
        surface.clip_x2 = w - 1;
        surface.clip_y2 = h - 1;
        surface.screen_width = w;
        surface.screen_height = h;
    }
    int& raw(int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; }
    int at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
    void put(int x, int y, int v) {
        // A failed assertion returns from put, so a stray pixel is neither counted nor stored.
        ASSERT_TRUE(x >= 0 && x < width && y >= 0 && y < height) << "pixel off the raster: " << x << "," << y;
        ++writes;
        raw(x, y) = exclusive_or ? raw(x, y) ^ v : v;
    }
    int count(int v) const {
        int n = 0;
        for (int p : pixels) n += p == v;
        return n;
    }
    // Rows as text, '.' for 0 and the digit otherwise: a picture for failure messages.
    std::string picture() const {
        std::string s;
        for (int y = 0; y < height; ++y) {
            // Only the last digit is shown, so 12 prints as '2' and 10 as '0'.
            for (int x = 0; x < width; ++x) s += at(x, y) ? static_cast<char>('0' + at(x, y) % 10) : '.';
            s += '\n';
        }
        return s;
    }
};

}  // namespace lyn::runtime::graphics::testing
