// Terminal keys as BIOS key codes: what ncurses reads, decoded.
#pragma once
#include <cstdint>

namespace lyn::host {

struct TtyKey {
    bool valid = false;      // false: nothing on this machine's keyboard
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

}  // namespace lyn::host
