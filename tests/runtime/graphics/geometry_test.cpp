// Lines, polylines, polygons, rectangles, arcs and curves on an in-memory raster.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

#include "errors/run_error.h"
#include "runtime/graphics/draw_styles.h"
#include "runtime/graphics/geometry.h"
#include "test_raster.h"

namespace lyn::runtime::graphics {
namespace {

using testing::Raster;

// The casts are needed because braces do not accept a narrowing from int to int16_t.
Point P(int x, int y) { return {static_cast<int16_t>(x), static_cast<int16_t>(y)}; }

// The longer axis decides the length: from (30, 3) to (3, 12) it is 27 steps and so 28 pixels. The
// last case, a single point, gives 1.
TEST(ThinLine, EveryDirectionIsConnectedAndHitsBothEnds) {
    struct Case {
        int x1, y1, x2, y2;
    };
    const Case cases[] = {{2, 2, 30, 2},  {30, 5, 2, 5},   {4, 1, 4, 30}, {2, 2, 30, 30},
                          {30, 3, 3, 12}, {25, 2, 20, 31}, {5, 31, 9, 0}, {16, 16, 16, 16}};
    for (const Case& c : cases) {
        Raster r(40, 40);
        thin_line(r.surface, c.x1, c.y1, c.x2, c.y2);
        SCOPED_TRACE(r.picture());
        EXPECT_EQ(r.at(c.x1, c.y1), 1);
        EXPECT_EQ(r.at(c.x2, c.y2), 1);
        EXPECT_EQ(r.count(1), std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1)) + 1);
        // Equal numbers mean that no pixel is written twice, which would erase it under
        // exclusive-or.
        EXPECT_EQ(r.writes, r.count(1));
    }
}

TEST(ThinLine, SkipLastLeavesOutTheFinalPixel) {
    Raster r(20, 20);
    r.surface.skip_last = true;
    thin_line(r.surface, 1, 1, 10, 1);
    EXPECT_EQ(r.at(1, 1), 1);
    EXPECT_EQ(r.at(10, 1), 0);
    // Columns 1 to 10 are ten pixels, less the final one. This lets joined lines share a corner
    // without writing it twice.
    EXPECT_EQ(r.count(1), 9);
}

TEST(ThinLine, PatternBitsTakeColourOrSecondColour) {
    Raster planar(20, 4);
    planar.second_colour = 2;
    // The highest bit of the pattern belongs to the first pixel: AAAA begins with a 1, so even x
    // take the colour and odd x fall on 0-bits.
    planar.surface.line_pattern = line_style_pattern(3);  // AAAA
    thin_line(planar.surface, 0, 0, 10, 0);
    for (int x = 0; x <= 10; ++x) EXPECT_EQ(planar.at(x, 0), x % 2 ? 2 : 1) << x;

    Raster cga(20, 4);
    cga.uses_second = false;
    // Filled with 3 beforehand, so that a pixel left alone can be told from one written as 0.
    std::fill(cga.pixels.begin(), cga.pixels.end(), 3);
    cga.surface.line_pattern = 0xAAAA;
    thin_line(cga.surface, 0, 0, 10, 0);
    for (int x = 0; x <= 10; ++x) EXPECT_EQ(cga.at(x, 0), x % 2 ? 3 : 1) << x;
}

TEST(ThinLine, ClippingKeepsInsideAndDropsFarCoordinates) {
    Raster r(200, 40);
    // An end too far out drops the whole line, even though part of it would cross the raster. With
    // -3000 the line is accepted and clipped to x 0 to 100, which is 101 pixels.
    thin_line(r.surface, -5000, 10, 100, 10);
    EXPECT_EQ(r.count(1), 0);
    thin_line(r.surface, -3000, 10, 100, 10);
    EXPECT_EQ(r.count(1), 101);
    EXPECT_EQ(r.at(100, 10), 1);
    EXPECT_EQ(r.at(0, 10), 1);

    // A smaller clipping rectangle: nothing outside it is written (Raster::put checks the raster).
    Raster c(60, 60);
    c.surface.clip_x1 = 10, c.surface.clip_y1 = 10, c.surface.clip_x2 = 40, c.surface.clip_y2 = 40;
    thin_line(c.surface, 0, 0, 59, 59);
    thin_line(c.surface, 59, 0, 0, 59);
    thin_line(c.surface, 5, 5, 5, 50);  // wholly outside
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            if (c.at(x, y)) {
                EXPECT_TRUE(c.surface.inside_clip(x, y)) << x << "," << y;
            }
    // The first diagonal passes exactly through these two corners. They must be set, because the
    // clip edges are inclusive and clipping must not move the line off its path.
    EXPECT_EQ(c.at(10, 10), 1);
    EXPECT_EQ(c.at(40, 40), 1);
}

