// Terminal keys as BIOS key codes: ncurses' key numbers and xterm's modifier
// conventions mapped onto the BIOS key table.
#include "host/tty_keys.h"

// Turns one keyboard result from ncurses into a TtyKey through two entry points, one for function
// key codes and one for characters. Named keys pass through key_named, which looks up the BIOS
// code for a key and modifier set; ordinary characters take their code from typed_char. No state
// is kept between calls, so the caller passes the Alt of an earlier Esc in mods.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <cstdio>
#include <cstring>

#include "host/bios_keys.h"
#include "host/cp437.h"

namespace lyn::host {

namespace {

// An unknown name and a key that has no code under these modifiers both give code 0, and 0 is what
// marks the result as not valid.
TtyKey key_named(const char* name, unsigned mods) {
    TtyKey k;
    const BiosKey* key = find_bios_key(name);
    k.bios_key = key ? bios_key_code(*key, mods) : 0;
    k.modifiers = mods;
    k.valid = k.bios_key != 0;
    return k;
}

// Modified cursor keys that ncurses names rather than numbers: "kUP5".
struct NamedKey {
    const char* prefix;
    const char* key;
};
constexpr NamedKey kNamedKeys[] = {
    {"kUP", "Up"},   {"kDN", "Down"},  {"kLFT", "Left"}, {"kRIT", "Right"}, {"kHOM", "Home"},
    {"kEND", "End"}, {"kPRV", "PgUp"}, {"kNXT", "PgDn"}, {"kIC", "Ins"},    {"kDC", "Del"},
};

struct CursesKey {
    int code;
    const char* key;
    unsigned mods;
};
// clang-format off
constexpr CursesKey kCursesKeys[] = {
    {KEY_UP, "Up", 0},          {KEY_DOWN, "Down", 0},        {KEY_LEFT, "Left", 0},      {KEY_RIGHT, "Right", 0},
    {KEY_HOME, "Home", 0},      {KEY_END, "End", 0},          {KEY_PPAGE, "PgUp", 0},     {KEY_NPAGE, "PgDn", 0},
    {KEY_IC, "Ins", 0},         {KEY_DC, "Del", 0},           {KEY_BACKSPACE, "Backspace", 0},
    {KEY_ENTER, "KpEnter", 0},  {KEY_BTAB, "Tab", modifier::kShift},
    {KEY_SR, "Up", modifier::kShift},       {KEY_SF, "Down", modifier::kShift},
    {KEY_SLEFT, "Left", modifier::kShift},  {KEY_SRIGHT, "Right", modifier::kShift},
    {KEY_SHOME, "Home", modifier::kShift},  {KEY_SEND, "End", modifier::kShift},
    {KEY_SPREVIOUS, "PgUp", modifier::kShift}, {KEY_SNEXT, "PgDn", modifier::kShift},
    {KEY_SIC, "Ins", modifier::kShift},     {KEY_SDC, "Del", modifier::kShift},
    {KEY_A1, "Kp7", 0}, {KEY_A3, "Kp9", 0}, {KEY_B2, "Kp5", 0}, {KEY_C1, "Kp1", 0}, {KEY_C3, "Kp3", 0},
};
// xterm numbers the function keys 12 to a set of modifiers.
constexpr unsigned kFunctionKeySets[] = {
    0, modifier::kShift, modifier::kCtrl, modifier::kCtrl | modifier::kShift, modifier::kAlt, modifier::kAlt | modifier::kShift,
};
// clang-format on

}  // namespace

TtyKey tty_function_key(int code, const char* name, unsigned mods) {
    if (code >= KEY_F(1) && code <= KEY_F(63)) {
        int n = code - KEY_F(1);
        char fname[4];
        std::snprintf(fname, sizeof fname, "F%d", n % 12 + 1);
        return key_named(fname, mods | kFunctionKeySets[n / 12]);
    }
    for (const auto& k : kCursesKeys)
        if (k.code == code) return key_named(k.key, k.mods | mods);
    if (!name) return {};
    for (const auto& k : kNamedKeys) {
        size_t len = std::strlen(k.prefix);
        if (std::strncmp(name, k.prefix, len) != 0 || name[len] < '2' || name[len] > '8' || name[len + 1] != '\0')
            continue;
        unsigned bits = static_cast<unsigned>(name[len] - '1');  // xterm: 1 + Shift 1, Alt 2, Ctrl 4
        unsigned m = mods;
        if (bits & 1) m |= modifier::kShift;
        if (bits & 2) m |= modifier::kAlt;
        if (bits & 4) m |= modifier::kCtrl;
        return key_named(k.key, m);
    }
    return {};
}

TtyKey tty_char_key(uint32_t wch, unsigned mods) {
    if (wch == 3 && mods == 0) {
        TtyKey k;
        k.valid = true;
        k.modifiers = modifier::kCtrl;
        k.ctrl_break = true;
        return k;
    }
    if (wch == 10) return key_named("Enter", mods | modifier::kCtrl);  // Ctrl+Enter sends a line feed
    // most terminals send DEL for Backspace, some Ctrl+H
    if (wch == 8 || wch == 127) return key_named("Backspace", mods);
    int ch = wch < 0x20 ? static_cast<int>(wch) : unicode_to_cp437(static_cast<char32_t>(wch));
    if (ch < 0) return {};
    if (wch >= 0x80 && (ch < 0x20 || ch == 0x7F)) {
        // text whose code page 437 code is a control code (a pasted smiley):
        // the character, as typed on the keypad with Alt, not a control key
        TtyKey k;
        k.valid = true;
        k.bios_key = static_cast<uint16_t>(ch);
        return k;
    }
    TypedChar t = typed_char(static_cast<uint8_t>(ch));
    TtyKey k;
    k.valid = true;
    k.bios_key = t.bios_key;
    k.modifiers = t.modifiers;
    if (mods & modifier::kAlt) {
        // Alt with the key that types this character
        uint16_t scan = t.bios_key >> 8;
        for (const auto& key : bios_key_table()) {
            unsigned m = t.modifiers | modifier::kAlt;
            if (scan != 0 && (key.plain >> 8) == scan && bios_key_code(key, m) != 0) {
                k.bios_key = bios_key_code(key, m);
                k.modifiers = m;
                return k;
            }
        }
    }
    return k;
}

bool BracketedPaste::take(int r, uint32_t wch) {
    if (r == KEY_CODE_YES && static_cast<int>(wch) == kPasteStartCode) {
        m_active = true;
        m_text.clear();
        return true;
    }
    if (!m_active) return false;
    if (r == KEY_CODE_YES) {
        if (static_cast<int>(wch) == kPasteEndCode) {
            m_active = false;
            m_done = true;
        }
        return true;  // a function key inside a paste is nothing the user pressed
    }
    append_utf8(m_text, static_cast<char32_t>(wch));
    return true;
}

bool BracketedPaste::finished(std::string& utf8) {
    if (!m_done) return false;
    m_done = false;
    utf8 = std::move(m_text);
    m_text.clear();
    return true;
}

}  // namespace lyn::host
