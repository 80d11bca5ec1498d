// The display adapters and the BIOS video modes they offer, as tables:
// a new mode or adapter is a new row, not new code.
#pragma once
#include <cstdint>

#include "machine/machine_config.h"

namespace lyn::machine {

enum class ModeKind : uint8_t { Text, Graphics };

// Which adapters and displays a mode works on.
namespace mode_on {
inline constexpr uint8_t kMda = 0x01;
inline constexpr uint8_t kHercules = 0x02;
inline constexpr uint8_t kCga = 0x04;
inline constexpr uint8_t kEgaColour = 0x08;  // EGA or VGA with a colour display
inline constexpr uint8_t kEgaMono = 0x10;    // EGA or VGA with a monochrome display
inline constexpr uint8_t kVgaOnly = 0x20;    // with kEgaColour/kEgaMono: not on an EGA
}  // namespace mode_on

struct VideoMode {
    uint8_t number;
    ModeKind kind;
    uint8_t cols;       // text columns (graphics: columns of the BIOS text)
    uint8_t rows;       // text rows at the mode's own font
    uint16_t width_px;  // graphics modes; 0 in text modes
    uint16_t height_px;
    uint8_t char_height;  // 0: the adapter's text font
    uint16_t colours;
    uint16_t segment;
    bool mono_crtc;    // CRTC at 3B4h rather than 3D4h
    uint8_t works_on;  // mode_on bits
};

struct AdapterFacts {
    AdapterModel model;
    const char* name;
    bool ega_class;  // EGA or VGA: BIOS font services, rows from the data area
    bool vga;
    uint16_t memory_kb;
    uint8_t colour_char_height;  // text font of modes 0-3
    uint8_t mono_char_height;    // text font of mode 7
    uint16_t colour_scan_lines;  // lines of the text screen in modes 0-3
    uint16_t mono_scan_lines;
    uint8_t display_code;  // INT 10h 1Ah: active display (colour), mono is +1 on EGA/VGA
};

const AdapterFacts& adapter_facts(AdapterModel model);
// The mode with this number that the adapter and display offer, or null.
const VideoMode* find_video_mode(uint8_t number, AdapterModel model, bool mono_display);
// What the adapter starts in: 7 on monochrome displays and adapters, else 3.
uint8_t power_on_mode(bool mono_display);
// True when the adapter drives a monochrome display.
bool has_mono_display(AdapterModel model, bool mono_monitor);

}  // namespace lyn::machine