TEST(Polyline, ExclusiveOrBoxAndClosedPolylineRestoreTheScreen) {
    Raster r(40, 40);
    r.exclusive_or = true;
    box(r.surface, 5, 5, 30, 20);
    // The box is 26 wide and 16 high. The sum counts each corner in two sides, so 4 is taken off,
    // giving 80; a corner written twice would vanish under exclusive-or and lower the count.
    EXPECT_EQ(r.count(1), 2 * 26 + 2 * 16 - 4);  // every corner written once
    box(r.surface, 5, 5, 30, 20);
    EXPECT_EQ(r.count(1), 0);

    const Point closed[] = {P(2, 2), P(20, 4), P(10, 30), P(2, 2)};
    polyline(r.surface, closed);
    int drawn = r.count(1);
    EXPECT_GT(drawn, 0);
    polyline(r.surface, closed);
    EXPECT_EQ(r.count(1), 0);
    // polyline must leave the flag off when it returns, otherwise the next separate line would
    // lose its last pixel.
    EXPECT_FALSE(r.surface.skip_last);
}

TEST(PolygonFill, ConcaveShapeLeavesItsNotchEmpty) {
    Raster r(40, 40);
    // A U: the notch between x 12 and 24 above y 20 stays empty.
    Point u[] = {P(4, 4), P(12, 4), P(12, 20), P(24, 20), P(24, 4), P(32, 4), P(32, 30), P(4, 30), P(4, 4)};
    // Row 10 meets the outline at x 4, 12, 24 and 32 and gets two spans, leaving x 18 between them
    // empty. Row 25 lies below the notch and is filled right across.
    fill_polygon(r.surface, u);
    SCOPED_TRACE(r.picture());
    EXPECT_EQ(r.at(6, 10), 1);
    EXPECT_EQ(r.at(28, 10), 1);
    EXPECT_EQ(r.at(18, 25), 1);
    EXPECT_EQ(r.at(18, 10), 0);
    EXPECT_EQ(r.at(3, 10), 0);
    // Spans end before the right edge; the lowest row gets none.
    EXPECT_EQ(r.at(32, 10), 0);
    EXPECT_EQ(r.at(10, 30), 0);
    EXPECT_EQ(r.at(4, 4), 1);
}

// The list has to end with its first point. fill_polygon enforces this by overwriting the last
// entry, so the array must be writable and a caller must add the closing point itself.
TEST(PolygonFill, ClosingRulesOfTheCorners) {
    Raster r(40, 40);
    Point closed_triangle[] = {P(2, 2), P(30, 2), P(2, 30), P(2, 2)};
    fill_polygon(r.surface, closed_triangle);
    EXPECT_GT(r.count(1), 300);

    Raster open(40, 40);
    Point three[] = {P(2, 2), P(30, 2), P(2, 30)};
    // With three points the third becomes (2, 2), and what remains runs from (2, 2) to (30, 2) and
    // back, which encloses nothing.
    fill_polygon(open.surface, three);
    EXPECT_EQ(open.count(1), 0);
    EXPECT_EQ(three[2], P(2, 2));  // the last point closes the list
}

TEST(PolygonFill, TooManyEdgesRaises29BeforeDrawing) {
    Raster r(40, 40);
    std::vector<Point> many(1026);
    // The row changes from each point to the next, so there are no horizontal edges among the
    // 1025, and the count does not depend on how those are treated.
    for (size_t i = 0; i < many.size(); ++i) many[i] = P(static_cast<int>(i % 30), static_cast<int>(i % 7) * 5);
    try {
        fill_polygon(r.surface, many);
        FAIL() << "no error";
    } catch (const RunError& e) {
        EXPECT_EQ(e.number, 29);
    }
    // The error has to come before the first pixel, so a refused polygon leaves the screen as it
    // was.
    EXPECT_EQ(r.writes, 0);
}

