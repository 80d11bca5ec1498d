// Token catalogue: the checks the compiler can make on the catalogue, and the disassembler.
#include "tokenizer/token_catalogue.h"

#include <bit>
#include <cstdio>

namespace lyn::tokens {
namespace {

using detail::access_kinds;
using detail::case_kinds;
using detail::name_kinds;
using detail::operand_sizes;
using detail::stack_effects;
using detail::variants;

// Index of a token number held in an int.
constexpr size_t at(int t) { return static_cast<size_t>(t); }

constexpr bool numbers_in_order() {
    for (int t = 0; t < token_count; ++t)
        if (detail::numbers[at(t)] != t) return false;
    return true;
}

constexpr int count_negative_sizes() {
    int n = 0;
    for (int8_t s : operand_sizes) n += s < 0;
    return n;
}

constexpr bool sizes_in_range() {
    for (int8_t s : operand_sizes)
        if (s < -2 || s > 6) return false;
    return true;
}

constexpr bool name_kinds_valid() {
    for (int t = 0; t < token_count; ++t) {
        const uint8_t k = name_kinds[at(t)];
        const bool ok = k <= name_kind_count || (k >= 65 && k <= 70) || (k >= 100 && k <= 108) ||
                        (k == name_kind_counted_string && operand_sizes[at(t)] == -1) ||
                        (k == name_kind_data && operand_sizes[at(t)] == -2);
        if (!ok) return false;
        // The counted-string tokens carry the matching entry and no names.
        if (operand_sizes[at(t)] == -1 && k != name_kind_counted_string) return false;
        if (operand_sizes[at(t)] == -2 && k != name_kind_data) return false;
        // Every name operand must lie inside the token's operands.
        int needed = 0;
        if (k >= 1 && k <= 6)
            needed = 2;
        else if (k >= 7 && k <= name_kind_count)
            needed = 1;
        else if (k >= 65 && k <= 70)
            needed = 4;
        else if (k >= 100 && k <= 108)
            needed = 2;
        if (operand_sizes[at(t)] >= 0 && operand_sizes[at(t)] < needed) return false;
    }
    return true;
}

constexpr int count_twin_pairs() {
    int pairs = 0;
    for (int t = 0; t < token_count; ++t) {
        const int v = variants[at(t)];
        if (v == 0) continue;
        const int other = v < 0 ? -v : v;
        if (other >= token_count || other == t) return -1;
        if (variants[at(other)] != (v > 0 ? -t : t)) return -1;  // twin of twin is self
        if (v > 0) {
            const bool classic = t >= 36 && t <= 436 && other >= 687 && other <= 791;
            const bool checked = t >= tok::checked_inc_long && t <= tok::checked_sub_from_long &&
                                 other >= tok::local_checked_inc_long && other <= tok::local_checked_sub_from_long;
            if (!classic && !checked) return -1;
            ++pairs;
        }
        // A twin reads its operands exactly as its global does.
        if (operand_sizes[at(t)] != operand_sizes[at(other)] || access_kinds[at(t)] != access_kinds[at(other)] ||
            stack_effects[at(t)] != stack_effects[at(other)])
            return -1;
    }
    return pairs;
}

constexpr bool access_kinds_valid() {
    for (int t = 0; t < token_count; ++t) {
        const int a = access_kinds[at(t)];
        if (variants[at(t)] == 0) {
            if (a != 0) return false;
            continue;
        }
        if (!((a >= 1 && a <= 6) || (a >= 65 && a <= 70))) return false;
        const int need = a >= 65 ? 4 : 2;  // variable reference and frame offset per variable
        if (operand_sizes[at(t)] < need) return false;
    }
    return true;
}

constexpr bool count_markers_on_counted_tokens() {
    for (int t = 0; t < token_count; ++t) {
        const int8_t e = stack_effects[at(t)];
        if ((e == EA || e == EB || e == EC) && operand_sizes[at(t)] != 2) return false;
    }
    return true;
}

constexpr bool case_kinds_pair_up() {
    for (int t = 0; t < token_count; ++t) {
        const CaseKind k = case_kinds[at(t)];
        const CaseKind local = k == CaseKind::global_long   ? CaseKind::local_long
                               : k == CaseKind::global_word ? CaseKind::local_word
                               : k == CaseKind::global_byte ? CaseKind::local_byte
                                                            : CaseKind::none;
        if (local != CaseKind::none && case_kinds[at(variants[at(t)])] != local) return false;
    }
    return true;
}

// ==== The sparse facts (token_facts.def) ====

// Each token has one walk rule: a WALK, FOR_LOOP or SLOT line at most.
constexpr bool walk_rules_once() {
    std::array<int, token_count> lines{};
#define WALK(ident, rule) ++lines[tok::ident];
#define FOR_LOOP(ident, rule, bytes) ++lines[tok::ident];
#define SLOT(ident, rule, kind, bytes, type) ++lines[tok::ident];
#include "tokenizer/token_facts.def"
    for (int n : lines)
        if (n > 1) return false;
    return true;
}

// FOR frames: every FOR and NEXT has its frame size, the same as its twin's, and
// a NEXT form's equals its FOR form's three tokens earlier.
constexpr bool for_frames_complete() {
    for (int t = 0; t < token_count; ++t) {
        const WalkRule rule = detail::walk_rules[at(t)];
        const bool loop = rule == WalkRule::for_head || rule == WalkRule::next;
        const uint8_t bytes = detail::for_frame_bytes[at(t)];
        if (loop != (bytes != 0)) return false;
        if (!loop) continue;
        if (detail::for_frame_bytes[at(variant_twin(static_cast<uint16_t>(t)))] != bytes) return false;
        if (rule == WalkRule::next &&
            (detail::walk_rules[at(t - 3)] != WalkRule::for_head || detail::for_frame_bytes[at(t - 3)] != bytes ||
             access_kinds[at(t - 3)] != access_kinds[at(t)]))
            return false;
    }
    return true;
}

// Slots: LOCAL and parameter tokens name a scalar kind; tokens that end their slots
// in the same type word agree on its size (unwinding reads only the type word).
constexpr bool slots_consistent() {
    for (int t = 0; t < token_count; ++t) {
        const SlotFact s = detail::slots[at(t)];
        if (s.bytes == 0) continue;
        if ((detail::walk_rules[at(t)] == WalkRule::local_slot) != (s.kind >= 0 && s.kind <= 5)) return false;
        for (int u = 0; u < token_count; ++u)
            if (detail::slots[at(u)].type == s.type && detail::slots[at(u)].bytes != 0 &&
                detail::slots[at(u)].bytes != s.bytes)
                return false;
    }
    return true;
}

// The implied constants are exactly the tokens the SELECT walk reads as such.
constexpr bool implied_constants_match_case_kinds() {
    std::array<bool, token_count> listed{};
#define IMPLIED(ident, value) listed[tok::ident] = true;
#include "tokenizer/token_facts.def"
    for (int t = 0; t < token_count; ++t)
        if (listed[at(t)] != (case_kinds[at(t)] == CaseKind::const_implied)) return false;
    return true;
}

static_assert(walk_rules_once(), "one WALK, FOR_LOOP or SLOT line per token");
static_assert(for_frames_complete());
static_assert(slots_consistent());
static_assert(implied_constants_match_case_kinds());

static_assert(numbers_in_order(), "every number once, in order");
static_assert(sizes_in_range());
static_assert(count_negative_sizes() == 3, "only the two string literals and DATA");
static_assert(operand_sizes[tok::print_string] == -1 && operand_sizes[tok::push_string] == -1);
static_assert(operand_sizes[tok::data] == -2);
static_assert(name_kinds_valid());
static_assert(count_twin_pairs() == 108, "108 global/local pairs that point at each other");
static_assert(access_kinds_valid());
static_assert(count_markers_on_counted_tokens());
static_assert(case_kinds_pair_up());
static_assert(operand_sizes[tok::unassigned_1052] == 0 && operand_sizes[tok::unassigned_1063] == 0);

// Operand layouts worth showing as values rather than words.
bool real_first(uint16_t t) {
    // These tokens start with a 64-bit real in operand words 1 to 4; further operands may follow.
    return t == tok::push_real || (t >= tok::real_add_const && t <= tok::real_div_const) ||
           (t >= tok::real_eq_const && t <= tok::real_le_const) || t == tok::store_real_const ||
           t == tok::local_store_real_const;
}

bool long_first(uint16_t t) {
    return t == tok::push_int || t == tok::int_and_const || t == tok::int_or_const ||
           (t >= tok::int_add_const && t <= tok::int_div_const) || (t >= tok::int_gt_const && t <= tok::int_ne_const) ||
           t == tok::store_long_const || t == tok::local_store_long_const || t == tok::exact_add_const ||
           t == tok::exact_mul_const;
}

// Prints exactly as many bytes as the length word says, so the pad byte after an odd length never
// appears. Length 0 gives an empty pair of quotes.
void append_string(std::string& out, const uint16_t* length_word) {
    const uint16_t length = length_word[0];
    const auto* bytes = reinterpret_cast<const unsigned char*>(length_word + 1);
    out += '"';
    for (uint16_t i = 0; i < length; ++i) {
        const unsigned char c = bytes[i];
        // Escaped so that a quote inside the string cannot be taken for its end.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            // Byte 10 becomes \x0A: four characters and the terminating zero, which fit the
            // buffer.
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    out += '"';
}

// Reads operands without a bounds check. The caller must first have found the whole token present
// with checked_token_words().
void append_operands(std::string& out, const uint16_t* at) {
    const uint16_t t = at[0];
    const int8_t size = operand_size(t);
    if (size == 0) return;
    out += '(';
    if (size < 0) {
        const uint16_t* str = at + 1;
        // The two link words are shown as plain numbers, and the counted string then starts at
        // word 3 of the token.
        if (size == -2) {
            out += std::to_string(at[1]) + "," + std::to_string(at[2]) + ",";
            str = at + 3;
        }
        append_string(out, str);
        out += ')';
        return;
    }
    int first = 1;
    if (real_first(t)) {
        uint64_t bits = 0;
        // The low word is stored first, so the loop runs from the fourth word down. Words 0, 0, 0,
        // 16368 give 0x3FF0000000000000, printed as 1.
        for (int i = 3; i >= 0; --i) bits = (bits << 16) | at[1 + i];
        char text[40];
        // Seventeen significant digits tell any two different doubles apart, so a changed constant
        // always changes the dump.
        std::snprintf(text, sizeof text, "%.17g", std::bit_cast<double>(bits));
        out += text;
        first = 5;
    } else if (long_first(t)) {
        // Widened to unsigned before the shift, so a high word with its top bit set does not shift
        // into a sign bit. Words 65535 and 65535 give -1.
        const auto value = static_cast<int32_t>(uint32_t{at[1]} | (uint32_t{at[2]} << 16));
        out += std::to_string(value);
        first = 3;
    }
    // Prints the operands not yet shown as a value. After a 32-bit constant it starts at word 3,
    // and the comma test on i then also separates the value from the next operand.
    for (int i = first; i <= size; ++i) {
        if (i > 1) out += ',';
        out += std::to_string(at[i]);
    }
    out += ')';
}

}  // namespace

// Runs to count, not to the end token, so end_of_line is printed like any other token and words
// after it are read as further tokens.
std::string disassemble(const uint16_t* words, size_t count) {
    std::string out;
    size_t pos = 0;
    while (pos < count) {
        if (!out.empty()) out += ' ';
        const uint16_t t = words[pos];
        // Tested separately because checked_token_words() returns 0 both for an unknown number and
        // for a token cut off, and the dump shows these differently.
        if (!is_token(t)) {
            out += "?(" + std::to_string(t) + ")";
            break;
        }
        const size_t size = checked_token_words(words + pos, count - pos);
        if (size == 0) {
            out += std::string(token_name(t)) + "(<cut off>)";
            // Without a full length the start of the next token is unknown, so the dump ends here.
            break;
        }
        out += token_name(t);
        append_operands(out, words + pos);
        // The size includes the token word and is at least 1 here, so the loop always moves
        // forward.
        pos += size;
    }
    return out;
}

}  // namespace lyn::tokens
