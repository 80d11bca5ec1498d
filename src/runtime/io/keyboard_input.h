// Keyboard input of running programs: keys through INT 16h, the INPUT fields
// of the keyboard and of channels, and the line editor with its history ring.
#pragma once
#include <cstdint>

namespace lyn::runtime {
struct Run;
}

namespace lyn::runtime::io {

// BIOS key codes of the editing keys (scan code high, ASCII low).
namespace key {
inline constexpr uint8_t kLeft = 0x4B, kRight = 0x4D, kHome = 0x47, kEnd = 0x4F, kDelete = 0x53;
inline constexpr uint8_t kUp = 0x48, kDown = 0x50;
inline constexpr uint8_t kEnter = 13, kCtrlJ = 10, kBackspace = 8, kEscape = 27;
}  // namespace key

// ---- keys ----
// Waits for a key (idle calls first when none is waiting): scan code x 256 + ASCII.
uint16_t wait_key(Run& r);
// Takes a waiting key; false when none is waiting.
bool poll_key(Run& r, uint16_t& key);

// ---- the line editor ----
// Edits buf (initial characters in [0, length)) at the screen cursor, at most
// `max` characters; returns the length at Enter. Writes the line and a new line
// through the screen channel at the end, and leaves the output on the screen.
// `history` lets Up and Down step through the ring (direct mode).
uint16_t edit_line(Run& r, uint8_t* buf, uint16_t length, uint16_t max, bool history);

// ---- INPUT fields: the characters go to buf (at most 255), the length is returned ----
// The next field from the keyboard's pending line (a new line read when none is pending).
uint16_t keyboard_field(Run& r, uint8_t* buf);
// The next field of the current output's channel, up to a line feed; 62 at the end.
uint16_t channel_field(Run& r, uint8_t* buf);
// A whole line: from the keyboard with the line editor, else from the channel.
uint16_t input_line(Run& r, uint8_t* buf);
// The next field as a number; from the keyboard a field that is no number is
// asked for again after a bell, from a channel it raises 47.
double input_number(Run& r);

// ---- joystick (INT 15h function 84h; a machine without one reads as centred and released) ----
int32_t stick(Run& r, int32_t n);
int32_t strig(Run& r, int32_t n);

}  // namespace lyn::runtime::io
