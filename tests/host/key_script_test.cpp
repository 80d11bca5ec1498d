// Key scripts: what each form types, the shift flags it carries, and the errors.
#include <gtest/gtest.h>

#include "host/bios_keys.h"
#include "host/key_script.h"

using namespace lyn::host;
using lyn::machine::HostEvent;

namespace {

// The key events of a script, shift-state events left out unless asked for.
std::vector<std::pair<uint16_t, uint8_t>> keys_of(std::string_view script) {
    std::vector<std::pair<uint16_t, uint8_t>> out;
    // Waits and KeyUp events fall away here, so a form with a modifier, such as {Ctrl-Y}, counts
    // as one key although it gives two events.
    for (const auto& s : parse_key_script(script))
        if (s.kind == ScriptStep::Kind::Event && s.event.kind == HostEvent::Kind::Key)
            out.emplace_back(s.event.bios_key, s.event.shift_flags);
    return out;
}

}  // namespace

TEST(KeyScript, KeysAndShiftFlags) {
    struct Case {
        const char* script;
        // The scan code is in the high byte and the character in the low one: 1E61h is key 1Eh
        // typing "a" (61h). Keys without a character have 00h or E0h below, as F1 (3B00h) and Up
        // (48E0h) do.
        uint16_t code;
        // Shift is 02h, Ctrl 04h and Alt 08h, added together. {Ctrl-_} carries 06h because the
        // underscore needs Shift itself, and {Ctrl-Alt-Del} carries 0Ch but takes the code of
        // Alt-Del.
        uint8_t flags;
    };
    // clang-format off
    const Case cases[] = {
        {"a",            0x1E61, 0x00},
        {"A",            0x1E41, 0x02},
        {"!",            0x0221, 0x02},
        {" ",            0x3920, 0x00},
        {"\t",           0x0F09, 0x00},
        {"{{",           0x1A7B, 0x02},
        {"}",            0x1B7D, 0x02},
        {"{Enter}",      0x1C0D, 0x00},
        {"{Esc}",        0x011B, 0x00},
        {"{Backspace}",  0x0E08, 0x00},
        {"{Alt-Backspace}", 0x0E00, 0x08},
        {"{Ctrl-Enter}", 0x1C0A, 0x04},
        {"{Shift-Tab}",  0x0F00, 0x02},
        {"{Up}",         0x48E0, 0x00},
        {"{PgDn}",       0x51E0, 0x00},
        {"{Ctrl-Home}",  0x77E0, 0x04},
        {"{Ctrl-End}",   0x75E0, 0x04},
        {"{Ctrl-Del}",   0x93E0, 0x04},
        {"{Alt-Del}",    0xA300, 0x08},
        {"{Alt-Ins}",    0xA200, 0x08},
        {"{Ctrl-Ins}",   0x92E0, 0x04},
        {"{Ctrl-Alt-Del}", 0xA300, 0x0C},
        {"{F1}",         0x3B00, 0x00},
        {"{F10}",        0x4400, 0x00},
        {"{Shift-F3}",   0x5600, 0x02},
        {"{Shift-F10}",  0x5D00, 0x02},
        {"{Ctrl-F1}",    0x5E00, 0x04},
        {"{Ctrl-F10}",   0x6700, 0x04},
        {"{Alt-F1}",     0x6800, 0x08},
        {"{Alt-F10}",    0x7100, 0x08},
        {"{F11}",        0x8500, 0x00},
        {"{F12}",        0x8600, 0x00},
        {"{Shift-F12}",  0x8800, 0x02},
        {"{Ctrl-F11}",   0x8900, 0x04},
        {"{Alt-F12}",    0x8C00, 0x08},
        {"{Ctrl-Y}",     0x1519, 0x04},
        {"{ctrl-k}",     0x250B, 0x04},
        {"{Ctrl-Q}",     0x1011, 0x04},
        {"{Alt-R}",      0x1300, 0x08},
        {"{Alt-1}",      0x7800, 0x08},
        {"{Ctrl-_}",     0x0C1F, 0x06},
        {"{;}",          0x273B, 0x00},
        {"{KpEnter}",    0xE00D, 0x00},
        {"{Kp7}",        0x4700, 0x00},
        {"\xc3\xa4",     0x0084, 0x00},  // a-umlaut types as Alt with the keypad does
        {"{Break}",      0x0000, 0x04},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        auto keys = keys_of(c.script);
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys[0].first, c.code);
        EXPECT_EQ(keys[0].second, c.flags);
    }
}

