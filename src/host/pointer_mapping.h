// Where a pointer on the user's screen lands on the emulated screen: window
// pixels (the window host) and terminal cells (the terminal host) as the
// emulated pixels the mouse driver takes.
#pragma once

namespace lyn::host {

struct PixelPoint {
    int x = 0;
    int y = 0;
};

// The picture fills `shown` (x, y, w, h in window pixels) of the window; a
// pointer outside it sits on the nearest edge.
PixelPoint window_to_frame(int x, int y, int shown_x, int shown_y, int shown_w, int shown_h, int frame_w, int frame_h);

// A terminal cell of a view cols x rows wide that shows a frame_w x frame_h
// picture: the middle of the part of the picture the cell shows (a text cell,
// or the half blocks of a graphics picture).
PixelPoint cell_to_frame(int col, int row, int cols, int rows, int frame_w, int frame_h);

}  // namespace lyn::host
