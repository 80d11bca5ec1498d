// The display adapters and the BIOS video modes they offer.
#include "machine/video_modes.h"

#include <iterator>

namespace lyn::machine {

namespace {

using namespace mode_on;
// The kEgaColour bit covers an EGA and a VGA alike, so a row for the VGA alone has to add
// kVgaOnly.
constexpr uint8_t kColourAll = kCga | kEgaColour;
constexpr uint8_t kEga = kEgaColour | kEgaMono;

// clang-format off
constexpr VideoMode kModes[] = {
//   mode  kind                cols rows width height font colours segment mono   works on
    {0x00, ModeKind::Text,      40, 25,    0,    0,  0,   16,  0xB800, false, kColourAll},
    {0x01, ModeKind::Text,      40, 25,    0,    0,  0,   16,  0xB800, false, kColourAll},
    {0x02, ModeKind::Text,      80, 25,    0,    0,  0,   16,  0xB800, false, kColourAll},
    {0x03, ModeKind::Text,      80, 25,    0,    0,  0,   16,  0xB800, false, kColourAll},
    {0x04, ModeKind::Graphics,  40, 25,  320,  200,  8,    4,  0xB800, false, kColourAll},
    {0x05, ModeKind::Graphics,  40, 25,  320,  200,  8,    4,  0xB800, false, kColourAll},
    {0x06, ModeKind::Graphics,  80, 25,  640,  200,  8,    2,  0xB800, false, kColourAll},
    {0x07, ModeKind::Text,      80, 25,    0,    0,  0,    2,  0xB000, true,  kMda | kHercules | kEgaMono},
    {0x0D, ModeKind::Graphics,  40, 25,  320,  200,  8,   16,  0xA000, false, kEgaColour},
    {0x0E, ModeKind::Graphics,  80, 25,  640,  200,  8,   16,  0xA000, false, kEgaColour},
    {0x0F, ModeKind::Graphics,  80, 25,  640,  350, 14,    2,  0xA000, true,  kEgaMono},
    {0x10, ModeKind::Graphics,  80, 25,  640,  350, 14,   16,  0xA000, false, kEgaColour},
    {0x11, ModeKind::Graphics,  80, 30,  640,  480, 16,    2,  0xA000, false, kEga | kVgaOnly},
    {0x12, ModeKind::Graphics,  80, 30,  640,  480, 16,   16,  0xA000, false, kEgaColour | kVgaOnly},
    {0x13, ModeKind::Graphics,  40, 25,  320,  200,  8,  256,  0xA000, false, kEgaColour | kVgaOnly},
};

// adapter_facts falls back on the last row, so the order matters there. A 0 for a font height or
// line count goes with a text mode the adapter does not have.
constexpr AdapterFacts kAdapters[] = {
//   model                  name        ega    vga    KB   colour mono  colour mono  display
//                                                         font   font  lines  lines code
    {AdapterModel::Mda,      "MDA",      false, false,   4,  0,    14,     0,  350,  0x01},
    {AdapterModel::Hercules, "Hercules", false, false,  64,  0,    14,     0,  350,  0x01},
    {AdapterModel::Cga,      "CGA",      false, false,  16,  8,     0,   200,    0,  0x02},
    {AdapterModel::Ega,      "EGA",      true,  false, 256, 14,    14,   350,  350,  0x04},
    {AdapterModel::Vga,      "VGA",      true,  true,  256, 16,    16,   400,  400,  0x08},
};
// clang-format on

uint8_t works_on_bit(AdapterModel model, bool mono_display) {
    switch (model) {
        case AdapterModel::Mda: return kMda;
        case AdapterModel::Hercules: return kHercules;
        case AdapterModel::Cga: return kCga;
        case AdapterModel::Ega:
        case AdapterModel::Vga: return mono_display ? kEgaMono : kEgaColour;
    }
    // With no bit set no row can match, and find_video_mode returns null.
    return 0;
}

}  // namespace

const AdapterFacts& adapter_facts(AdapterModel model) {
    for (const auto& facts : kAdapters)
        if (facts.model == model) return facts;
    return kAdapters[std::size(kAdapters) - 1];
}

// The monitor setting counts only for an EGA or VGA; the other adapters fix the display
// themselves.
bool has_mono_display(AdapterModel model, bool mono_monitor) {
    if (model == AdapterModel::Mda || model == AdapterModel::Hercules) return true;
    if (model == AdapterModel::Cga) return false;
    return mono_monitor;
}

// The result points into the constant table, so a caller may keep it for the whole run, but has to
// allow for null. Mode 07h on a colour VGA is such a case: works_on_bit gives kEgaColour, which
// that row lacks, and the loop runs out.
const VideoMode* find_video_mode(uint8_t number, AdapterModel model, bool mono_display) {
    uint8_t bit = works_on_bit(model, mono_display);
    for (const auto& mode : kModes) {
        if (mode.number != number || !(mode.works_on & bit)) continue;
        // The display bit has already matched, so this only tells an EGA from a VGA: 13h on a
        // colour EGA gets past the line above and is turned down here. Returning at once relies on
        // each number having a single row.
        if ((mode.works_on & kVgaOnly) && model != AdapterModel::Vga) return nullptr;
        return &mode;
    }
    return nullptr;
}

// Both numbers have a row for the displays that lead to them, which the Video constructor counts
// on.
uint8_t power_on_mode(bool mono_display) { return mono_display ? 0x07 : 0x03; }

}  // namespace lyn::machine
