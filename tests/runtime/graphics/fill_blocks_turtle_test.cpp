// Seed fill, screen block strings and turtle command strings on an in-memory raster.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/graphics/flood_fill.h"
#include "runtime/graphics/geometry.h"
#include "runtime/graphics/screen_blocks.h"
#include "runtime/graphics/turtle_commands.h"
#include "test_raster.h"

namespace lyn::runtime::graphics {
namespace {

using testing::Raster;

// The box outline runs from 5 to 30 inclusive, which leaves 6 to 29 inside, 24 pixels each way.
// The outline must keep its colour 2 and the outside its 0.
TEST(FloodFill, FillsTheBoundedAreaOnly) {
    Raster r(40, 40);
    r.colour = 2;
    box(r.surface, 5, 5, 30, 30);
    r.colour = 3;
    flood_fill(r.surface, 10, 10, 0);
    // The picture is taken when this line runs, so it has to follow the drawing to show the result
    // of a failed check.
    SCOPED_TRACE(r.picture());
    EXPECT_EQ(r.count(3), 24 * 24);
    EXPECT_EQ(r.at(5, 10), 2);
    EXPECT_EQ(r.at(2, 2), 0);
}

TEST(FloodFill, StopsAtTheClippingRectangleAndEndsUnderExclusiveOr) {
    Raster r(40, 40);
    // Both clip edges belong to the rectangle: 10 to 19 is ten columns by ten rows, hence 100
    // pixels. There is no outline here, so the clip alone ends the fill.
    r.surface.clip_x1 = 10, r.surface.clip_y1 = 10, r.surface.clip_x2 = 19, r.surface.clip_y2 = 19;
    flood_fill(r.surface, 15, 15, 0);
    EXPECT_EQ(r.count(1), 100);

    // A write mode that leaves filled pixels in the seed colour still ends.
    Raster x(30, 30);
    // Exclusive-or with colour 0 changes no pixel, so filled and unfilled places look the same. A
    // fill that judged its progress by reading pixels back would never finish.
    x.exclusive_or = true;
    x.colour = 0;
    flood_fill(x.surface, 3, 3, 0);
    EXPECT_EQ(x.count(0), 900);
}

// The teeth reach row 14 and the raster has 20 rows, so the gaps are joined only through rows 15
// to 19. From the seed at the top left the fill must go down, across and up again into each gap.
TEST(FloodFill, ConcaveAreasReachEveryPocket) {
    Raster r(40, 20);
    r.colour = 1;
    // Comb: teeth from the top, open at the bottom.
    for (int x = 4; x < 36; x += 4) thin_line(r.surface, x, 0, x, 14);
    r.colour = 5;
    flood_fill(r.surface, 1, 1, 0);
    SCOPED_TRACE(r.picture());
    EXPECT_EQ(r.count(0), 0);

    // A break abandons the fill and leaves what is drawn.
    Raster stopped(200, 200);
    int asked = 0;
    // The callback says stop the first time it is asked. The two checks then require that it is
    // asked after something was drawn and before the 40000 pixels are done.
    FillStop stop{&asked, [](void* c) { return ++*static_cast<int*>(c) > 0; }};
    flood_fill(stopped.surface, 1, 1, 0, stop);
    EXPECT_GT(stopped.count(1), 0);
    EXPECT_LT(stopped.count(1), 200 * 200);
}

// clamp_block changes the corners in place, putting them in order and inside the raster, so it
// must run before the size is computed from them. Corners 7, 7, 0, 0 become 0, 0, 7, 7, an 8 x 8
// block.
std::vector<uint8_t> grab(Raster& r, BlockFormat f, int x1, int y1, int x2, int y2) {
    EXPECT_TRUE(clamp_block(r.surface, x1, y1, x2, y2));
    std::vector<uint8_t> out(kBlockHeaderBytes + block_data_bytes(f, x2 - x1 + 1, y2 - y1 + 1));
    get_block(r.surface, f, x1, y1, x2, y2, out.data());
    return out;
}

// The steps 7 across and 3 down are not multiples of any colour count used here, so direct
// neighbours differ and a shift by one column or row is noticed.
void paint(Raster& r, int colours) {
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) r.raw(x, y) = (x * 7 + y * 3) % colours;
}

TEST(ScreenBlocks, SizesAndColumnsByLayout) {
    struct Case {
        BlockFormat f;
        int colours;
        size_t bytes;
        int last_changed;
    };
    // Sizes are the 6-byte header plus eight rows. Planes stores 9 columns for a width of 8, so a
    // row needs 2 bytes per plane: 6 + 2 x 8 x 4 = 70. TwoBit needs 18 bits, thus 3 bytes. The
    // extra column is drawn too, which is why the last changed column is 108 and not 107.
    const Case cases[] = {
        {{BlockLayout::Planes, 4}, 16, 70, 108},  // rows of 2 bytes, 4 planes, W + 1 columns
        {{BlockLayout::Bytes, 4}, 256, 70, 107},
        {{BlockLayout::Planes, 1}, 2, 22, 108},
        {{BlockLayout::TwoBit, 1}, 4, 6 + 3 * 8, 108},
    };
    for (const Case& c : cases) {
        Raster r(200, 20);
        paint(r, c.colours);
        std::vector<uint8_t> block = grab(r, c.f, 7, 7, 0, 0);
        EXPECT_EQ(block.size(), c.bytes);
        Raster target(200, 20);
        put_block(target.surface, c.f.layout, 100, 0, block.data(), block.size(), 1);
        for (int y = 0; y < 8; ++y)
            for (int x = 100; x < 108; ++x) ASSERT_EQ(target.at(x, y), r.at(x - 100, y)) << x << "," << y;
        // Finds the rightmost column that is not 0 in the whole target, so a stray pixel anywhere
        // to the right would show as well.
        int last = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 200; ++x)
                if (target.at(x, y)) last = std::max(last, x);
        EXPECT_EQ(last, c.last_changed) << "planes " << c.f.planes;
        EXPECT_EQ(target.at(99, 0) + target.at(100, 8), 0);
    }
}

