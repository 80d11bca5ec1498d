// Pointer positions from the window and from terminal cells, as the mouse
// driver's emulated pixels.
#include <gtest/gtest.h>

#include "host/pointer_mapping.h"

using namespace lyn::host;

TEST(PointerMapping, WindowPixelsThroughTheLetterbox) {
    struct Case {
        int x, y;
        int want_x, want_y;
    };
    // a 640 x 400 picture shown twice its size, 100 pixels in from the left
    const Case cases[] = {
        {100, 0, 0, 0},                         // its first pixel
        {101, 1, 0, 0},                         // still the first pixel
        {102, 2, 1, 1}, {1379, 799, 639, 399},  // its last pixel
        {50, 10, 0, 5},                         // the black bar left of it: the edge
        {99, -3, 0, 0}, {2000, 900, 639, 399},  // past the right and bottom
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        PixelPoint p = window_to_frame(c.x, c.y, 100, 0, 1280, 800, 640, 400);
        EXPECT_EQ(p.x, c.want_x);
        EXPECT_EQ(p.y, c.want_y);
    }
}

TEST(PointerMapping, TerminalCellsToTheMiddleOfWhatTheyShow) {
    struct Case {
        int col, row, cols, rows, frame_w, frame_h;
        int want_x, want_y;
    };
    const Case cases[] = {
        {0, 0, 80, 25, 640, 400, 4, 8},                                             // text, 8 x 16 cells
        {79, 24, 80, 25, 640, 400, 636, 392},   {10, 3, 80, 25, 720, 350, 94, 49},  // 9 x 14 cells
        {39, 12, 40, 25, 320, 200, 316, 100},                                       // 40 columns of 8 x 8
        {100, 40, 80, 25, 640, 400, 636, 392},  // the terminal is larger than the screen
        {0, 0, 160, 60, 640, 350, 2, 2},        // half blocks of a graphics picture
        {159, 59, 160, 60, 640, 350, 638, 347},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.col << "," << c.row << " of " << c.cols << "x" << c.rows);
        PixelPoint p = cell_to_frame(c.col, c.row, c.cols, c.rows, c.frame_w, c.frame_h);
        EXPECT_EQ(p.x, c.want_x);
        EXPECT_EQ(p.y, c.want_y);
        // and the mouse driver's text cell is the one pointed at
        if (c.frame_w == 640 && c.rows == 25 && c.col < c.cols) {
            EXPECT_EQ(p.x / 8, c.col);
        }
    }
}
