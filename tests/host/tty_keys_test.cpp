// Terminal keys: ncurses' numbers, xterm's modifier sets and characters as BIOS codes.
#define NCURSES_WIDECHAR 1
#include <gtest/gtest.h>
#include <ncursesw/curses.h>

#include "host/bios_keys.h"
#include "host/tty_keys.h"

using namespace lyn::host;

// ncurses numbers shifted function keys in blocks of twelve: F13 on is Shift, F25 on Ctrl and F49
// on Alt, so 27 - 24 is Ctrl-F3. Keys past KEY_MAX get their numbers at run time, so only the name
// counts and the numbers here are arbitrary. The name's last digit less one is a bit set of 1
// Shift, 2 Alt and 4 Ctrl: 6 means Ctrl and Shift.
TEST(TtyKeys, FunctionAndCursorKeys) {
    struct Case {
        int code;
        const char* name;
        unsigned mods;
        uint16_t bios;
    };
    // clang-format off
    const Case cases[] = {
        {KEY_F(1),  nullptr, 0, 0x3B00},
        {KEY_F(10), nullptr, 0, 0x4400},
        {KEY_F(12), nullptr, 0, 0x8600},
        {KEY_F(15), nullptr, 0, 0x5600},           // Shift-F3
        {KEY_F(22), nullptr, 0, 0x5D00},           // Shift-F10
        {KEY_F(27), nullptr, 0, 0x6000},           // Ctrl-F3
        {KEY_F(36), nullptr, 0, 0x8A00},           // Ctrl-F12
        {KEY_F(50), nullptr, 0, 0x6900},           // Alt-F2
        {KEY_F(2),  nullptr, modifier::kAlt, 0x6900},  // Esc prefix
        {KEY_UP,    nullptr, 0, 0x48E0},
        {KEY_DC,    nullptr, 0, 0x53E0},
        {KEY_DC,    nullptr, modifier::kAlt, 0xA300},
        {KEY_BTAB,  nullptr, 0, 0x0F00},
        {KEY_BACKSPACE, nullptr, 0, 0x0E08},
        {KEY_ENTER, nullptr, 0, 0xE00D},
        {KEY_MAX + 1, "kUP5",  0, 0x8DE0},         // Ctrl-Up
        {KEY_MAX + 2, "kHOM5", 0, 0x77E0},         // Ctrl-Home
        {KEY_MAX + 3, "kEND5", 0, 0x75E0},
        {KEY_MAX + 4, "kDC5",  0, 0x93E0},
        {KEY_MAX + 5, "kIC3",  0, 0xA200},         // Alt-Ins
        {KEY_MAX + 6, "kRIT6", 0, 0x74E0},         // Ctrl-Shift-Right: Ctrl wins
    };
    // clang-format on
    for (const auto& c : cases) {
        // A failure shows the expected code in decimal, so 3B00h reads 15104.
        SCOPED_TRACE(c.bios);
        TtyKey k = tty_function_key(c.code, c.name, c.mods);
        ASSERT_TRUE(k.valid);
        EXPECT_EQ(k.bios_key, c.bios);
    }
    // Each of these must be refused: a digit whose bits go beyond Shift, Alt and Ctrl (9 - 1 = 8),
    // a key name that is not known, and an extended key with no name at all.
    EXPECT_FALSE(tty_function_key(KEY_MAX + 7, "kUP9", 0).valid);
    EXPECT_FALSE(tty_function_key(KEY_MAX + 8, "kFOO5", 0).valid);
    EXPECT_FALSE(tty_function_key(KEY_MAX + 9, nullptr, 0).valid);
    // The modifier is worked out from the key's number alone, as the caller passed none.
    EXPECT_EQ(tty_function_key(KEY_F(27), nullptr, 0).modifiers, modifier::kCtrl);
}

// A terminal sends characters, not keys, so scan code and modifiers are worked back from the
// value: A implies Shift and 19h implies Ctrl. Backspace, Tab, Enter and Esc are control codes as
// well but must come out without Ctrl, while 10 counts as Ctrl-Enter.
TEST(TtyKeys, CharactersControlsAndAlt) {
    struct Case {
        uint32_t wch;
        unsigned mods;
        uint16_t bios;
        unsigned want_mods;
    };
    // clang-format off
    const Case cases[] = {
        {'a',    0, 0x1E61, 0},
        {'A',    0, 0x1E41, modifier::kShift},
        {13,     0, 0x1C0D, 0},
        {10,     0, 0x1C0A, modifier::kCtrl},
        {127,    0, 0x0E08, 0},
        {8,      0, 0x0E08, 0},
        {9,      0, 0x0F09, 0},
        {0x19,   0, 0x1519, modifier::kCtrl},      // Ctrl-Y
        {0x11,   0, 0x1011, modifier::kCtrl},      // Ctrl-Q
        {0x0B,   0, 0x250B, modifier::kCtrl},      // Ctrl-K
        {27,     0, 0x011B, 0},
        {0x2502, 0, 0x00B3, 0},                    // box line: no key, scan code 0
        {0x263A, 0, 0x0001, 0},                    // a pasted smiley is text, not Ctrl-A
        {0x25BA, 0, 0x0010, 0},                    // nor the pointer Ctrl-P
        {0x2302, 0, 0x007F, 0},
        {'r',    modifier::kAlt, 0x1300, modifier::kAlt},
        {'R',    modifier::kAlt, 0x1300, modifier::kAlt | modifier::kShift},
        {'1',    modifier::kAlt, 0x7800, modifier::kAlt},
        {127,    modifier::kAlt, 0x0E00, modifier::kAlt},
        {27,     modifier::kAlt, 0x0100, modifier::kAlt},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wch);
        TtyKey k = tty_char_key(c.wch, c.mods);
        ASSERT_TRUE(k.valid);
        EXPECT_EQ(k.bios_key, c.bios);
        EXPECT_EQ(k.modifiers, c.want_mods);
        EXPECT_FALSE(k.ctrl_break);
    }
    // Character 3 is Ctrl-C. It comes out as a valid key with the break flag and code 0, the same
    // form the window host gives Ctrl-Pause.
    TtyKey brk = tty_char_key(3, 0);
    EXPECT_TRUE(brk.valid && brk.ctrl_break);
    EXPECT_EQ(brk.bios_key, 0);
    // A character that code page 437 lacks is refused, not replaced by another.
    EXPECT_FALSE(tty_char_key(0x20AC, 0).valid);  // the euro sign
}
