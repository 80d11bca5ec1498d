// The editor's menu box and its menus: drawing, keys, hotkeys, marks, mouse.
#include "gui/menu_box.h"

#include "dialog_test_support.h"
#include "gui/editor_menus.h"

namespace lyn::gui {
namespace {

namespace em = editor_menu;

class MenuBoxTest : public testing::DialogTest {
protected:
    int file_menu() { return menu(context(), em::make_menu(em::kFileItems), em::kFileColumn, em::kPullDownRow); }
};

TEST_F(MenuBoxTest, FileMenuJoinsTheMenuBarWithSeparatorsAndHotkeys) {
    keys({0x011B});
    EXPECT_EQ(file_menu(), menu_result::kNone);
    const auto& v = last_shown();
    // 13 columns of text: a box 15 wide, 17 high, from row 1.
    EXPECT_EQ(text(v, 1, 0, 15), "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
    EXPECT_EQ(text(v, 2, 0, 15), "\xB3 Load    ... \xB3");
    EXPECT_EQ(text(v, 5, 0, 15), "\xC3\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB4");
    EXPECT_EQ(text(v, 12, 0, 15), "\xB3 Ver 4.55 E  \xB3");
    EXPECT_EQ(text(v, 17, 0, 15), "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9");
    // The first item selected, its hotkey in the selected-hotkey colour; others plain.
    EXPECT_EQ(attr(v, 2, 1), colours.highlight);
    EXPECT_EQ(attr(v, 2, 2), colours.hotkey_highlighted);
    EXPECT_EQ(attr(v, 2, 13), colours.highlight);
    EXPECT_EQ(attr(v, 2, 0), colours.text);
    EXPECT_EQ(attr(v, 3, 1), colours.text);
    EXPECT_EQ(attr(v, 3, 2), colours.hotkey);
    EXPECT_EQ(text(v, 3, 1, 6), " Save ");
    // The cursor waits on the selected item.
    EXPECT_EQ(v.cursor_row, 2);
    EXPECT_EQ(v.cursor_col, 1);
}

TEST_F(MenuBoxTest, KeysMoveChooseAndLeave) {
    struct Case {
        std::vector<uint16_t> keys;
        int expected;
    };
    // clang-format off
    for (const Case& c : {
             Case{{0x1C0D}, 1},
             Case{{0xE00D}, 1},                          // keypad Enter
             Case{{0x5000, 0x1C0D}, 2},                  // Down
             Case{{0x5000, 0x5000, 0x5000, 0x1C0D}, 5},  // the separator is skipped
             Case{{0x4800, 0x1C0D}, 15},                 // Up from the first wraps to the last
             Case{{0x4800, 0x5000, 0x1C0D}, 1},          // and Down from the last to the first
             Case{{0x0F09, 0x1C0D}, 2},                  // Tab
             Case{{0x2D78}, 15},                         // x: E_xit
             Case{{0x2D58}, 15},                         // X
             Case{{0x2D18}, 15},                         // Ctrl-X stands for X
             Case{{0x1E61}, 3},                          // a: Save _As
             Case{{0x011B}, menu_result::kNone},
             Case{{0x4B00}, menu_result::kLeft},
             Case{{0x4D00}, menu_result::kRight},
             Case{{0x3B00}, menu_result::kF1},
             Case{{0x3C00}, menu_result::kF2},
             Case{{0x3D00}, menu_result::kF3},
             Case{{0x2C7A, 0x1C0D}, 1},                  // z is no hotkey
         }) {
        // clang-format on
        for (uint16_t k : c.keys) keys({k});
        EXPECT_EQ(file_menu(), c.expected) << "first key " << std::hex << c.keys[0];
        EXPECT_TRUE(host.events.empty());
    }
}

TEST_F(MenuBoxTest, MouseChoosesItemsAndAClickOutsideCloses) {
    click(5, 3);  // row 3: entry 2
    EXPECT_EQ(file_menu(), 2);
    click(40, 10);
    EXPECT_EQ(file_menu(), menu_result::kNone);
    click(5, 5);     // the separator row: nothing
    click(5, 1);     // the top border: nothing
    click(5, 7, 2);  // a right click: nothing
    keys({0x011B});
    EXPECT_EQ(file_menu(), menu_result::kNone);
}

TEST_F(MenuBoxTest, ScreenAndCursorComeBack) {
    fill_screen_pattern();
    m.bios().set_cursor_position(0, 20, 33);
    auto before = video_cells();
    keys({0x5000, 0x1C0D});
    EXPECT_EQ(file_menu(), 2);
    EXPECT_EQ(video_cells(), before);
    EXPECT_EQ(m.bios().cursor_position(0), 0x1421);
}

TEST_F(MenuBoxTest, CtrlKMenuHasADividerAndMarkDigits) {
    std::array<uint16_t, 10> marks;
    marks.fill(0xFFFF);
    marks[3] = 120;
    MenuList list = em::ctrl_k_menu(marks);
    EXPECT_EQ(list.items[4], " _W Block _Write    _3   120");
    EXPECT_EQ(list.items[1], " _K Bloc_k End      _0 .....");

    keys({0x011B});
    menu(context(), list, 10, 4);
    const auto& v = last_shown();
    // 27 text columns: 29 wide; the divider in box column 16, clear of the texts.
    EXPECT_EQ(ch(v, 4, 10), 0xDA) << "not at row 1: not joined";
    EXPECT_EQ(ch(v, 4, 26), 0xC2);
    EXPECT_EQ(ch(v, 18, 26), 0xC1);
    EXPECT_EQ(text(v, 12, 10, 29), "\xB3 Y Block Delete\xB3  6 .....  \xB3");
    EXPECT_EQ(text(v, 9, 10, 29), "\xB3 W Block Write \xB3  3   120  \xB3");
    // Only the part left of the divider shows the selection.
    EXPECT_EQ(attr(v, 5, 25), colours.highlight);
    EXPECT_EQ(attr(v, 5, 27), colours.text);

    struct Case {
        std::vector<uint16_t> keys;
        int expected;
    };
    for (const Case& c : {
             Case{{0x0433}, '3'},                     // a mark digit
             Case{{0x0B30}, '0'}, Case{{0x256B}, 2},  // k: Bloc_k End
             Case{{0x250B}, 2},                       // Ctrl-K stands for K
             Case{{0x1559}, 8},                       // Y: Block Delete
             Case{{0x1071}, 12},                      // q: Quit
         }) {
        for (uint16_t k : c.keys) keys({k});
        EXPECT_EQ(menu(context(), list, 10, 4), c.expected) << std::hex << c.keys[0];
    }
    click(30, 8);  // right of the divider on the row of mark 2
    EXPECT_EQ(menu(context(), list, 10, 4), '2');
    click(15, 8);  // left of it: the item
    EXPECT_EQ(menu(context(), list, 10, 4), 4);
    click(30, 5);  // right of the divider on the first row: no mark there
    keys({0x011B});
    EXPECT_EQ(menu(context(), list, 10, 4), 0);
}

TEST_F(MenuBoxTest, BoxThatWouldLeaveTheScreenMovesIntoIt) {
    keys({0x011B});
    menu(context(), em::make_menu(em::kBlockItems), 75, 20);
    const auto& v = last_shown();
    // 13 wide, 11 high: its corner at column 67, row 14.
    EXPECT_EQ(ch(v, 14, 67), 0xDA);
    EXPECT_EQ(ch(v, 24, 79), 0xD9);
}

TEST(EditorMenus, FillingInAndPlacing) {
    std::string item{em::kFileItems[11]};
    em::set_check_mark(item, true);
    EXPECT_EQ(item, "\xFB_Check names ");
    em::set_check_mark(item, false);
    EXPECT_EQ(item, " _Check names ");

    std::array<uint16_t, 10> marks;
    marks.fill(0xFFFF);
    marks[7] = 5;
    MenuList q = em::ctrl_q_menu(marks);
    ASSERT_EQ(q.items.size(), 17u);
    EXPECT_EQ(q.items[em::kCtrlQFirstMarkEntry - 1], " Goto Mark _0 .....");
    EXPECT_EQ(q.items[em::kCtrlQFirstMarkEntry - 1 + 7], " Goto Mark _7     5");

    struct Case {
        int row, col, last_row;
        em::MenuPlace k, q;
    };
    for (const Case& c : {
             Case{3, 10, 22, {14, 2}, {14, 2}},
             Case{12, 45, 22, {15, 6}, {49, 3}},  // Ctrl-Q: never further down than 22 - 19
             Case{20, 60, 22, {30, 8}, {40, 3}},
         }) {
        auto k = em::ctrl_k_place(c.row, c.col, c.last_row);
        auto q2 = em::ctrl_q_place(c.row, c.col, c.last_row);
        EXPECT_EQ(k.column, c.k.column);
        EXPECT_EQ(k.row, c.k.row);
        EXPECT_EQ(q2.column, c.q.column);
        EXPECT_EQ(q2.row, c.q.row);
    }
}

}  // namespace
}  // namespace lyn::gui
