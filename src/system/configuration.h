// The configuration file ZAVUDEVI.CFG: the settings it holds, the line parser and the search.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "progfile/print_listing.h"

namespace lyn::machine {
class Machine;
}

namespace lyn::system {

// The editor's six colours, in the order a CO line gives them.
enum ColourRole : uint8_t {
    kEditorText,         // editor text
    kMenuColour,         // menu bar, menus, message and status lines, alert boxes
    kMarkedBlock,        // marked block
    kHotKeyHighlighted,  // hot-key letter inside the highlighted menu entry
    kHotKey,             // hot-key letter elsewhere in the menu bar and menus
    kHighlightedEntry,   // highlighted menu entry
    kColourCount
};
using ColourSet = std::array<uint8_t, kColourCount>;

// clang-format off
//                                               text  menu  block hotHi hot   high
inline constexpr ColourSet kColourScreenColours{{0x0E, 0x17, 0x0F, 0x0E, 0x1E, 0x07}};
inline constexpr ColourSet kMonochromeColours  {{0x0F, 0x70, 0x70, 0x0F, 0x7F, 0x07}};
inline constexpr ColourSet kEgaMonochromeColours{{0x07, 0x07, 0x70, 0x07, 0x01, 0x70}};
// clang-format on

inline constexpr const char* kConfigurationFileName = "ZAVUDEVI.CFG";
inline constexpr const char* kNoName = "NONAME.LYN";
inline constexpr size_t kProgramNameMax = 127;
// The line reader's buffer: a read takes at most one byte less.
inline constexpr size_t kLineBufferBytes = 200;

// Every global the file can set, with its built-in default.
struct Configuration {
    uint8_t form_feed_at_end = 0;                // FF
    uint16_t listing_line_length = 78;           // LL
    uint16_t page_length = 0;                    // PL: 0 = no paging
    uint8_t page_wait = 0;                       // PW
    uint8_t number_lines = 0;                    // NU
    uint8_t check_new_names = 0;                 // CN
    uint8_t lower_names = 1;                     // LN
    uint8_t small_font = 0;                      // LS
    uint8_t plain_keyboard = 0;                  // KB
    std::string default_program_name = kNoName;  // NN
    ColourSet colours = kColourScreenColours;    // CO
};

// Applies one line as the line reader delivers it (line feed kept, at most 199 bytes).
void apply_configuration_line(Configuration& config, std::string_view line);

// Cuts a byte stream into lines the way the standard line reader does: up to and
// including a line feed, at most 199 bytes each, and applies them.
// read fills the buffer and returns the count (0 at the end).
using ByteSource = std::function<size_t(uint8_t* buffer, size_t capacity)>;
void apply_configuration_stream(Configuration& config, const ByteSource& read);
void apply_configuration_text(Configuration& config, std::string_view text);

// The printer settings of the configuration, for Print and for LLIST alike.
progfile::PrintOptions printer_options(const Configuration& config);

// Reads the configuration into config. With host_file set, that host file is read
// and nothing is searched; otherwise ZAVUDEVI.CFG is looked for through DOS in the
// current directory, then beside program_path. When the program lies outside
// every drive, program_host_dir is its host directory, looked in last.
// A missing file keeps the defaults.
void read_configuration(Configuration& config, machine::Machine& m, std::string_view program_path,
                        const std::string& host_file, const std::string& program_host_dir = {});

}  // namespace lyn::system
