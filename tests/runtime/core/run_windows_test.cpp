// Run-time windows: visible rectangles, the stacking order and the redraw
// messages that opening, topping, moving, sizing and closing post.
#include "runtime/core/run_windows.h"

#include <gtest/gtest.h>

#include "program/program_store.h"
#include "machine/machine.h"
#include "errors/run_error.h"
#include "runtime/core/run_events.h"
#include "runtime/run_state.h"
#include "runtime/graphics/graphics_state.h"
#include "machine/dos_blocks.h"

using namespace lyn;
using namespace lyn::runtime;
using gui::Box;

namespace {

// Takes both arguments by value and returns the pieces, so each table row can be compared with one
// expression; visible_rects itself hands its result back through out.
std::vector<Box> visible(Box start, std::vector<Box> above) {
    std::vector<Box> out;
    visible_rects(start, above, out);
    return out;
}

// A Box is x, y, width, height, so r covers columns 0 to 99 and a window starting at x 100 only
// touches it. A window in the middle cuts r into at most four pieces: for {40, 30, 20, 10} the
// strips above and below keep the full width, while left and right share rows 30 to 39.
TEST(VisibleRects, SplitsAroundEachOverlapInOrder) {
    const Box r{0, 0, 100, 100};
    struct Case {
        const char* what;
        std::vector<Box> above;
        std::vector<Box> want;
    };
    // In the last row the first window leaves {0, 0, 100, 40} and {0, 60, 100, 40}. The column at
    // x 10 to 19 then splits each into a left and a right part, and both parts of the upper piece
    // come before those of the lower one. Pieces of zero width or height are dropped, as "corner"
    // shows.
    const Case cases[] = {
        {"nothing above", {}, {r}},
        {"apart", {{200, 0, 10, 10}}, {r}},
        {"touching edges do not overlap", {{100, 0, 10, 100}, {0, 100, 100, 5}}, {r}},
        {"covered", {{-5, -5, 200, 200}}, {}},
        {"hole in the middle: above, left, right, below",
         {{40, 30, 20, 10}},
         {{0, 0, 100, 30}, {0, 30, 40, 10}, {60, 30, 40, 10}, {0, 40, 100, 60}}},
        {"corner", {{50, 50, 100, 100}}, {{0, 0, 100, 50}, {0, 50, 50, 50}}},
        // Each piece of the first split goes on against the second window.
        {"two windows", {{0, 0, 50, 100}, {50, 0, 50, 50}}, {{50, 50, 50, 50}}},
        {"two windows, pieces kept in order",
         {{0, 40, 100, 20}, {10, 0, 10, 100}},
         {{0, 0, 10, 40}, {20, 0, 80, 40}, {0, 60, 10, 40}, {20, 60, 80, 40}}},
    };
    for (const Case& c : cases) EXPECT_EQ(visible(r, c.above), c.want) << c.what;
}

// The members are built in the order they stand: the store and the stack block need the machine,
// and the run needs all three. Moving one up would use an object before it exists.
class RunWindowsTest : public ::testing::Test {
protected:
    machine::Machine m;
    program::ProgramStore store{m};
    FarPtr stack = machine::allocate_block(m, 4096);
    runtime::Run run{m, store, stack.segment, 4096, 4094};

    // The expected numbers in the tests below depend on this mode: the default places come from
    // 640 x 480, and field 14 starts at the 16 of its font.
    void SetUp() override {
        install_window_hooks();
        graphics::set_screen_mode(run, 18);  // 640 x 480, 16-pixel characters
    }
    // Takes one event off the queue, so consecutive calls also check the order of posting. The
    // rectangle is read from the event buffer, cells 7 to 10, and must be read before the next
    // poll. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    Box next_message() {
        EXPECT_EQ(poll_event(run), event_type::kRedraw);
        const auto& w = events(run).buffer;
        return {w[7], w[8], w[9], w[10]};
    }
    // next_visible gets no window number, so the position of the walk is kept in the run; finish
    // one walk before starting another. An empty box ends it, also at once for a closed window.
    std::vector<Box> rects_of(int n) {
        std::vector<Box> out;
        for (Box b = first_visible(run, n); !b.empty(); b = next_visible(run)) out.push_back(b);
        return out;
    }
    int field(int k) { return window_field(run, k); }
    // Gives the number of the RunError, or 0 when nothing was thrown. The parameter is a plain
    // function pointer, so a lambda passed here must not capture.
    int raised(void (*f)(runtime::Run&, int), int n) {
        try {
            f(run, n);
        } catch (const RunError& e) {
            return e.number;
        }
        return 0;
    }
};