TEST(PolygonFill, FillPatternRowsFollowScreenRows) {
    Raster r(16, 16);
    r.second_colour = 2;
    r.surface.fill = fill_pattern(29);  // FF 00 00 00 FF 00 00 00
    fill_rectangle(r.surface, 0, 0, 15, 15);
    // The pattern repeats after eight rows: row 0 is FF and takes the colour, row 1 is 00 and
    // takes the second colour, and row 12 uses entry 12 - 8 = 4, again FF.
    EXPECT_EQ(r.at(3, 0), 1);
    EXPECT_EQ(r.at(3, 1), 2);
    EXPECT_EQ(r.at(3, 12), 1);
    // Numbers outside the table, above or below, fall back to pattern 1.
    EXPECT_EQ(fill_pattern(37), fill_pattern(1));
    EXPECT_EQ(fill_pattern(-1), fill_pattern(1));
}

// Unlike polygon spans, a filled rectangle includes its right and lower edges: 10 to 20 is 11
// pixels each way, so 121. Clipped at x 15, three rows of 6 remain.
TEST(FilledRectangle, OnePixelAndCornersInAnyOrder) {
    Raster a(40, 40), b(40, 40), one(40, 40);
    fill_rectangle(one.surface, 10, 10, 10, 10);
    EXPECT_EQ(one.count(1), 1);
    fill_rectangle(a.surface, 20, 20, 10, 10);
    fill_rectangle(b.surface, 10, 10, 20, 20);
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(a.count(1), 121);
    Raster c(40, 40);
    c.surface.clip_x2 = 15;
    fill_rectangle(c.surface, 10, 10, 39, 12);
    EXPECT_EQ(c.count(1), 6 * 3);
}

TEST(Arcs, CircleOutlineIsSymmetricAndClosed) {
    PointList pts;
    ellipse_outline_points(pts, 50, 50, 20, 20, false, 0, 0);
    EXPECT_EQ(pts.front(), pts.back());
    EXPECT_EQ(pts.front(), P(70, 50));
    // Offsets from the centre go into a set, so that for each point its mirror images across both
    // axes can be looked up whatever the order of the outline.
    std::set<std::pair<int, int>> set;
    for (Point p : pts) set.insert({p.x - 50, p.y - 50});
    for (auto [dx, dy] : set) {
        EXPECT_TRUE(set.count({-dx, dy})) << dx << "," << dy;
        EXPECT_TRUE(set.count({dx, -dy})) << dx << "," << dy;
    }
    Raster r(101, 101);
    // The outline starts and ends at (70, 50). Under exclusive-or a second write would clear that
    // pixel again, so the check below depends on this mode.
    r.exclusive_or = true;
    polyline(r.surface, pts);
    EXPECT_EQ(r.at(70, 50), 1);  // the closing pixel is written once
    EXPECT_EQ(r.at(30, 50), 1);
    EXPECT_EQ(r.at(50, 30), 1);
}

TEST(Arcs, AnglesSweepsAndSectors) {
    PointList pts;
    ellipse_outline_points(pts, 0, 0, 100, 100, true, 90, 0);  // end before start: 90 to 180
    EXPECT_EQ(pts.front(), P(0, -100));
    EXPECT_EQ(pts.back(), P(-100, 0));
    // A call replaces the former contents of the list. A sector begins and ends at the centre, so
    // it is already closed for fill_polygon; the last arc point lies just before the second
    // centre, at 89 degrees and not 90.
    ellipse_sector_points(pts, 0, 0, 100, 100, true, 0, 90);  // 0 to 89 between the centres
    EXPECT_EQ(pts.front(), P(0, 0));
    EXPECT_EQ(pts.back(), P(0, 0));
    EXPECT_EQ(pts[1], P(100, 0));
    EXPECT_EQ(pts[pts.size() - 2], P(r_cos(100, 89), -r_sin(100, 89)));
    ellipse_outline_points(pts, 0, 0, 10, 10, true, 0, 100000);  // a huge sweep stays bounded
    EXPECT_LE(pts.size(), 362u);
}

