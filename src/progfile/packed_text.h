// Packed line text: packing on store, expansion for display and listing.
//
//   00        end            01-1F  run of that many spaces
//   20-DE     the character  DF     escape: next byte taken as it is
//   E0-FF     name of kind (byte - E0h), a 16-bit reference word follows
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace lyn::progfile {

inline constexpr int kLineBufferSize = 240;
inline constexpr uint8_t kEscape = 0xDF;
inline constexpr uint8_t kFirstNameByte = 0xE0;
inline constexpr char kSuffixes[6] = {'#', '%', '!', '&', '|', '$'};

struct NameOccurrence {
    uint8_t column;
    uint8_t length;
    uint8_t kind;
    uint16_t reference;
};

// Packs a normalised text (up to its NUL or its end). Returns the packed length without the NUL;
// `out` must hold at least 3 * text length + 1 bytes.
uint16_t pack_line(std::string_view text, const NameOccurrence* occurrences, int occurrence_count, uint8_t* out);

// What the expansion needs from the names table: the spelling of a name, and
// the default kind (0 to 5) of each initial letter A to Z.
struct NameSpelling {
    std::function<std::string_view(int kind, uint16_t index)> name;
    const uint8_t* default_kinds = nullptr;  // 26 entries
    // Asked when the expansion left default suffixes out: does the line read back
    // the same without them? When not, the line is written with them. Unset: never asked.
    std::function<bool(std::string_view without_suffixes, std::string_view with_suffixes)> reads_back_same;
};

// Expands packed bytes into a NUL-terminated line buffer of kLineBufferSize + 1
// characters, with indentation for the depth and class; the text is cut at the
// buffer's end. Returns the length.
int expand_line(const uint8_t* packed, int packed_bytes, int depth, int line_class, const NameSpelling& names,
                char* buffer);

// The display text: expansion plus the "> " prefix of a folded head.
int display_text(const uint8_t* packed, int packed_bytes, int depth, int line_class, bool folded_head,
                 const NameSpelling& names, char* buffer);

}  // namespace lyn::progfile
