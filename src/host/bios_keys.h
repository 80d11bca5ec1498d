// The keyboard as the BIOS reports it: key codes (scan code high byte, ASCII
// low byte) for each key in its plain, Shift, Ctrl and Alt forms, and the
// shift flags byte at 0040:0017. Every host turns what it reads into these.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace lyn::host {

namespace shift_flag {
inline constexpr uint8_t kRightShift = 0x01;
inline constexpr uint8_t kLeftShift = 0x02;
inline constexpr uint8_t kCtrl = 0x04;
inline constexpr uint8_t kAlt = 0x08;
inline constexpr uint8_t kScrollLock = 0x10;
inline constexpr uint8_t kNumLock = 0x20;
inline constexpr uint8_t kCapsLock = 0x40;
inline constexpr uint8_t kInsert = 0x80;
}  // namespace shift_flag

// Which modifiers a key combination uses (not the flags byte).
namespace modifier {
inline constexpr unsigned kShift = 1;
inline constexpr unsigned kCtrl = 2;
inline constexpr unsigned kAlt = 4;
}  // namespace modifier

// One key. The separate grey keys (cursor block, Ins, Del) carry E0h in the
// low byte of their plain, Shift and Ctrl forms, as the enhanced keyboard
// functions report them; the machine's BIOS turns E0h into 00h for the old
// functions. A form of 0 means the BIOS gives no code for that combination.
struct BiosKey {
    const char* name;  // as written in key scripts: "A", "1", ";", "Enter", "F10", "Up", "Kp7"
    uint16_t plain;
    uint16_t shift;
    uint16_t ctrl;
    uint16_t alt;
};

std::span<const BiosKey> bios_key_table();

// By name: single characters as themselves (letters in either case), longer
// names without regard to case, with a few long aliases ("Escape", "PageUp").
const BiosKey* find_bios_key(std::string_view name);

// The code of a combination; Alt wins over Ctrl, Ctrl over Shift, as on the
// BIOS. 0 when there is none.
uint16_t bios_key_code(const BiosKey& key, unsigned modifiers);

// The flags byte for a combination (Shift counts as the left Shift key).
uint8_t shift_flags_for(unsigned modifiers);

// How a character of code page 437 is typed: the key code and the modifiers
// it needs (uppercase letters Shift, control characters Ctrl). Characters no
// key produces (80h-FFh and the like) come with scan code 0, as Alt with the
// numeric keypad gives them.
struct TypedChar {
    uint16_t bios_key = 0;
    unsigned modifiers = 0;
};
TypedChar typed_char(uint8_t ch);

}  // namespace lyn::host
