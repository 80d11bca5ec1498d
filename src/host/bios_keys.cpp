// The BIOS key code table and the look-ups over it.
#include "host/bios_keys.h"

#include <cctype>

namespace lyn::host {

namespace {

// clang-format off
constexpr BiosKey kKeys[] = {
    // name        plain   Shift   Ctrl    Alt
    {"Esc",        0x011B, 0x011B, 0x011B, 0x0100},
    {"Backspace",  0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {"Tab",        0x0F09, 0x0F00, 0x9400, 0xA500},
    {"Enter",      0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {"Space",      0x3920, 0x3920, 0x3920, 0x3920},
    // ==== letters ====
    {"A",          0x1E61, 0x1E41, 0x1E01, 0x1E00},
    {"B",          0x3062, 0x3042, 0x3002, 0x3000},
    {"C",          0x2E63, 0x2E43, 0x2E03, 0x2E00},
    {"D",          0x2064, 0x2044, 0x2004, 0x2000},
    {"E",          0x1265, 0x1245, 0x1205, 0x1200},
    {"F",          0x2166, 0x2146, 0x2106, 0x2100},
    {"G",          0x2267, 0x2247, 0x2207, 0x2200},
    {"H",          0x2368, 0x2348, 0x2308, 0x2300},
    {"I",          0x1769, 0x1749, 0x1709, 0x1700},
    {"J",          0x246A, 0x244A, 0x240A, 0x2400},
    {"K",          0x256B, 0x254B, 0x250B, 0x2500},
    {"L",          0x266C, 0x264C, 0x260C, 0x2600},
    {"M",          0x326D, 0x324D, 0x320D, 0x3200},
    {"N",          0x316E, 0x314E, 0x310E, 0x3100},
    {"O",          0x186F, 0x184F, 0x180F, 0x1800},
    {"P",          0x1970, 0x1950, 0x1910, 0x1900},
    {"Q",          0x1071, 0x1051, 0x1011, 0x1000},
    {"R",          0x1372, 0x1352, 0x1312, 0x1300},
    {"S",          0x1F73, 0x1F53, 0x1F13, 0x1F00},
    {"T",          0x1474, 0x1454, 0x1414, 0x1400},
    {"U",          0x1675, 0x1655, 0x1615, 0x1600},
    {"V",          0x2F76, 0x2F56, 0x2F16, 0x2F00},
    {"W",          0x1177, 0x1157, 0x1117, 0x1100},
    {"X",          0x2D78, 0x2D58, 0x2D18, 0x2D00},
    {"Y",          0x1579, 0x1559, 0x1519, 0x1500},
    {"Z",          0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},
    // ==== digits and punctuation (Shift gives the character above) ====
    {"1",          0x0231, 0x0221, 0x0000, 0x7800},
    {"2",          0x0332, 0x0340, 0x0300, 0x7900},
    {"3",          0x0433, 0x0423, 0x0000, 0x7A00},
    {"4",          0x0534, 0x0524, 0x0000, 0x7B00},
    {"5",          0x0635, 0x0625, 0x0000, 0x7C00},
    {"6",          0x0736, 0x075E, 0x071E, 0x7D00},
    {"7",          0x0837, 0x0826, 0x0000, 0x7E00},
    {"8",          0x0938, 0x092A, 0x0000, 0x7F00},
    {"9",          0x0A39, 0x0A28, 0x0000, 0x8000},
    {"0",          0x0B30, 0x0B29, 0x0000, 0x8100},
    {"-",          0x0C2D, 0x0C5F, 0x0C1F, 0x8200},
    {"=",          0x0D3D, 0x0D2B, 0x0000, 0x8300},
    {"[",          0x1A5B, 0x1A7B, 0x1A1B, 0x1A00},
    {"]",          0x1B5D, 0x1B7D, 0x1B1D, 0x1B00},
    {";",          0x273B, 0x273A, 0x0000, 0x2700},
    {"'",          0x2827, 0x2822, 0x0000, 0x2800},
    {"`",          0x2960, 0x297E, 0x0000, 0x2900},
    {"\\",         0x2B5C, 0x2B7C, 0x2B1C, 0x2B00},
    {",",          0x332C, 0x333C, 0x0000, 0x3300},
    {".",          0x342E, 0x343E, 0x0000, 0x3400},
    {"/",          0x352F, 0x353F, 0x0000, 0x3500},
    // ==== function keys ====
    {"F1",         0x3B00, 0x5400, 0x5E00, 0x6800},
    {"F2",         0x3C00, 0x5500, 0x5F00, 0x6900},
    {"F3",         0x3D00, 0x5600, 0x6000, 0x6A00},
    {"F4",         0x3E00, 0x5700, 0x6100, 0x6B00},
    {"F5",         0x3F00, 0x5800, 0x6200, 0x6C00},
    {"F6",         0x4000, 0x5900, 0x6300, 0x6D00},
    {"F7",         0x4100, 0x5A00, 0x6400, 0x6E00},
    {"F8",         0x4200, 0x5B00, 0x6500, 0x6F00},
    {"F9",         0x4300, 0x5C00, 0x6600, 0x7000},
    {"F10",        0x4400, 0x5D00, 0x6700, 0x7100},
    {"F11",        0x8500, 0x8700, 0x8900, 0x8B00},
    {"F12",        0x8600, 0x8800, 0x8A00, 0x8C00},
    // ==== grey keys (the separate cursor block) ====
    {"Home",       0x47E0, 0x47E0, 0x77E0, 0x9700},
    {"Up",         0x48E0, 0x48E0, 0x8DE0, 0x9800},
    {"PgUp",       0x49E0, 0x49E0, 0x84E0, 0x9900},
    {"Left",       0x4BE0, 0x4BE0, 0x73E0, 0x9B00},
    {"Right",      0x4DE0, 0x4DE0, 0x74E0, 0x9D00},
    {"End",        0x4FE0, 0x4FE0, 0x75E0, 0x9F00},
    {"Down",       0x50E0, 0x50E0, 0x91E0, 0xA000},
    {"PgDn",       0x51E0, 0x51E0, 0x76E0, 0xA100},
    {"Ins",        0x52E0, 0x52E0, 0x92E0, 0xA200},
    {"Del",        0x53E0, 0x53E0, 0x93E0, 0xA300},
    // ==== numeric keypad: plain is Num Lock off, Shift gives the digit ====
    {"Kp7",        0x4700, 0x4737, 0x7700, 0x0000},
    {"Kp8",        0x4800, 0x4838, 0x8D00, 0x0000},
    {"Kp9",        0x4900, 0x4939, 0x8400, 0x0000},
    {"Kp4",        0x4B00, 0x4B34, 0x7300, 0x0000},
    {"Kp5",        0x4C00, 0x4C35, 0x8F00, 0x0000},
    {"Kp6",        0x4D00, 0x4D36, 0x7400, 0x0000},
    {"Kp1",        0x4F00, 0x4F31, 0x7500, 0x0000},
    {"Kp2",        0x5000, 0x5032, 0x9100, 0x0000},
    {"Kp3",        0x5100, 0x5133, 0x7600, 0x0000},
    {"Kp0",        0x5200, 0x5230, 0x9200, 0x0000},
    {"Kp.",        0x5300, 0x532E, 0x9300, 0x0000},
    {"Kp-",        0x4A2D, 0x4A2D, 0x8E00, 0x4A00},
    {"Kp+",        0x4E2B, 0x4E2B, 0x9000, 0x4E00},
    {"Kp*",        0x372A, 0x372A, 0x9600, 0x3700},
    {"Kp/",        0xE02F, 0xE02F, 0x9500, 0xA400},
    {"KpEnter",    0xE00D, 0xE00D, 0xE00A, 0xA600},
};

// Pairs an alternative spelling with the name its key has in kKeys. The second member must match a
// table name, because find_bios_key searches the table for it after the swap; a misspelt one would
// make the alias return nullptr.
struct Alias { const char* alias; const char* name; };
constexpr Alias kAliases[] = {
    {"Escape", "Esc"}, {"Return", "Enter"}, {"Insert", "Ins"}, {"Delete", "Del"},
    {"PageUp", "PgUp"}, {"PageDown", "PgDn"},
};
// clang-format on

bool same_name(std::string_view a, std::string_view b) {
    // Lengths are compared first, because the loop uses the same index in both views and a
    // string_view has no terminator to stop at.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// The span covers a constant array that lives as long as the program, so callers may keep it, as
// they may keep the row pointers find_bios_key returns.
std::span<const BiosKey> bios_key_table() { return kKeys; }

// Returns the row of a key, or nullptr for an empty or unknown name. One-character names match on
// the character itself or on what Shift makes of it; longer names go through the aliases and then
// the whole table.
const BiosKey* find_bios_key(std::string_view name) {
    if (name.empty()) return nullptr;
    if (name.size() == 1) {
        // a shifted character names its key ("{Ctrl-_}" is Ctrl with the minus key)
        uint8_t ch = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(name[0])));
        // Both tests run on one row before the next is looked at. "a" is raised to 'A' and matches
        // the name of row A; "+" matches no one-character name but equals the low byte of 0x0D2B,
        // so it finds row "=".
        for (const auto& k : kKeys) {
            // Rows with longer names are passed over, so their Shift codes cannot match here: a
            // lone space does not find Space through 0x3920, nor does "+" depend on where Kp+
            // stands in the table.
            if (k.name[1] != '\0') continue;
            if (static_cast<uint8_t>(k.name[0]) == ch || (k.shift & 0xFF) == ch) return &k;
        }
        return nullptr;
    }
    // An alias only replaces the name being looked for, and the search below does the rest:
    // "pageup" becomes "PgUp". No replacement is itself an alias, so the order of the entries does
    // not matter.
    for (const auto& a : kAliases)
        if (same_name(name, a.alias)) name = a.name;
    for (const auto& k : kKeys)
        if (same_name(name, k.name)) return &k;
    return nullptr;
}

// Only the strongest modifier picks the column, and there is no fallback to another one when it
// holds 0. Ctrl and Shift with F1 give the Ctrl code 0x5E00; Ctrl with "1" gives 0 although its
// plain form exists.
uint16_t bios_key_code(const BiosKey& key, unsigned modifiers) {
    if (modifiers & modifier::kAlt) return key.alt;
    if (modifiers & modifier::kCtrl) return key.ctrl;
    if (modifiers & modifier::kShift) return key.shift;
    return key.plain;
}

// The modifier bits and the flag bits are numbered differently, so they must be translated: kShift
// is 1, but bit 01h of the flags is the right Shift key. Unlike bios_key_code, this keeps each
// modifier given; all three together make 02h + 04h + 08h = 0Eh.
uint8_t shift_flags_for(unsigned modifiers) {
    uint8_t flags = 0;
    if (modifiers & modifier::kShift) flags |= shift_flag::kLeftShift;
    if (modifiers & modifier::kCtrl) flags |= shift_flag::kCtrl;
    if (modifiers & modifier::kAlt) flags |= shift_flag::kAlt;
    return flags;
}

// Searches the table backwards, from the low byte of a code to the key and modifier that produce
// it. '_' (5Fh) has no plain match and is found in the Shift pass as 0x0C5F; 03h is found in the
// Ctrl pass as 0x2E03.
TypedChar typed_char(uint8_t ch) {
    // The plain forms first, so that 08h is Backspace rather than Ctrl-H and
    // 1Bh is Esc rather than Ctrl-[; the main block rather than the keypad.
    static constexpr unsigned kOrder[] = {0, modifier::kShift, modifier::kCtrl};
    // Zero is settled before the search because many codes without a character have a low byte of
    // 0: the plain pass would stop at F1, 0x3B00. The code given is Ctrl with the "2" key.
    if (ch == 0x00) return {0x0300, modifier::kCtrl};
    // E0h marks the grey keys in the low byte, so a search would return Home, 0x47E0, for what is
    // meant as a character.
    if (ch == 0xE0) return {0x00E0, 0};
    for (unsigned mods : kOrder) {
        // Within a pass the first row wins, so table order matters: 0Ah comes out as Ctrl-Enter,
        // 0x1C0A, because Enter stands before J with 0x240A.
        for (const auto& k : kKeys) {
            // Without this, '*' would match the plain form of Kp*, 0x372A, before the Shift pass
            // could reach the "8" key with 0x092A. The letter K is not skipped, since its second
            // character is the terminator.
            if (k.name[0] == 'K' && k.name[1] == 'p') continue;
            uint16_t code = bios_key_code(k, mods);
            if (code != 0 && (code & 0xFF) == ch) return {code, mods};
        }
    }
    // Reached for 80h to FFh apart from E0h, since 01h to 7Fh each have a match in one of the
    // three passes. The high byte stays 0: 80h gives 0x0080.
    return {ch, 0};
}

}  // namespace lyn::host
