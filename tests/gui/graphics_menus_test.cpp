// The pop-up menu and the menu bar on the graphics screen: the pixel layout
// at the screen's edges, drawing, keys and clicks in pixels, and the pixels
// under the box put back.
#include <gtest/gtest.h>

#include <functional>

#include "program/program_store.h"
#include "gui/menu_bar.h"
#include "gui/popup.h"
#include "runtime/run_state.h"
#include "runtime/graphics/graphics_state.h"
#include "machine/dos_blocks.h"
#include "dialog_test_support.h"

namespace lyn::gui {
namespace {

namespace gfx = runtime::graphics;

TEST(GraphicsPopupLayout, PixelBoxesMoveInsideTheScreen) {
    const PopupItems titled = split_popup_items("Title|one|two|three");  // 5 characters
    const PopupItems plain = split_popup_items("|one|two");
    const PopupMetrics m = graphics_metrics(16);
    struct Case {
        const PopupItems* items;
        int x, y;
        PopupPlacement placement;
        int top, left, height, width, first_item_row;
    };
    // Items are 18 pixels high, the title band 21, 4 pixels of frame above and below.
    // clang-format off
    const Case cases[] = {
        {&titled, 100,  50, PopupPlacement::Corner,        50, 100, 83, 56,  75},
        {&plain,  100,  50, PopupPlacement::Corner,        50, 100, 44, 40,  54},
        {&titled, 320, 240, PopupPlacement::Centred,      199, 292, 83, 56, 224},
        {&titled,   0,   0, PopupPlacement::ScreenCentre, 198, 292, 83, 56, 223},
        {&titled, 639, 479, PopupPlacement::Chained,      397, 584, 83, 56, 422},  // up and left into the screen
        {&titled,   0,   0, PopupPlacement::Corner,         0,   4, 83, 56,  25},  // 4 pixels from the left edge
        {&titled,  10,  10, PopupPlacement::Centred,        0,   4, 83, 56,  25},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        PopupBox box;
        ASSERT_TRUE(popup_layout(*c.items, c.x, c.y, c.placement, 640, 480, box, m));
        EXPECT_EQ(box.top, c.top);
        EXPECT_EQ(box.left, c.left);
        EXPECT_EQ(box.height, c.height);
        EXPECT_EQ(box.width, c.width);
        EXPECT_EQ(box.first_item_row, c.first_item_row);
    }
    PopupBox box;
    EXPECT_TRUE(popup_layout(titled, 0, 0, PopupPlacement::Corner, 60, 480, box, m));
    EXPECT_FALSE(popup_layout(titled, 0, 0, PopupPlacement::Corner, 59, 480, box, m));  // no room for the margin
    EXPECT_FALSE(popup_layout(titled, 0, 0, PopupPlacement::Corner, 640, 82, box, m));
}

// A host that samples the screen each time the dialog waits for an event.
class SamplingHost : public testing::WaitingHost {
public:
    std::function<void()> on_wait;
    bool next_event(machine::HostEvent& event, int timeout_ms) override {
        if (timeout_ms != 0 && on_wait) on_wait();
        return WaitingHost::next_event(event, timeout_ms);
    }
};

class GraphicsMenuTest : public ::testing::Test {
protected:
    GraphicsMenuTest() {
        m.set_host(&host);
        gfx::set_screen_mode(run, 18);
        // A pattern under everything, to see it come back.
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) g().driver.set_pixel(g(), x, y, (x / 3 + y / 5) % 16);
        pointer(632, 470);
    }
    gfx::GraphicsState& g() { return gfx::graphics(run); }
    DialogContext context() {
        DialogContext c{m, false, {}};
        c.graphics = &g();
        return c;
    }
    std::vector<int> pixels() {
        std::vector<int> out;
        for (int y = 0; y < 480; y += 3)
            for (int x = 0; x < 640; x += 3) out.push_back(g().driver.get_pixel(g(), x, y));
        return out;
    }
    void keys(std::initializer_list<uint16_t> codes) {
        for (uint16_t k : codes) {
            machine::HostEvent e;
            e.kind = machine::HostEvent::Kind::Key;
            e.bios_key = k;
            host.events.push_back(e);
        }
    }
    void pointer(int x, int y, uint8_t buttons = 0) {
        machine::HostEvent e;
        e.kind = machine::HostEvent::Kind::Mouse;
        e.mouse_x = x;
        e.mouse_y = y;
        e.mouse_buttons = buttons;
        host.events.push_back(e);
    }
    void click(int x, int y, uint8_t button = 1) {
        pointer(x, y, button);
        pointer(x, y, 0);
    }