// The strip takes 21 rows and each quarter is 319 x 229, so the lower pair starts at 21 + 229 =
// 250 and ends at row 479.
TEST_F(RunWindowsTest, DefaultPlacesAreTheQuartersBelowAStrip) {
    const Box want[] = {{0, 21, 319, 229}, {319, 21, 319, 229}, {0, 250, 319, 229}, {319, 250, 319, 229}};
    for (int n = 1; n <= 4; ++n) {
        open_window(run, n);
        EXPECT_EQ(windows(run).records[static_cast<size_t>(n)].outer, want[n - 1]) << n;
        EXPECT_EQ(field(12), 0x2FF);
    }
    // Opening posts the work area: the frame, the title bar and the slider row and column taken off.
    EXPECT_EQ(next_message(), (Box{1, 42, 297, 187}));
    // Fields 16 to 19 list the open windows from the top down: 4 was opened last and comes first,
    // 1 lies at the bottom.
    EXPECT_EQ(field(16), 4);
    EXPECT_EQ(field(19), 1);
}

// With kind 0 the work area is the outer rectangle less one pixel on each side, so window 1 has
// {1, 1, 298, 198}. The frame of window 2 cuts it at rows 50 and 150 and at column 100; it reaches
// past the right edge, so there is no right piece.
TEST_F(RunWindowsTest, OverlappedWindowShowsThePartsOutsideTheUpperFrame) {
    open_window_at(run, 1, {0, 0, 300, 200}, 0);
    open_window_at(run, 2, {100, 50, 300, 100}, 0);
    kill_menu_bar(run);
    EXPECT_EQ(rects_of(1), (std::vector<Box>{{1, 1, 298, 49}, {1, 50, 99, 100}, {1, 150, 298, 49}}));
    EXPECT_EQ(rects_of(2), (std::vector<Box>{{101, 51, 298, 98}}));
    EXPECT_TRUE(rects_of(3).empty());   // closed
    // Number 0 walks the desktop. The four pieces are the area right of window 1 above window 2,
    // the area right of window 2, the area right of window 1 below window 2, and the full width
    // under both.
    EXPECT_EQ(rects_of(0).size(), 4u);  // the desktop around both
}

TEST_F(RunWindowsTest, ToppingAPartlyCoveredWindowAsksForItsWorkArea) {
    open_window_at(run, 1, {0, 0, 300, 200}, 0);
    open_window_at(run, 2, {400, 0, 100, 100}, 0);
    open_window_at(run, 3, {100, 50, 300, 100}, 0);
    // Opening posts messages too; they are drained first so that the next poll sees only what
    // top_window posts.
    while (poll_event(run) != event_type::kNone) {
    }
    top_window(run, 2);  // not covered: no message
    EXPECT_EQ(poll_event(run), event_type::kNone);
    EXPECT_EQ(field(16), 2);
    // Window 1 is partly under window 3, and the message names its whole work area rather than
    // just the covered part.
    top_window(run, 1);
    EXPECT_EQ(next_message(), (Box{1, 1, 298, 198}));
    // The order was 2, 3, 1 before the call. The topped window moves to the front, the others keep
    // their order, and unused places read 0.
    EXPECT_EQ((std::array{field(16), field(17), field(18), field(19)}), (std::array{1, 2, 3, 0}));
    EXPECT_EQ(windows(run).current, 1);
}

TEST_F(RunWindowsTest, ClosingTheTopWindowMakesTheNextOneCurrent) {
    open_window_at(run, 1, {0, 0, 300, 200}, 0);
    open_window_at(run, 2, {100, 50, 300, 100}, 0);
    while (poll_event(run) != event_type::kNone) {
    }
    close_window(run, 2);
    // The box is the outer rectangle of the closed window, frame included, and not its work area
    // as when opening.
    EXPECT_EQ(next_message(), (Box{100, 50, 300, 100}));
    EXPECT_EQ(field(16), 1);
    EXPECT_EQ(windows(run).current, 1);
    EXPECT_EQ(poll_event(run), event_type::kNone);
    EXPECT_EQ(events(run).buffer[9], 1);  // the poll reports the current window
    // A valid number whose window is closed is ignored, whereas the 5 below is out of range and
    // raises 48.
    close_window(run, 2);                 // not in the order: nothing
    close_window(run, 1);
    EXPECT_EQ(windows(run).current, 0);
    EXPECT_EQ(field(16), 0);
    EXPECT_EQ(raised(close_window, 5), 48);
}

