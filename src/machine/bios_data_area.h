// The BIOS data area at 0040:0000: linear addresses of the fields the BIOS
// keeps and programs read (keyboard buffer, video state, tick count).
#pragma once
#include <cstdint>

namespace lyn::machine::bda {

inline constexpr uint16_t kSegment = 0x0040;

// clang-format off
//                                          address   width  what
inline constexpr uint32_t kEquipment       = 0x410;  // 16   installed hardware, bits 4-5 initial video
inline constexpr uint32_t kMemoryKb        = 0x413;  // 16   conventional memory in KB
inline constexpr uint32_t kShiftFlags      = 0x417;  // 8    Ins, Caps, Num, Scroll, Alt, Ctrl, LShift, RShift
inline constexpr uint32_t kShiftFlags2     = 0x418;  // 8    keys held: SysRq, Caps, Num, Scroll, Pause, -, LAlt, LCtrl
inline constexpr uint32_t kKbdHead         = 0x41A;  // 16   offset from 0040h of the next key to read
inline constexpr uint32_t kKbdTail         = 0x41C;  // 16   offset of the next free slot
inline constexpr uint32_t kKbdBuffer       = 0x41E;  // 32   default buffer, 16 words
inline constexpr uint32_t kVideoMode       = 0x449;  // 8    current BIOS mode
inline constexpr uint32_t kColumns         = 0x44A;  // 16   text columns
inline constexpr uint32_t kPageSize        = 0x44C;  // 16   bytes per video page
inline constexpr uint32_t kPageStart       = 0x44E;  // 16   offset of the active page in video memory
inline constexpr uint32_t kCursorPos       = 0x450;  // 8x16 column low, row high, per page
inline constexpr uint32_t kCursorShape     = 0x460;  // 16   end line low, start line high
inline constexpr uint32_t kActivePage      = 0x462;  // 8
inline constexpr uint32_t kCrtcBase        = 0x463;  // 16   3B4h or 3D4h
inline constexpr uint32_t kModeControl     = 0x465;  // 8    value last written to 3x8h
inline constexpr uint32_t kCgaPalette      = 0x466;  // 8    value last written to 3D9h
inline constexpr uint32_t kTickCount       = 0x46C;  // 32   ticks since midnight
inline constexpr uint32_t kMidnight        = 0x470;  // 8    set when the count passed midnight
inline constexpr uint32_t kBreakFlag       = 0x471;  // 8    bit 7 after Ctrl-Break
inline constexpr uint32_t kKbdStart        = 0x480;  // 16   offset of the buffer's first word
inline constexpr uint32_t kKbdEnd          = 0x482;  // 16   offset just past its last word
inline constexpr uint32_t kRowsMinus1      = 0x484;  // 8    text rows - 1 (EGA/VGA)
inline constexpr uint32_t kCharHeight      = 0x485;  // 16   scan lines per character
inline constexpr uint32_t kEgaInfo         = 0x487;  // 8    bit 7 keep memory, bit 1 monochrome, 5-6 memory
inline constexpr uint32_t kEgaSwitches     = 0x488;  // 8    feature and switch settings
inline constexpr uint32_t kVgaFlags        = 0x489;  // 8    bit 0 VGA active, bit 4 400 lines
inline constexpr uint32_t kDisplayCombo    = 0x48A;  // 8    index of the display combination
inline constexpr uint32_t kKbdStatus3      = 0x496;  // 8    bit 4 enhanced keyboard present
// clang-format on

inline constexpr uint32_t kTicksPerDayCount = 1573040;  // 18.2 Hz x 86,400 s

}  // namespace lyn::machine::bda