    machine::Machine m;
    SamplingHost host;
    program::ProgramStore store{m};
    machine::FarPtr stack = machine::allocate_block(m, 16384);
    runtime::Run run{m, store, stack.segment, 16384, 16382};
};

TEST_F(GraphicsMenuTest, PopupDrawsItsBoxAndPutsThePixelsBack) {
    const auto before = pixels();
    // Box at (100, 50), 56 x 83: title band from y 54, items from y 75.
    int frame = -1, item1 = -1, item2 = -1, hot_line = -1;
    host.on_wait = [&] {
        if (frame >= 0) return;
        frame = g().driver.get_pixel(g(), 100, 60);
        item1 = g().driver.get_pixel(g(), 104, 76);  // the lit item's background
        item2 = g().driver.get_pixel(g(), 104, 94);
        hot_line = g().driver.get_pixel(g(), 110, 91);  // R underlined in the last row of its cell
    };
    keys({0x011B});
    EXPECT_EQ(popup(context(), "Title|_Red|_Green", 100, 50, 0), 0);
    const auto& e = g().element_colours;
    EXPECT_EQ(frame, e[element_pair::kFrame][0] & 15);
    EXPECT_EQ(item1, e[element_pair::kHighlight][0] & 15);
    EXPECT_EQ(item2, e[element_pair::kBox][1] & 15);
    EXPECT_EQ(hot_line, e[element_pair::kHighlight][1] & 15);
    EXPECT_EQ(pixels(), before);
}

TEST_F(GraphicsMenuTest, PopupKeysAndClicksInPixels) {
    // Items of "|_Red|_Green|~Grey|_Blue" at (100, 50): 18 pixels each from y 54.
    struct Case {
        std::function<void()> input;
        int expected;
    };
    const Case cases[] = {
        {[&] {
             keys({0x5000, 0x1C0D});
         },
         2},
        {[&] { keys({0x3062}); }, 4},
        {[&] { click(120, 54 + 3 * 18 + 9); }, 4},                       // Blue
        {[&] { click(120, 54 + 2 * 18 + 9), click(120, 54 + 18); }, 2},  // Grey is not selectable; Green's top row
        {[&] { click(120, 53 + 18), keys({0x1C0D}); }, 1},               // Red's bottom row
        {[&] { click(101, 60), keys({0x011B}); }, 0},                    // the frame is no item
        {[&] { pointer(120, 54 + 3 * 18 + 1), keys({0x1C0D}); }, 4},     // moving highlights
        {[&] { click(120, 60, 2); }, 0},                                 // a right click leaves
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        host.events.clear();
        pointer(632, 470);
        cases[i].input();
        EXPECT_EQ(popup(context(), "|_Red|_Green|~Grey|_Blue", 100, 50, 0), cases[i].expected);
    }
}

TEST_F(GraphicsMenuTest, PopupThatCannotFitReturnsMinusOne) {
    std::string wide = "|" + std::string(80, 'x') + "|y";
    EXPECT_EQ(popup(context(), wide, 0, 0, 0), popup_result::kDoesNotFit);
}

TEST_F(GraphicsMenuTest, MenuBarTitlesInPixelsAndTheCoveredPixelsBack) {
    MenuBar bar;
    add_menu_title(bar, "_File", {"_Open", "_Save"});
    add_menu_title(bar, "_Edit", {"_Cut", "_Copy", "_Paste"});  // columns 7 to 10: x 56 to 87
    draw_menu_bar(context(), bar);
    EXPECT_EQ(menu_title_at_point(context(), bar, 60, 17), 2);
    EXPECT_EQ(menu_title_at_point(context(), bar, 60, 18), 0);  // under the bar
    EXPECT_EQ(menu_title_at_point(context(), bar, 20, 5), 1);
    const auto before = pixels();

    struct Case {
        std::function<void()> input;
        int start;
        MenuChoice expected;
    };
    // Edit's list opens at (48, 18), its items 18 pixels high from y 22.
    const Case cases[] = {
        {[&] {
             keys({0x4D00, 0x5000, 0x1C0D});
         },
         1,
         {2, 2}},
        {[&] {
             keys({0x4B00, 0x4B00, 0x1C0D});
         },
         1,
         {1, 1}},  // Left from the first wraps
        {[&] { click(70, 22 + 2 * 18 + 4); }, 2, {2, 3}},
        {[&] { pointer(60, 8), keys({0x1C0D}); }, 1, {2, 1}},  // the pointer opens another title
        {[&] { click(400, 300); }, 1, {0, 0}},                 // outside
        {[&] { keys({0x011B}); }, 2, {0, 0}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        host.events.clear();
        pointer(632, 470);
        cases[i].input();
        MenuChoice c = run_menu_bar(context(), bar, cases[i].start);
        EXPECT_EQ(c.title, cases[i].expected.title);
        EXPECT_EQ(c.item, cases[i].expected.item);
        EXPECT_EQ(pixels(), before);
    }
}

}  // namespace
}  // namespace lyn::gui
