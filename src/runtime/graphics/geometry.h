// Drawing geometry: integer trigonometry, thin and thick lines, polylines, the
// scan-line polygon filler, rectangles, arcs, circles and curves. Everything
// is integer arithmetic on 16-bit coordinates with 32-bit intermediates.
#pragma once
#include <cstdint>
#include <span>

#include "runtime/graphics/draw_surface.h"

namespace lyn::runtime::graphics {

// ==== Trigonometry in whole degrees (trigonometry.cpp) ====
// sin(i°) x 32767 rounded, i = 0..90.
int sine_table(int degrees);
// r·sin(a) and r·cos(a), truncated toward zero; any integer angle.
int r_sin(int r, int degrees);
int r_cos(int r, int degrees);
// 0..359 counter-clockwise from the positive x axis, y pointing up.
int direction_angle(Point from, Point to);

// ==== Lines (thin_line.cpp, thick_lines.cpp) ====
// A thin line with the surface's pattern, clipped; the final pixel is left
// out while skip_last is set (or the clipping moved the second end: then it is drawn).
void thin_line(Surface& s, int x1, int y1, int x2, int y2);
// Thin or thick by the line width. One point plots that point.
void polyline(Surface& s, std::span<const Point> points);
// LINE: thin with its final pixel, or one thick segment.
void line(Surface& s, Point a, Point b);
// The thick-line renderer: segments, joins and caps filled as polygons.
void thick_polyline(Surface& s, std::span<const Point> points);
// A filled disc of radius r as spans, clipped to the rows and columns.
void filled_disc(Surface& s, int cx, int cy, int r);

// ==== Polygons (polygon_fill.cpp) ====
// Fills the polygon with the fill pattern. Corners are points 0 to n - 2,
// closed back to point 0: point n - 1 is overwritten with point 0 when point
// n - 2 differs from it. Raises 29 "Polygon too complex" above 1,024 edges.
void fill_polygon(Surface& s, std::span<Point> points);
// PBOX: corners in any order, inclusive.
void fill_rectangle(Surface& s, int x1, int y1, int x2, int y2);

// ==== Shapes (shapes.cpp) ====
void box(Surface& s, int x1, int y1, int x2, int y2);
// Appends the points of an elliptic arc from `start` over `sweep` degrees (sweep >= 0).
void arc_points(PointList& out, int cx, int cy, int rx, int ry, int start, int sweep);
// The point lists of the statements: the statement draws or fills them.
// Outline of an ellipse or arc (a1 = a2 = -1 and has_angles false: the whole ellipse).
void ellipse_outline_points(PointList& out, int cx, int cy, int rx, int ry, bool has_angles, int a1, int a2);
// Filled ellipse or sector: centre, arc, centre.
void ellipse_sector_points(PointList& out, int cx, int cy, int rx, int ry, bool has_angles, int a1, int a2);
void rounded_box_points(PointList& out, int x1, int y1, int x2, int y2);
// Cubic curve through four control points (at most 34 points).
void curve_points(PointList& out, const Point control[4]);

// The arc sweep the point list is built for at most: a wider arc is the same picture.
inline constexpr int kMaxSweep = 360;

}  // namespace lyn::runtime::graphics