TEST(Arcs, TrigonometryAndDirections) {
    // Rounding 32767 x sin 3° would give 1715, so this entry pins the table's own value, and a
    // computed replacement would fail here.
    EXPECT_EQ(sine_table(3), 1716);
    EXPECT_EQ(sine_table(90), 32767);
    EXPECT_EQ(r_sin(100, 30), 49);  // truncated: 16383 x 100 / 32767
    EXPECT_EQ(r_cos(100, 0), 100);
    // Angles outside 0 to 359 are brought into range first: 450 - 360 = 90, and -90 gives the
    // negative full radius.
    EXPECT_EQ(r_sin(100, -90), -100);
    EXPECT_EQ(r_sin(100, 450), 100);
    struct Case {
        int dx, dy, angle;
    };
    // Screen y grows downwards, so a dy of -10 points up and means 90 degrees; angles run
    // anticlockwise.
    const Case cases[] = {{10, 0, 0}, {0, -10, 90}, {-10, 0, 180}, {0, 10, 270}, {10, -10, 45}, {-10, 10, 225}};
    for (const Case& c : cases) EXPECT_EQ(direction_angle(P(0, 0), P(c.dx, c.dy)), c.angle) << c.dx << "," << c.dy;
}

TEST(Shapes, RoundedBoxRadiusAndCurveEnds) {
    PointList pts;
    rounded_box_points(pts, 99, 39, 0, 0);
    EXPECT_EQ(pts.front(), P(99, 10));  // radius 10: centre (89, 10) at 0 degrees
    EXPECT_EQ(pts.front(), pts.back());
    int top = 1000;
    for (Point p : pts) top = std::min<int>(top, p.y);
    EXPECT_EQ(top, 0);

    // The height of this curve is 300 t (1 - t), which peaks at 75 for t = 0.5. The lower bound of
    // 74 leaves room for integer truncation.
    const Point control[4] = {P(0, 0), P(0, 100), P(100, 100), P(100, 0)};
    curve_points(pts, control);
    EXPECT_EQ(pts.front(), P(0, 0));
    EXPECT_EQ(pts.back(), P(100, 0));
    EXPECT_LE(pts.size(), 34u);
    int peak = 0;
    for (Point p : pts) peak = std::max<int>(peak, p.y);
    EXPECT_GE(peak, 74);
    EXPECT_LE(peak, 75);
}

TEST(ThickLines, ButtEndsAndWidth) {
    Raster r(60, 40);
    // A width of 5 on row 20 covers rows 18 to 22, two on either side. Rows 15 and 25 are checked
    // instead of the direct neighbours, which leaves some tolerance.
    r.surface.line_width = 5;
    line(r.surface, P(10, 20), P(40, 20));
    SCOPED_TRACE(r.picture());
    EXPECT_EQ(r.at(25, 20), 1);
    EXPECT_EQ(r.at(25, 18), 1);
    EXPECT_EQ(r.at(25, 22), 1);
    EXPECT_EQ(r.at(25, 15), 0);
    EXPECT_EQ(r.at(25, 25), 0);
    EXPECT_EQ(r.at(8, 20), 0);  // butt: nothing beyond the ends
    EXPECT_EQ(r.at(42, 20), 0);

    Raster square(60, 40);
    square.surface.line_width = 5;
    // Cap 1 lengthens the line beyond its ends by about half the width, so x 8, two before the
    // start, is now set.
    square.surface.cap = 1;
    line(square.surface, P(10, 20), P(40, 20));
    EXPECT_EQ(square.at(8, 20), 1);
}

// At the corner (20, 20) neither side covers (18, 18), since both begin at 20; only the round
// shape reaches it, at a distance of 2.8 within the radius of 4.5. The first corner is also where
// the polyline closes, so it checks that this place is joined like the others.
TEST(ThickLines, RoundJoinsOnAClosedPolylineFillTheCorners) {
    Raster r(80, 80);
    r.surface.line_width = 9;
    r.surface.cap = 2;
    r.surface.join = 2;
    const Point square[] = {P(20, 20), P(60, 20), P(60, 60), P(20, 60), P(20, 20)};
    polyline(r.surface, square);
    SCOPED_TRACE(r.picture());
    for (Point c : square) {
        EXPECT_EQ(r.at(c.x - 2, c.y - 2), 1);
        EXPECT_EQ(r.at(c.x + 2, c.y + 2), 1);
    }
    // The middle stays empty because a closed polyline is stroked and not filled.
    EXPECT_EQ(r.at(40, 40), 0);
}

}  // namespace
}  // namespace lyn::runtime::graphics