TEST(KeyScript, ModifiersAreLetGoAfterTheKeyAndHeldKeysStay) {
    // Ctrl-Y gives a key and a KeyUp with the flags back at 0; x gives only a key, since no flags
    // change. Hold sets 02h + 04h + 08h = 0Eh until Release clears it, and Break ends with a KeyUp
    // as Ctrl-Y does: seven events, and one wait.
    auto steps = parse_key_script("{Ctrl-Y}x{Hold:Ctrl-Alt-LShift}{Wait:20}{Release}{Break}");
    struct Want {
        // KeyUp stands for any change of the shift state alone, so pressing the held keys is
        // reported with it too.
        HostEvent::Kind kind;
        uint16_t code;
        uint8_t flags;
    };
    const Want want[] = {
        {HostEvent::Kind::Key, 0x1519, 0x04}, {HostEvent::Kind::KeyUp, 0, 0x00}, {HostEvent::Kind::Key, 0x2D78, 0x00},
        {HostEvent::Kind::KeyUp, 0, 0x0E},    {HostEvent::Kind::KeyUp, 0, 0x00}, {HostEvent::Kind::Key, 0x0000, 0x04},
        {HostEvent::Kind::KeyUp, 0, 0x00},
    };
    std::vector<ScriptStep> events;
    int waited = 0;
    // Waits are added up apart, so that the events left line up with want by index. The cast to
    // void gives both branches the same type.
    for (const auto& s : steps) (s.kind == ScriptStep::Kind::Wait ? (void)(waited += s.wait_ms) : events.push_back(s));
    EXPECT_EQ(waited, 20);
    ASSERT_EQ(events.size(), std::size(want));
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].event.kind, want[i].kind);
        EXPECT_EQ(events[i].event.bios_key, want[i].code);
        EXPECT_EQ(events[i].event.shift_flags, want[i].flags);
    }
    // Break has key code 0, so this mark is what tells it from a key without a code.
    EXPECT_TRUE(events[5].event.ctrl_break);
    EXPECT_FALSE(events[0].event.ctrl_break);

    // Ins turns the insert state over; later keys carry it
    auto ins = keys_of("{Ins}a{Ins}{Shift-Ins}");
    // The first Ins turns the state on and already carries 80h itself, as does the "a" after it.
    // The second turns it off and carries 00h. Shift-Ins carries only Shift's 02h, so it does not
    // turn the state over.
    ASSERT_EQ(ins.size(), 4u);
    EXPECT_EQ(ins[0].second, 0x80);
    EXPECT_EQ(ins[1].second, 0x80);
    EXPECT_EQ(ins[2].second, 0x00);
    EXPECT_EQ(ins[3].second, 0x02);

    // keys typed while shift keys are held carry them
    auto held = keys_of("{Hold:Ctrl}a{Release}");
    ASSERT_EQ(held.size(), 1u);
    // The Hold itself is a KeyUp and is not counted; the key typed under it has Ctrl's flag
    // without naming Ctrl.
    EXPECT_EQ(held[0].second, 0x04);
}

TEST(KeyScript, TextAndLineBreaks) {
    auto keys = keys_of("PRINT 1\n{Enter}\r\n");
    // Seven characters and one Enter: the line breaks in the script type nothing, so long scripts
    // can be split over lines. Only {Enter} gives 1C0Dh.
    ASSERT_EQ(keys.size(), 8u);
    EXPECT_EQ(keys[0].first, 0x1950);  // P
    EXPECT_EQ(keys[5].first, 0x3920);
    EXPECT_EQ(keys[6].first, 0x0231);
    EXPECT_EQ(keys[7].first, 0x1C0D);
}

TEST(KeyScript, MouseMovesAndClicksKeepTheButtonsHeld) {
    struct Mouse {
        // Buttons are bits: 1 is the left one and 2 the right one.
        int x, y, buttons;
        bool operator==(const Mouse&) const = default;
    };
    std::vector<Mouse> got;
    // The first move names no buttons and leaves them at 0; the second sets 2. The "a" between
    // does not disturb that, so the click reads 2, 3, 2. Mouse:0,0,0 lets go of everything, and
    // the right click then reads 0, 2, 0.
    for (const auto& s : parse_key_script("{Mouse:16,32}{Mouse:24,32,2}a{Click:8,48}{Mouse:0,0,0}{RClick:640,400}"))
        if (s.event.kind == HostEvent::Kind::Mouse)
            got.push_back({s.event.mouse_x, s.event.mouse_y, s.event.mouse_buttons});
    // A click moves first, then presses and lets go with the right button still held.
    const std::vector<Mouse> expected = {{16, 32, 0}, {24, 32, 2},   {8, 48, 2},    {8, 48, 3},   {8, 48, 2},
                                         {0, 0, 0},   {640, 400, 0}, {640, 400, 2}, {640, 400, 0}};
    EXPECT_EQ(got, expected);
}