TEST(ScreenBlocks, ModesClippingAndBadStrings) {
    Raster r(64, 32);
    paint(r, 16);
    BlockFormat f{BlockLayout::Planes, 4};
    std::vector<uint8_t> block = grab(r, f, 0, 0, 14, 9);
    std::vector<int> before = r.pixels;
    // Mode 3 is exclusive-or: the first put changes the picture and the second, at the same place,
    // restores it.
    put_block(r.surface, f.layout, 20, 5, block.data(), block.size(), 3);
    EXPECT_NE(r.pixels, before);
    put_block(r.surface, f.layout, 20, 5, block.data(), block.size(), 3);
    EXPECT_EQ(r.pixels, before);

    // A string one byte short of its data, or shorter than its header, draws nothing at all rather
    // than a part of the block.
    put_block(r.surface, f.layout, 20, 5, block.data(), block.size() - 1, 1);
    put_block(r.surface, f.layout, 20, 5, block.data(), 3, 1);
    EXPECT_EQ(r.pixels, before);

    // Clipped on the left: the stored pixels right of the edge land where they belong.
    Raster t(64, 32);
    // Clipping must skip stored pixels and not shift them. In row 1 the source has (4 x 7 + 3) mod
    // 16 = 15 at x 4, so the 0 expected there proves the cut, and x 6 still gets its own 13.
    t.surface.clip_x1 = 5;
    put_block(t.surface, f.layout, 0, 0, block.data(), block.size(), 1);
    EXPECT_EQ(t.at(4, 1), 0);
    EXPECT_EQ(t.at(6, 1), r.at(6, 1));

    // The results fit a wrap into 1 to 4, with 0 standing for 4: 5 - 4 = 1 and -2 + 4 = 2.
    EXPECT_EQ(put_mode(1), 1);
    EXPECT_EQ(put_mode(0), 4);
    EXPECT_EQ(put_mode(5), 1);
    EXPECT_EQ(put_mode(-2), 2);

    int x1 = -50, y1 = -50, x2 = -10, y2 = -10;
    EXPECT_FALSE(clamp_block(r.surface, x1, y1, x2, y2));
}

