// The text screen driver through video memory: window, wrap, clipping,
// scrolling, control characters and the column counter.
#include "runtime/io/text_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "machine/machine.h"

using namespace lyn;
using runtime::io::TextScreen;

namespace {

// Writes strings through the driver and reads the cells back, checking text, cursor and column
// counter together. SetUp floods the screen with 'Z', so a cell written by mistake stands out. The
// window is given in cells counted from 0 with its right and bottom edges exclusive, while
// set_row, set_column and their getters count from 1 inside the window.
class TextScreenTest : public ::testing::Test {
protected:
    machine::Machine m;
    TextScreen screen{m};
    // A write continues from the value the one before it left here, so the counter spans several
    // calls.
    uint16_t column = 0;

    void SetUp() override {
        // A marker everywhere, so that writes outside the window show.
        for (int r = 0; r < screen.rows(); ++r)
            for (int c = 0; c < screen.columns(); ++c) screen.put_cell(c, r, 'Z', 7);
    }
    void write(const std::string& s, uint8_t threshold = 32) {
        screen.write(reinterpret_cast<const uint8_t*>(s.data()), s.size(), threshold, column, nullptr);
    }
    std::string row_text(int row, int from, int count) {
        std::string out;
        for (int c = from; c < from + count; ++c) out += static_cast<char>(screen.cell(c, row) & 0xFF);
        return out;
    }
};

// The window covers cells 10 to 14, so the sixth letter wraps. The counter still reaches 7,
// because wrapping does not reset it.
TEST_F(TextScreenTest, TextWrapsAtTheWindowEdgeAndStaysInsideIt) {
    screen.set_window(10, 5, 15, 8);
    screen.set_row(1);
    screen.set_column(1);
    write("abcdefg");
    EXPECT_EQ(row_text(5, 9, 7), "ZabcdeZ");
    EXPECT_EQ(row_text(6, 9, 7), "ZfgZZZZ");
    EXPECT_EQ(screen.column(), 3);
    EXPECT_EQ(screen.row(), 2);
    EXPECT_EQ(column, 7);
}

TEST_F(TextScreenTest, WithoutWrapALineIsClippedUntilACarriageReturn) {
    screen.set_window(10, 5, 15, 8);
    screen.set_row(1);
    screen.set_column(1);
    screen.set_wrap(false);
    write("abcdefg\r\nxy");
    EXPECT_EQ(row_text(5, 9, 7), "ZabcdeZ");
    EXPECT_EQ(row_text(6, 9, 7), "ZxyZZZZ");
    EXPECT_EQ(column, 2);
}

TEST_F(TextScreenTest, TheLastRowScrollsOnlyTheWindowOrIsOverwritten) {
    for (bool scroll : {true, false}) {
        // The second pass needs its markers back, since the first leaves text and blanks in the
        // window.
        SetUp();
        column = 0;
        screen.set_window(2, 2, 6, 4);
        screen.set_row(1);
        screen.set_column(1);
        screen.set_scroll(scroll);
        screen.clear_scroll_count();
        screen.set_attribute(0x1E);
        write("1\r\n2\r\n3");
        if (scroll) {
            EXPECT_EQ(row_text(2, 1, 6), "Z2ZZZZ");  // copied up with the window's columns only
            EXPECT_EQ(row_text(3, 1, 6), "Z3   Z");  // the new row is blank in the attribute
            EXPECT_EQ(screen.cell(5, 3) >> 8, 0x1E);
            EXPECT_EQ(screen.scroll_count(), 1u);
        } else {
            // Without scrolling, the 3 is written on the last row over the 2, and the 1 stays.
            EXPECT_EQ(row_text(2, 1, 6), "Z1ZZZZ");
            EXPECT_EQ(row_text(3, 1, 6), "Z3ZZZZ");
            EXPECT_EQ(screen.scroll_count(), 0u);
        }
        EXPECT_EQ(row_text(1, 1, 6), "ZZZZZZ");
        EXPECT_EQ(row_text(4, 1, 6), "ZZZZZZ");
    }
}

TEST_F(TextScreenTest, ControlCharactersAndTheColumnCounter) {
    // After two letters the tab blanks the cells up to column 8, so c lands there and the counter
    // becomes 9.
    write("ab\tc");
    EXPECT_EQ(row_text(0, 0, 9), "ab      c");
    EXPECT_EQ(column, 9);
    // Backspace moves without erasing: from 9 back to 7, where X is written, while c at 8
    // survives.
    write("\b\bX");
    EXPECT_EQ(row_text(0, 7, 2), "Xc");
    EXPECT_EQ(column, 8);
    write("\x01", 32);  // ignored below the threshold
    EXPECT_EQ(screen.cell(8, 0) & 0xFF, 'c');
    write("\x01", 0);  // shown as a character on the raw screen channel
    EXPECT_EQ(screen.cell(8, 0) & 0xFF, 1);
    write("\r");
    EXPECT_EQ(column, 0);
    EXPECT_EQ(screen.column(), 1);
}

TEST_F(TextScreenTest, ClearFillsTheScreenAndHomesToTheWindow) {
    screen.set_window(3, 4, 20, 10);
    screen.set_attribute(0x70);
    screen.clear();
    // The corners lie outside the window and are cleared too; the window only decides where the
    // cursor goes.
    EXPECT_EQ(screen.cell(0, 0), 0x7020);
    EXPECT_EQ(screen.cell(79, 24), 0x7020);
    EXPECT_EQ(screen.absolute_column(), 3);
    EXPECT_EQ(screen.absolute_row(), 4);
    screen.set_column(500);  // clamped to the window
    EXPECT_EQ(screen.absolute_column(), 19);
}

}  // namespace