TEST_F(RunWindowsTest, MovingAndSizingPostTheUncoveredParts) {
    open_window_at(run, 1, {100, 100, 200, 100}, 0);
    while (poll_event(run) != event_type::kNone) {
    }
    // The old rectangle ends at column 299 and row 199, both inside the new one at 150, 120, so
    // only bands above and left come free. The left band starts at row 120 because the upper one
    // already has the rows before it.
    move_window(run, 1, 150, 120);
    EXPECT_EQ(next_message(), (Box{100, 100, 200, 20}));  // the band above
    EXPECT_EQ(next_message(), (Box{100, 120, 50, 80}));   // the band left
    EXPECT_EQ(poll_event(run), event_type::kNone);
    EXPECT_EQ(field(0), 150);
    EXPECT_EQ(field(4), 151);
    size_window(run, 1, 100, 150);
    // Each side is the larger of old and new: 200 against 100 across, 100 against 150 down. One
    // box thus covers both the strip given up and the rows gained.
    EXPECT_EQ(next_message(), (Box{150, 120, 200, 150}));  // the larger width and height
    EXPECT_EQ((std::array{field(2), field(3)}), (std::array{100, 150}));
}

// Two errors are told apart: 48 for a number outside the range, 50 for a valid window that is not
// on top. Zero is refused here although first_visible accepts it for the desktop.
TEST_F(RunWindowsTest, WindowNumbersAreChecked) {
    open_window_at(run, 1, {0, 0, 100, 100}, 0);
    open_window_at(run, 2, {200, 0, 100, 100}, 0);
    auto move1 = [](runtime::Run& r, int n) { move_window(r, n, 10, 10); };
    EXPECT_EQ(raised(move1, 1), 50);  // not on top
    EXPECT_EQ(raised(move1, 0), 48);
    EXPECT_EQ(raised(move1, 5), 48);
    EXPECT_EQ(raised(top_window, -1), 48);
    EXPECT_EQ(raised(open_window, 5), 48);
    EXPECT_EQ(raised([](runtime::Run& r, int n) { open_window_at(r, n, {0, 0, 50, 50}, 0); }, 0), 48);
    EXPECT_EQ(raised([](runtime::Run& r, int n) { set_window_text(r, n, "x", false); }, 0), 48);
}

TEST_F(RunWindowsTest, FieldsSetLimitedAndAModeChangeForgetsEverything) {
    open_window_at(run, 1, {0, 0, 200, 200}, 0x3FF);
    // Fields 8 and 9 are held within 0 to 1000, so 2000 becomes 1000 and -5 becomes 0. Field 13
    // keeps 0x11 of 0x7011, and a write to field 3 is ignored without an error.
    set_window_field(run, 8, 2000);
    set_window_field(run, 9, -5);
    set_window_field(run, 13, 0x7011);  // only bits of the kind flags
    set_window_field(run, 3, 7);        // the rectangle is not set this way
    EXPECT_EQ((std::array{field(8), field(9), field(13), field(3)}), (std::array{1000, 0, 0x11, 200}));
    EXPECT_EQ(field(14), 16);
    set_window_field(run, 14, 8);  // the ROM fonts' heights only
    // 9 is not one of the accepted heights, so the 8 set just before stays.
    set_window_field(run, 14, 9);
    EXPECT_EQ(field(14), 8);
    EXPECT_EQ(field(25), 0);
    // Setting the same mode again is enough to close the windows. With none open, fields 0, 2 and
    // 3 describe the whole screen.
    graphics::set_screen_mode(run, 18);
    EXPECT_FALSE(windows(run).open[1]);
    EXPECT_EQ(field(16), 0);
    EXPECT_EQ((std::array{field(0), field(2), field(3)}), (std::array{0, 640, 480}));
}

}  // namespace
