// Terminal keys as BIOS key codes: what ncurses reads, decoded.
#pragma once
#include <cstdint>
#include <string>

namespace lyn::host {

struct TtyKey {
    bool valid = false;  // false: nothing on this machine's keyboard
    uint16_t bios_key = 0;
    unsigned modifiers = 0;  // modifier:: bits
    bool ctrl_break = false;
};

// A function key code from get_wch (KEY_F(n), KEY_UP, ...); name is its
// keyname(), which tells the modified cursor keys ("kUP5"). mods adds the
// Alt of an Esc prefix.
TtyKey tty_function_key(int code, const char* name, unsigned mods);

// A character from get_wch (Esc handled by the caller); Ctrl+C is the break key.
TtyKey tty_char_key(uint32_t wch, unsigned mods);

// Bracketed paste: the terminal brings pasted text between two marks, which
// the terminal host has ncurses report as these key codes.
constexpr int kPasteStartCode = 0x7E00;
constexpr int kPasteEndCode = 0x7E01;

// Gathers what get_wch reads between the marks: the pasted text as UTF-8,
// every character as text (Esc, Ctrl-C and the like are not commands here).
class BracketedPaste {
public:
    bool active() const { return m_active; }
    // r and wch as get_wch gave them; true when they belonged to a paste.
    bool take(int r, uint32_t wch);
    // The text of a paste that ended, taken once.
    bool finished(std::string& utf8);

private:
    bool m_active = false;
    bool m_done = false;
    std::string m_text;
};

}  // namespace lyn::host