// Records what the turtle emits instead of drawing it. The output holds a pointer to this object,
// so it must outlive the run_turtle call. Colour -1 lies outside uint8_t and means that none was
// set.
struct Lines {
    std::vector<std::vector<int>> drawn;
    int colour = -1;
    TurtleOutput output() {
        return {this,
                [](void* c, int x1, int y1, int x2, int y2) {
                    static_cast<Lines*>(c)->drawn.push_back({x1, y1, x2, y2});
                },
                [](void* c, uint8_t v) { static_cast<Lines*>(c)->colour = v; }};
    }
};

void run(Turtle& t, Lines& l, const std::string& s, std::vector<double> numbers = {}) {
    run_turtle(t, reinterpret_cast<const uint8_t*>(s.data()), s.size(), numbers.data(),
               static_cast<int>(numbers.size()), l.output());
}

// Heading 0 points up, so y falls from 100 to 90; a right turn of 90 then makes x grow.
TEST(Turtle, HeadingUpAndClockwiseTurns) {
    Turtle t;
    Lines l;
    t.place(100, 100, 0);
    run(t, l, "FD 10 RT 90 FD 10");
    ASSERT_EQ(l.drawn.size(), 2u);
    EXPECT_EQ(l.drawn[0], (std::vector<int>{100, 100, 100, 90}));
    EXPECT_EQ(l.drawn[1], (std::vector<int>{100, 90, 110, 90}));
    EXPECT_DOUBLE_EQ(t.values[Turtle::kHeading], 90);
}

TEST(Turtle, NumbersFromTheStatementPenAndUnknownPairs) {
    struct Case {
        std::string commands;
        std::vector<double> numbers;
        std::vector<std::vector<int>> lines;
    };
    // A command without a number of its own takes the next one from the list, so "FD FD" uses 20
    // and then 30. An unknown pair such as XY is passed over. Lower case works, and both comma and
    // semicolon separate numbers; dr is relative, from 5, 5 to 8, 9. In the last row FD 4 becomes
    // 4 x 2 = 8 across, and BK 1 while heading down goes up 1 x 3.
    const std::vector<Case> cases = {
        {"FD", {20}, {{0, 0, 0, -20}}},
        {"FD FD", {20, 30}, {{0, 0, 0, -20}, {0, -20, 0, -50}}},
        {"PU FD 10 PD FD 10", {}, {{0, -10, 0, -20}}},
        {"XY FD 5", {}, {{0, 0, 0, -5}}},
        {"ma 5,5 dr 3;4", {}, {{5, 5, 8, 9}}},
        {"SX 2 SY 3 RT 90 FD 4 TT 180 BK 1", {}, {{0, 0, 8, 0}, {8, 0, 8, -3}}},
    };
    for (const Case& c : cases) {
        // A new turtle for each row, so that pen, scale and heading do not carry over.
        Turtle t;
        Lines l;
        run(t, l, c.commands, c.numbers);
        EXPECT_EQ(l.drawn, c.lines) << c.commands;
    }
    Turtle t;
    Lines l;
    // The colour is cut to a byte, 260 - 256 = 4, and coordinates are truncated towards zero, so
    // -3.9 gives -3 and not -4. MA moves without drawing.
    run(t, l, "CO 260 MA 7.9,-3.9");
    EXPECT_EQ(l.colour, 4);
    EXPECT_EQ(t.x, 7);
    EXPECT_EQ(t.y, -3);
    EXPECT_TRUE(l.drawn.empty());
}

}  // namespace
}  // namespace lyn::runtime::graphics
