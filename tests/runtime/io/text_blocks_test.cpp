// Text windows, frames and blocks at the edges of the screen: windows that
// are too small or off the screen, frames that reach the last cell, blocks
// that do not fit or are no blocks at all.
#include "runtime/io/text_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/machine.h"
#include "runtime/io/text_screen.h"

using namespace lyn;
using namespace lyn::runtime::io;

namespace {

class TextBlocksTest : public ::testing::Test {
protected:
    machine::Machine m;
    TextScreen screen{m};

    void SetUp() override {
        for (int r = 0; r < screen.rows(); ++r)
            for (int c = 0; c < screen.columns(); ++c) screen.put_cell(c, r, 'Z', 7);
    }
    uint8_t ch(int col, int row) { return static_cast<uint8_t>(screen.cell(col - 1, row - 1)); }
    // The screen's words just past its last row.
    uint16_t past_the_page() { return m.memory().read16(uint32_t{m.video().mode().segment} * 16 + 4000); }
};

TEST_F(TextBlocksTest, WindowsAreOrderedClampedAndWidenedWhenTooSmall) {
    struct Case {
        int x1, y1, x2, y2;
        int left, top, width, height;
    };
    // clang-format off
    const Case cases[] = {
        // x1   y1   x2   y2    left top width height
        {  5,  10,  14,  12,     4,   9,  10,  3 },   // plain
        { 14,  12,   5,  10,     4,   9,  10,  3 },   // corners the other way round
        { 10,   5,  10,  20,     0,   4,  80, 16 },   // one column wide: whole width
        {  1,   7,  80,   7,     0,   0,  80, 25 },   // one row high: whole height
        {  0,  -3, 200,  99,     0,   0,  80, 25 },   // beyond the screen: clamped
        { 90,  30, 120,  40,     0,   0,  80, 25 },   // wholly off the screen
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2);
        clip_text_window(screen, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(screen.window_left(), c.left);
        EXPECT_EQ(screen.window_top(), c.top);
        EXPECT_EQ(screen.window_width(), c.width);
        EXPECT_EQ(screen.window_height(), c.height);
    }
}

TEST_F(TextBlocksTest, AFrameAroundTheWholeScreenReachesTheLastCellWithoutScrolling) {
    clip_text_window(screen, 10, 10, 20, 20);
    draw_text_frame(screen, 2, 1, 1, 80, 25, false);
    EXPECT_EQ(ch(1, 1), 0xC9);
    EXPECT_EQ(ch(80, 1), 0xBB);
    EXPECT_EQ(ch(1, 25), 0xC8);
    EXPECT_EQ(ch(80, 25), 0xBC);
    EXPECT_EQ(ch(40, 25), 0xCD);
    EXPECT_EQ(ch(80, 12), 0xBA);
    EXPECT_EQ(ch(2, 2), 'Z');  // the inside stays
    EXPECT_EQ(screen.window_width(), 80);
    EXPECT_EQ(screen.window_height(), 25);
}

TEST_F(TextBlocksTest, AFrameHangingOffTheScreenDrawsOnlyItsVisibleCells) {
    const uint16_t after = past_the_page();
    draw_text_frame(screen, 1, 70, 20, 32767, 32767, true);
    EXPECT_EQ(ch(70, 20), 0xDA);
    EXPECT_EQ(ch(80, 20), 0xC4);
    EXPECT_EQ(ch(70, 25), 0xB3);
    EXPECT_EQ(ch(75, 25), ' ');
    EXPECT_EQ(ch(69, 20), 'Z');
    EXPECT_EQ(past_the_page(), after);
    draw_text_frame(screen, 1, -32768, -32768, 3, 3, false);
    EXPECT_EQ(ch(3, 3), 0xD9);
    EXPECT_EQ(ch(1, 3), 0xC4);
}

TEST_F(TextBlocksTest, BlocksReadBlanksOffTheScreenAndAreClippedWhenPut) {
    const TextBlockSize size = text_block_size(79, 24, 82, 26);
    ASSERT_EQ(size.columns, 4);
    ASSERT_EQ(size.rows, 3);
    std::vector<uint8_t> block(size.bytes());
    screen.put_cell(78, 23, 'a', 0x1F);
    get_text_block(screen, 82, 26, 79, 24, block.data());  // corners either way round
    EXPECT_EQ(block[4], 0xFF);
    EXPECT_EQ(block[5], 0xFF);
    EXPECT_EQ(block[6], 'a');
    EXPECT_EQ(block[7], 0x1F);
    EXPECT_EQ(block[6 + 2 * 2], 0x20);  // column 81: off the screen
    EXPECT_EQ(block[6 + 2 * 2 + 1], 0x07);

    const uint16_t after = past_the_page();
    put_text_block(screen, 80, 25, block.data(), block.size());
    EXPECT_EQ(ch(80, 25), 'a');
    EXPECT_EQ(ch(1, 1), 'Z');  // nothing wrapped round
    EXPECT_EQ(past_the_page(), after);
}

TEST_F(TextBlocksTest, StringsThatAreNoCompleteBlockChangeNothing) {
    std::vector<uint8_t> block(text_block_size(1, 1, 3, 2).bytes(), 'q');
    block[0] = 3;
    block[1] = 0;
    block[2] = 2;
    block[3] = 0;
    block[4] = block[5] = 0xFF;
    std::vector<uint8_t> wrong_marker = block;
    wrong_marker[5] = 0xFE;
    // A header claiming more cells than the string holds.
    std::vector<uint8_t> too_short = block;
    too_short[2] = 200;
    for (const auto* b : {&wrong_marker, &too_short}) {
        put_text_block(screen, 1, 1, b->data(), b->size());
        EXPECT_EQ(ch(1, 1), 'Z');
    }
    put_text_block(screen, 1, 1, block.data(), 3);
    EXPECT_EQ(ch(1, 1), 'Z');
    put_text_block(screen, 1, 1, block.data(), block.size());
    EXPECT_EQ(ch(3, 2), 'q');
}

TEST_F(TextBlocksTest, PageTextStopsAtColumn80AndStaysOnThePage) {
    auto& mem = m.memory();
    const uint32_t base = uint32_t{m.video().mode().segment} * 16;
    const std::string s = "abcdefghij";
    const auto* chars = reinterpret_cast<const uint8_t*>(s.data());
    write_page_text(mem, base, 75, 1, 0x70, chars, s.size());
    EXPECT_EQ(mem.read16(base + 74 * 2), 0x7061);
    EXPECT_EQ(mem.read16(base + 79 * 2), 0x7066);
    EXPECT_EQ(ch(1, 2), 'Z');
    const uint16_t after = past_the_page();
    for (auto [x, y] : {std::pair{1, 26}, {81, 1}, {0, 1}, {1, 0}})
        write_page_text(mem, base, x, y, 7, chars, s.size());
    EXPECT_EQ(past_the_page(), after);
    EXPECT_EQ(ch(1, 1), 'Z');
}

}  // namespace
