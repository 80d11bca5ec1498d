// Which table a key code goes to, and what it means there.
#include <gtest/gtest.h>

#include "editor/editor_keys.h"

using lyn::editor::Action;
using lyn::editor::key_meaning;
using Kind = lyn::editor::KeyMeaning::Kind;

TEST(EditorKeys, KeyCodesFindTheirTables) {
    struct Case {
        uint16_t key;
        Kind kind;
        Action action;
        uint8_t value;
    };
    const Case cases[] = {
        {0x4B00, Kind::action, Action::cursor_left, 0},      // Left
        {0x3F00, Kind::action, Action::page_up, 0},          // F5 shares PgUp's action
        {0x0000, Kind::action, Action::mouse, 0},            // the mouse event
        {0x8500, Kind::action, Action::fold_one, 0},         // F11
        {0x5E00, Kind::set_mark, Action::none, 1},           // Ctrl-F1: mark 1
        {0x6700, Kind::set_mark, Action::none, 0},           // Ctrl-F10: mark 0
        {0x7100, Kind::goto_mark, Action::none, 0},          // Alt-F10
        {0x2C00, Kind::ignored, Action::none, 0},            // Alt-Z: an extended key with no action
        {0x011B, Kind::action, Action::none, 0},             // Esc does nothing
        {0x1C0D, Kind::action, Action::new_line, 0},         // Enter
        {0x1C0A, Kind::action, Action::new_line, 0},         // Ctrl-Enter
        {0x0E08, Kind::action, Action::backspace, 0},        // Backspace
        {0x250B, Kind::action, Action::ctrl_k_menu, 0},      // Ctrl-K
        {0x1E61, Kind::type_character, Action::none, 'a'},   // a letter
        {0x071E, Kind::type_character, Action::none, 0x1E},  // Ctrl-6: scan below Enter's, typed
        {0x0019, Kind::type_character, Action::none, 0x19},  // Alt and the keypad: typed
        {0x1519, Kind::action, Action::delete_line, 0},      // Ctrl-Y
    };
    for (const Case& c : cases) {
        const auto m = key_meaning(c.key);
        EXPECT_EQ(m.kind, c.kind) << std::hex << c.key;
        EXPECT_EQ(m.action, c.action) << std::hex << c.key;
        EXPECT_EQ(m.value, c.value) << std::hex << c.key;
    }
}
