// Pop-up menus and the text-mode menu bar: item lists, box layout, drawing,
// keys and the mouse.
#include "gui/popup.h"

#include "dialog_test_support.h"
#include "gui/menu_bar.h"

namespace lyn::gui {
namespace {

TEST(PopupItems, TitleHotkeysQuotingAndUnselectableItems) {
    PopupItems p = split_popup_items("Pick|_Open|Sa_ve \\| quit|~Gone|~----|~|a\\_b|_");
    EXPECT_EQ(p.title, "Pick");
    ASSERT_EQ(p.items.size(), 7u);
    struct Expect {
        const char* text;
        int hotkey_at;
        char hotkey;
        bool selectable, separator;
    };
    // clang-format off
    const Expect expected[] = {
        {"Open",       0, 'O', true,  false},
        {"Save | quit", 2, 'V', true,  false},
        {"Gone",      -1, 0,   false, false},
        {"----",      -1, 0,   false, true},
        {"",          -1, 0,   false, true},
        {"a_b",       -1, 0,   true,  false},   // a quoted underscore shows
        {"_",         -1, 0,   true,  false},   // and one at the end marks nothing
    };
    // clang-format on
    for (size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.items[i].text, expected[i].text);
        EXPECT_EQ(p.items[i].hotkey_at, expected[i].hotkey_at);
        EXPECT_EQ(p.items[i].hotkey, expected[i].hotkey);
        EXPECT_EQ(p.items[i].selectable, expected[i].selectable);
        EXPECT_EQ(p.items[i].separator, expected[i].separator);
    }
}

TEST(PopupLayout, PlacementsAndTheScreenEdges) {
    const PopupItems titled = split_popup_items("Title|one|two|three");  // 9 wide, 7 high
    const PopupItems plain = split_popup_items("|one|two");              // 7 wide, 4 high
    struct Case {
        const PopupItems* items;
        int col, row;
        PopupPlacement placement;
        int top, left, height, width, first_item_row;
    };
    // clang-format off
    const Case cases[] = {
        {&titled, 10,  5, PopupPlacement::Corner,       5, 10, 7, 9, 8},
        {&plain,  10,  5, PopupPlacement::Corner,       5, 10, 4, 7, 6},
        {&titled, 40, 12, PopupPlacement::Centred,      9, 36, 7, 9, 12},
        {&titled,  0,  0, PopupPlacement::ScreenCentre, 9, 35, 7, 9, 12},
        {&titled, 79, 24, PopupPlacement::Chained,     18, 71, 7, 9, 21},  // moved left and up into the screen
        {&titled,  1,  1, PopupPlacement::Centred,      0,  0, 7, 9, 3},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.col << "," << c.row);
        PopupBox box;
        ASSERT_TRUE(popup_layout(*c.items, c.col, c.row, c.placement, 80, 25, box));
        EXPECT_EQ(box.top, c.top);
        EXPECT_EQ(box.left, c.left);
        EXPECT_EQ(box.height, c.height);
        EXPECT_EQ(box.width, c.width);
        EXPECT_EQ(box.first_item_row, c.first_item_row);
    }
    PopupBox box;
    EXPECT_FALSE(popup_layout(titled, 0, 0, PopupPlacement::Corner, 8, 25, box));
    EXPECT_FALSE(popup_layout(titled, 0, 0, PopupPlacement::Corner, 80, 6, box));
}

class PopupTest : public testing::DialogTest {
protected:
    // At column 10, row 5 (8 mouse units a cell): items from row 8.
    int open(std::string_view text = "Colour|_Red|_Green|~Grey|_Blue", int placement = 0) {
        return popup(context(), text, 80, 40, placement);
    }
};

