// DRAGBOX and RUBBERBOX: a box outline the user moves or stretches with the
// left button held, and the arithmetic that keeps it inside its bounds.
#pragma once

namespace lyn::runtime {

struct Run;

// Edges inclusive, in screen pixels (8 per cell in text modes).
struct DragBox {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Bounds: the box stays within bx .. bx + bw - 1 and by .. by + bh - 1.
struct DragBounds {
    int x = 0, y = 0, width = 0, height = 0;
};

// Moves the box by (dx, dy) inside the bounds, keeping its size.
void drag_step(DragBox& box, const DragBounds& bounds, int dx, int dy);

// The outline of a box from (x1, y1) to (x2, y2) in screen pixels, dotted
// in colour 15 with exclusive or, so that drawing it again removes it; the
// colour and line settings stay, the write mode is left at replace. In text
// modes the box moves unseen and only the pointer shows where it is.
void draw_drag_outline(Run& r, int x1, int y1, int x2, int y2);

// The statements: they follow the mouse while the left button alone is held.
// bw and bh both 0 take the bounds from the screen.
DragBox drag_box(Run& r, int x, int y, int w, int h, DragBounds bounds);
// Returns the final width and height, at least mw and mh.
void rubber_box(Run& r, int x, int y, int mw, int mh, int& width, int& height);

}  // namespace lyn::runtime