TEST(KeyScript, ErrorsNameThePosition) {
    struct Case {
        const char* script;
        // Counted from 1. For a form in braces it is the place of the opening brace, not of the
        // wrong part inside: "ab{Enter" gives 3.
        size_t position;
        // A piece of the message only, so the rest of the wording can change without breaking the
        // test.
        const char* words;
    };
    // clang-format off
    const Case cases[] = {
        {"ab{Enter",          3, "without"},
        {"{Ent\ner}",         1, "without"},
        {"x{}",               2, "empty"},
        {"xy{Foo}",           3, "unknown key"},
        {"{Ctrl-}",           1, "unknown key"},
        {"{Hyper-A}",         1, "unknown key"},
        {"{Ctrl-1}",          1, "no code"},
        {"{Ctrl-Ctrl-A}",     1, "twice"},
        {"{Wait:}",           1, "Wait"},
        {"{Wait:12a}",        1, "number"},
        {"{Wait:9999999}",    1, "Wait"},
        {"{Wait:700000}",     1, "at most"},
        {"{Hold:Ctrl-Meta}",  1, "Hold"},
        {"{Hold:}",           1, "Hold"},
        {"abc\x01",           4, "control character 01h"},
        {"a\xe4",             2, "UTF-8"},
        {"\xe2\x82\xac",      1, "U+20AC"},  // the euro sign
        {"{Mouse:10}",        1, "Mouse"},
        {"{Mouse:1,2,8}",     1, "Mouse"},
        {"{Mouse:1,2,3,4}",   1, "Mouse"},
        {"{Mouse:-1,2}",      1, "Mouse"},
        {"{Click:1,2,1}",     1, "Click"},
        {"{RClick:x,2}",      1, "RClick"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        try {
            parse_key_script(c.script);
            // Reached only when the parser accepts the script. It records the failure and lets the
            // remaining cases run.
            ADD_FAILURE() << "no error";
        } catch (const KeyScriptError& e) {
            EXPECT_EQ(e.position(), c.position);
            EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("position " + std::to_string(c.position)), std::string::npos);
        }
    }
}

TEST(BiosKeys, TableNamesAreUniqueAndCharactersTypeBack) {
    auto table = bios_key_table();
    for (size_t i = 0; i < table.size(); ++i) {
        // Compares addresses, not contents: a name must lead back to its very own entry, so a
        // second entry with the same name would fail here.
        EXPECT_EQ(find_bios_key(table[i].name), &table[i]) << table[i].name;
        for (size_t j = i + 1; j < table.size(); ++j) EXPECT_STRNE(table[i].name, table[j].name);
    }
    // every printable ASCII character is typed by a key of the main block
    for (int ch = 0x20; ch < 0x7F; ++ch) {
        TypedChar t = typed_char(static_cast<uint8_t>(ch));
        // The low byte must give the character back. The scan code must not be 0 and must not go
        // past 39h, the space bar, which rules out the keypad's codes from 47h up.
        EXPECT_EQ(t.bios_key & 0xFF, ch);
        EXPECT_NE(t.bios_key >> 8, 0) << ch;
        EXPECT_LE(t.bios_key >> 8, 0x39) << ch;
    }
    // control characters: the named key where there is one, else Ctrl
    EXPECT_EQ(typed_char(0x08).bios_key, 0x0E08);
    EXPECT_EQ(typed_char(0x1B).bios_key, 0x011B);
    EXPECT_EQ(typed_char(0x0D).bios_key, 0x1C0D);
    // 19h is 25, and Y is the 25th letter, so this is the same code that {Ctrl-Y} gives. The
    // modifier is reported beside it.
    EXPECT_EQ(typed_char(0x19).bios_key, 0x1519);
    EXPECT_EQ(typed_char(0x19).modifiers, modifier::kCtrl);
    // Scan code 0 marks this as a plain character. With a scan code above it, E0h in the low byte
    // belongs to keys such as Up.
    EXPECT_EQ(typed_char(0xE0).bios_key, 0x00E0);
    // The long and the short name lead to the same entry, whatever the case of the letters.
    EXPECT_EQ(find_bios_key("PageDown"), find_bios_key("pgdn"));
}