TEST_F(PopupTest, DrawsFrameTitleLineAndHighlightAndPutsTheScreenBack) {
    fill_screen_pattern();
    auto before = video_cells();
    keys({0x011B});
    EXPECT_EQ(open("Colour|~Grey|_Red|~---|_Blue"), 0);
    const auto& v = last_shown();
    EXPECT_EQ(text(v, 5, 10, 10), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
    EXPECT_EQ(text(v, 6, 10, 10), "\xB3 Colour \xB3");
    EXPECT_EQ(text(v, 7, 10, 10), "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4");
    EXPECT_EQ(text(v, 8, 10, 10), "\xB3 Grey   \xB3");
    EXPECT_EQ(text(v, 9, 10, 10), "\xB3 Red    \xB3");
    EXPECT_EQ(text(v, 10, 10, 10), "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4");
    EXPECT_EQ(text(v, 12, 10, 10), "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
    // The first selectable item is lit, its hotkey in the lit hotkey colour.
    EXPECT_EQ(attr(v, 9, 11), colours.highlight);
    EXPECT_EQ(attr(v, 9, 12), colours.hotkey_highlighted);
    EXPECT_EQ(attr(v, 11, 12), colours.hotkey);
    EXPECT_NE(attr(v, 8, 12), colours.text);  // the unselectable item looks different
    EXPECT_EQ(video_cells(), before);
}

TEST_F(PopupTest, KeysMoveChooseAndLeave) {
    struct Case {
        std::vector<uint16_t> keys;
        int placement;
        int expected;
    };
    // clang-format off
    for (const Case& c : {
             Case{{0x1C0D}, 0, 1},
             Case{{0x5000, 0x1C0D}, 0, 2},
             Case{{0x5000, 0x5000, 0x1C0D}, 0, 4},          // Grey is skipped
             Case{{0x4800, 0x1C0D}, 0, 4},                  // Up from the first wraps to the last
             Case{{0x4800, 0x5000, 0x1C0D}, 0, 1},          // Down from the last to the first
             Case{{0x3062}, 0, 4},                          // b: _Blue
             Case{{0x2247}, 0, 2},                          // G: _Green
             Case{{0x2267, 0x1C0D}, 3, 2},                  // g, then nothing more is read
             Case{{0x011B}, 0, popup_result::kNone},
             Case{{0x5300}, 0, popup_result::kNone},        // Del
             Case{{0x4B00, 0x4D00, 0x1C0D}, 0, 1},          // Left and Right do nothing here
             Case{{0x4B00}, 3, popup_result::kLeft},
             Case{{0x4D00}, 3, popup_result::kRight},
             Case{{0x2C7A, 0x1C0D}, 0, 1},                  // z is no hotkey
         }) {
        // clang-format on
        host.events.clear();
        for (uint16_t k : c.keys) keys({k});
        EXPECT_EQ(open("Colour|_Red|_Green|~Grey|_Blue", c.placement), c.expected)
            << "first key " << std::hex << c.keys[0];
    }
}

TEST_F(PopupTest, MouseHighlightsClicksAndRightClickLeaves) {
    click(12, 11);  // Blue
    EXPECT_EQ(open(), 4);
    click(12, 10);  // Grey is not selectable
    click(12, 6);   // the title
    click(40, 20);  // outside
    click(12, 9);
    EXPECT_EQ(open(), 2);
    click(12, 9, 2);
    EXPECT_EQ(open(), popup_result::kNone);
    // Moving over an item lights it; Enter takes it.
    machine::HostEvent move;
    move.kind = machine::HostEvent::Kind::Mouse;
    move.mouse_x = 12 * 8;
    move.mouse_y = 11 * 16;
    host.events.push_back(move);
    keys({0x1C0D});
    EXPECT_EQ(open(), 4);
}

TEST_F(PopupTest, TooFewItemsAndNoRoom) {
    EXPECT_EQ(open("just a title"), popup_result::kTooFewItems);
    std::string tall = "t";
    for (int i = 0; i < 30; ++i) tall += "|x";
    EXPECT_EQ(open(tall), popup_result::kDoesNotFit);
    EXPECT_TRUE(host.shown.empty());
}

// ---- the menu bar ----

class MenuBarTest : public testing::DialogTest {
protected:
    MenuBarTest() {
        add_menu_title(bar, "_File", {"_Open", "_Save", "~---", "E_xit"});
        add_menu_title(bar, "_Edit", {"_Cut", "_Paste"});
        add_menu_title(bar, "\\_Help", {"_About"});
    }
    MenuBar bar;
};

TEST_F(MenuBarTest, TitlesAreLaidOutFromColumnTwoOneColumnApart) {
    ASSERT_EQ(bar.titles.size(), 3u);
    EXPECT_EQ(bar.titles[0].start_col, 2);
    EXPECT_EQ(bar.titles[0].end_col, 5);
    EXPECT_EQ(bar.titles[1].start_col, 7);
    EXPECT_EQ(bar.titles[1].end_col, 10);
    EXPECT_EQ(bar.titles[2].title.text, "_Help");  // a quoted underscore takes its column
    EXPECT_EQ(bar.titles[2].start_col, 12);
    EXPECT_EQ(bar.titles[2].end_col, 16);
    EXPECT_EQ(menu_title_at(bar, 1), 0);
    EXPECT_EQ(menu_title_at(bar, 8), 2);
    EXPECT_EQ(menu_title_at(bar, 6), 0);
    draw_menu_bar(context(), bar);
    auto cells = video_cells();
    EXPECT_EQ(static_cast<char>(cells[2]), 'F');
    EXPECT_EQ(cells[2] >> 8, colours.hotkey);
    EXPECT_EQ(static_cast<char>(cells[12]), '_');
}

TEST_F(MenuBarTest, KeysWalkTheTitlesAndTheirLists) {
    struct Case {
        std::vector<uint16_t> keys;
        int start;
        int title, item;
    };
    // clang-format off
    for (const Case& c : {
             Case{{0x1C0D}, 1, 1, 1},
             Case{{0x5000, 0x5000, 0x1C0D}, 1, 1, 4},        // the separator is skipped
             Case{{0x4D00, 0x5000, 0x1C0D}, 1, 2, 2},
             Case{{0x4B00, 0x1C0D}, 1, 3, 1},                // Left from the first wraps to the last
             Case{{0x4D00, 0x1C0D}, 3, 1, 1},                // and Right from the last to the first
             Case{{0x4D00, 0x1970}, 1, 2, 2},                // p: _Paste
             Case{{0x011B}, 2, 0, 0},
             Case{{0x5300}, 2, 0, 0},
         }) {
        // clang-format on
        host.events.clear();
        for (uint16_t k : c.keys) keys({k});
        MenuChoice got = run_menu_bar(context(), bar, c.start);
        EXPECT_EQ(got.title, c.title) << "first key " << std::hex << c.keys[0];
        EXPECT_EQ(got.item, c.item) << "first key " << std::hex << c.keys[0];
    }
    EXPECT_EQ(bar.current, 2);  // the last title opened is remembered
}

TEST_F(MenuBarTest, TheMouseSwitchesTitlesAndChoosesOrCloses) {
    fill_screen_pattern();
    auto before = video_cells();
    // Over Edit: its list opens under it; a click on Paste (row 3) chooses it.
    machine::HostEvent move;
    move.kind = machine::HostEvent::Kind::Mouse;
    move.mouse_x = 8 * 8;
    move.mouse_y = 0;
    host.events.push_back(move);
    click(7, 3);
    MenuChoice got = run_menu_bar(context(), bar, 1);
    EXPECT_EQ(got.title, 2);
    EXPECT_EQ(got.item, 2);
    EXPECT_EQ(video_cells(), before);
    // Opened at Edit: its title lit, its list under it in line with the title.
    click(40, 20);
    got = run_menu_bar(context(), bar, 2);
    EXPECT_EQ(got.title, 0);
    const auto& v = last_shown();
    EXPECT_EQ(attr(v, 0, 8), colours.highlight);
    EXPECT_EQ(text(v, 2, 5, 6), "\xB3 Cut ");
}

}  // namespace
}  // namespace lyn::gui
