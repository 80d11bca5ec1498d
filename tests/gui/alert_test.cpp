// The text-mode alert box: geometry, frame, buttons, keys, mouse, restoring.
#include "gui/alert.h"

#include "dialog_test_support.h"

namespace lyn::gui {
namespace {

using machine::MachineStop;

class AlertTest : public testing::DialogTest {};

TEST_F(AlertTest, BoxIsCentredWithDoubleFrameTextAndButtons) {
    keys({0x011B});
    EXPECT_EQ(alert(context(), 1, "Kill Program ?", 1, " _Yes |  _No  "), 0);
    const auto& v = last_shown();
    // 14 text columns, two buttons of 8: 20 x 6 at column 30, row 9.
    EXPECT_EQ(ch(v, 9, 30), 0xC9);
    EXPECT_EQ(ch(v, 9, 31), 0xCD);
    EXPECT_EQ(ch(v, 9, 49), 0xBB);
    EXPECT_EQ(ch(v, 10, 30), 0xBA);
    EXPECT_EQ(ch(v, 10, 49), 0xBA);
    EXPECT_EQ(ch(v, 14, 30), 0xC8);
    EXPECT_EQ(ch(v, 14, 49), 0xBC);
    EXPECT_EQ(text(v, 10, 32, 14), "Kill Program ?");
    EXPECT_EQ(attr(v, 10, 32), colours.text);
    // The default button in the highlight frame and colour, its hotkey marked; the other plain.
    EXPECT_EQ(text(v, 12, 31, 17), "\x10 Yes  \x11 [  No  ]");
    EXPECT_EQ(attr(v, 12, 31), colours.highlight);
    EXPECT_EQ(attr(v, 12, 33), colours.hotkey_highlighted);
    EXPECT_EQ(attr(v, 12, 34), colours.highlight);
    EXPECT_EQ(attr(v, 12, 40), colours.text);
    EXPECT_EQ(attr(v, 12, 43), colours.hotkey);
    EXPECT_EQ(text(v, 13, 31, 18), std::string(18, ' '));
}

TEST_F(AlertTest, GeometryFollowsTextAndButtons) {
    struct Case {
        const char* text;
        const char* buttons;
        int width, height;
        const char* first_line;
    };
    for (const Case& c : {
             Case{"Program end", "Return", 15, 6, "Program end"},
             Case{"Really quit LYN-BASIC ?|program changed", "_Save+Quit|_Quit|_Cancel", 38, 7,
                  "Really quit LYN-BASIC ?"},
             Case{"Hello", "", 9, 4, "Hello"},
             Case{"a\\|b|c", "OK", 7, 7, "a|b"},
             Case{"back\\\\slash", "OK", 14, 6, "back\\slash"},
         }) {
        SCOPED_TRACE(c.text);
        host.shown.clear();
        keys({0x011B});
        alert(context(), 0, c.text, 1, c.buttons);
        const auto& v = last_shown();
        int left = (80 - c.width) / 2, top = (25 - c.height) / 2;
        EXPECT_EQ(ch(v, top, left), 0xC9);
        EXPECT_EQ(ch(v, top, left + c.width - 1), 0xBB);
        EXPECT_EQ(ch(v, top + c.height - 1, left), 0xC8);
        EXPECT_EQ(ch(v, top + c.height - 1, left + c.width - 1), 0xBC);
        EXPECT_NE(ch(v, top, left + c.width), 0xCD);
        EXPECT_EQ(text(v, top + 1, left + 2, static_cast<int>(std::string_view(c.first_line).size())), c.first_line);
    }
}

TEST_F(AlertTest, KeysChooseButtons) {
    struct Case {
        std::vector<uint16_t> keys;
        int default_button;
        int expected;
    };
    // clang-format off
    for (const Case& c : {
             Case{{0x1579}, 1, 1},          // y
             Case{{0x1559}, 2, 1},          // Y
             Case{{0x316E}, 1, 2},          // n
             Case{{0x314E}, 1, 2},          // N
             Case{{0x011B}, 2, 0},          // Esc
             Case{{0x1C0D}, 1, 1},          // Enter takes the default
             Case{{0x1C0D}, 2, 2},
             Case{{0x4D00, 0x1C0D}, 1, 2},  // Right
             Case{{0x4D00, 0x4D00, 0x1C0D}, 1, 1},  // Right from the last wraps to the first
             Case{{0x4B00, 0x1C0D}, 1, 2},  // Left from the first wraps to the last
             Case{{0x4BE0, 0x1C0D}, 1, 2},  // the grey Left of the enhanced keyboard
             Case{{0x2D78, 0x3920, 0x1C0D}, 2, 2},  // a key that is no hotkey does nothing
             Case{{0x1C0D}, 7, 1},          // a default beyond the buttons highlights the first
         }) {
        // clang-format on
        for (uint16_t k : c.keys) keys({k});
        EXPECT_EQ(alert(context(), 1, "Kill Program ?", c.default_button, " _Yes |  _No  "), c.expected)
            << "first key " << std::hex << c.keys[0];
        EXPECT_TRUE(host.events.empty());
    }
}

TEST_F(AlertTest, HighlightMovesWithLeftAndRight) {
    keys({0x4D00, 0x4D00, 0x011B});
    alert(context(), 1, "?", 1, "A|B|C");
    // Before the last key: the third button is highlighted, the first is not.
    const auto& v = last_shown();
    // Three buttons of 3 in a box of 14 at column 33: at columns 34, 38 and 42 of row 12.
    EXPECT_EQ(ch(v, 12, 34), '[');
    EXPECT_EQ(attr(v, 12, 35), colours.text);
    EXPECT_EQ(ch(v, 12, 42), 0x10);
    EXPECT_EQ(attr(v, 12, 43), colours.highlight);
}

TEST_F(AlertTest, BoxThatDoesNotFitReturnsTheDefaultAtOnce) {
    fill_screen_pattern();
    auto before = video_cells();
    std::string seventeen = "1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17";
    EXPECT_EQ(alert(context(), 1, seventeen, 3, "A|B|C"), 3);
    EXPECT_EQ(alert(context(), 1, std::string(76, 'x'), 2, "OK"), 2);  // 80 wide: not narrower than the screen
    EXPECT_EQ(alert(context(), 1, "short", 2, std::string(80, 'x')), 2);
    EXPECT_EQ(video_cells(), before);
    EXPECT_TRUE(host.shown.empty()) << "nothing waited for a key";

    // Sixteen lines and a 75-column text still fit.
    keys({0x011B, 0x011B});
    EXPECT_EQ(alert(context(), 1, "1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16", 3, "A|B|C"), 0);
    EXPECT_EQ(alert(context(), 1, std::string(75, 'x'), 2, "OK"), 0);
}

TEST_F(AlertTest, ScreenAndCursorComeBack) {
    fill_screen_pattern();
    m.bios().set_cursor_position(0, 7, 11);
    m.bios().set_cursor_shape(0x0607);
    auto before = video_cells();
    keys({0x1C0D});
    alert(context(), 1, "Really quit LYN-BASIC ?|program changed", 1, "_Save+Quit|_Quit|_Cancel");
    EXPECT_NE(host.shown.back().cells[12 * 80 + 40], before[12 * 80 + 40]);
    EXPECT_EQ(video_cells(), before);
    EXPECT_EQ(m.bios().cursor_position(0), 0x070B);
    EXPECT_EQ(m.memory().read16(0x460), 0x0607);
}

TEST_F(AlertTest, ScreenComesBackWhenTheSessionEndsInside) {
    fill_screen_pattern();
    auto before = video_cells();
    EXPECT_THROW(alert(context(), 1, "?", 1, "OK"), MachineStop);
    EXPECT_EQ(video_cells(), before);
}

TEST_F(AlertTest, KeysTypedBeforeTheBoxAreDiscarded) {
    m.bios().keyboard().push(0x1579);  // y, typed ahead
    keys({0x316E});
    EXPECT_EQ(alert(context(), 1, "Kill Program ?", 1, " _Yes |  _No  "), 2);
}

TEST_F(AlertTest, MouseClickOnAButtonChoosesIt) {
    // " _Yes |  _No  ": buttons at columns 31-38 and 40-47 of row 12.
    click(10, 3);   // outside the box: nothing
    click(39, 12);  // the gap between the buttons: nothing
    click(45, 12);
    EXPECT_EQ(alert(context(), 1, "Kill Program ?", 1, " _Yes |  _No  "), 2);
    click(20, 20, 2);  // a right click does nothing
    click(31, 12);
    EXPECT_EQ(alert(context(), 1, "Kill Program ?", 2, " _Yes |  _No  "), 1);
    // The pointer is hidden again and its cell restored.
    EXPECT_FALSE(m.mouse().pointer_visible());
}

TEST_F(AlertTest, WithoutButtonsAnyKeyOrClickAnswersZero) {
    keys({0x1E61});
    EXPECT_EQ(alert(context(), 0, "Program end", 1, ""), 0);
    click(1, 1);
    EXPECT_EQ(alert(context(), 0, "Program end", 1, ""), 0);
}

TEST_F(AlertTest, HotkeyMarksAndEnhancedKeyboard) {
    // An underscore at the end or before "|" gives no hotkey: the letters are plain.
    keys({0x1E61, 0x3062, 0x011B});
    EXPECT_EQ(alert(context(), 1, "?", 1, "a_|b_"), 0);
    // The enhanced functions read the grey Right key.
    DialogContext enhanced{m, true, colours};
    keys({0x4DE0, 0xE00D});
    EXPECT_EQ(alert(enhanced, 1, "?", 1, "A|B"), 2);
}

}  // namespace
}  // namespace lyn::gui
