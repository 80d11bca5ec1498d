// Token catalogue: the per-token tables generated from token_catalogue.def, and stepping over token lines.
//
// A token line is a sequence of 16-bit words:
//
//   +-------+----------+-----+-------+----------+-----+---+
//   | token | operands | ... | token | operands | ... | 0 |
//   +-------+----------+-----+-------+----------+-----+---+
//
// The number of operand words is fixed per token (operand_size):
//   0..6  that many words
//   -1    counted string:  | L | bytes ... (+ pad byte if L is odd) |   (L + 3) / 2 words
//   -2    | link lo | link hi | counted string |                     2 + (L + 3) / 2 words
//
// Every reader that steps over lines uses token_words() and nothing else.
// This header includes nothing of ours so that every subsystem can use it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lyn::tokens {

inline constexpr int token_count = 1115;

// Stack-effect markers: the effect depends on the token's count operand.
inline constexpr int8_t EF = 70;  // ends any consumer search across the token
inline constexpr int8_t EA = 97;  // count + 1
inline constexpr int8_t EB = 98;  // count - 1
inline constexpr int8_t EC = 99;  // count

// Name-kind entries of the counted-string tokens (-1 and -2 in an 8-bit table).
inline constexpr uint8_t name_kind_counted_string = 0xFF;
inline constexpr uint8_t name_kind_data = 0xFE;

// How the SELECT walk gets the value of a case-list token.
enum class CaseKind : uint8_t {
    none,            // cannot stand in a case list
    const_long,      // 32-bit constant in two operand words
    const_word,      // 16-bit constant in one operand word, zero-extended
    const_implied,   // constant given by the token itself (implied_constant)
    global_long,     // global variable, 32-bit
    global_word,     // global variable, 16-bit
    global_byte,     // global variable, byte
    local_long,      // local variable, 32-bit (frame offset in operand word 1)
    local_word,      // local variable, 16-bit
    local_byte,      // local variable, byte
    range_to,        // TO between two values
    item_separator,  // between two items
    list_end,        // end of the list, followed by its slot
};

// What the translation walk does at a token (token_facts.def).
enum class WalkRule : uint8_t {
    skip,          // step over the operands
    end_of_block,  // end_of_line
    open_head,     // WHILE head, DO, REPEAT
    while_test,    // the WHILE test
    loop_close,    // WEND, LOOP, UNTIL
    open_slot,     // IF, end of a case list, SELECT head: push and zero the slot
    else_branch,   // ELSE, ELSE of ELSE IF
    else_if_test,  // the ELSE IF test
    endif,         // ENDIF
    exit_if,       // EXIT IF of a loop or a FOR
    case_head,     // CASE
    default_case,  // DEFAULT
    endselect,     // ENDSELECT
    for_head,      // every FOR of every group
    next,          // every NEXT of every group
    routine_head,  // PROCEDURE, FUNCTION
    return_proc,   // RETURN of a procedure
    endfunc,       // ENDFUNC
    deffn,         // DEFFN
    return_value,  // RETURN with a value
    try_head,      // TRY: takes its frame slot
    catch_,        // CATCH
    refused,       // RESUME and the old ON ERROR forms
    local_slot,    // LOCAL and parameter tokens
    array_param,   // the slot of a VAR array parameter
    record_param,  // the slot of a VAR record parameter
    label,         // a label
    data,          // DATA
    variant,       // a token with a global/local twin
};

// Type words that end a frame slot on the run stack. FOR frames end in the
// negated size of their values instead.
namespace slot_type {
inline constexpr int16_t call = 0;
inline constexpr int16_t filler = 2;
inline constexpr int16_t short_ = 4;   // 2-byte value (!, &, |)
inline constexpr int16_t long_ = 6;    // 4-byte value (%)
inline constexpr int16_t real = 8;     // 8-byte value (#)
inline constexpr int16_t string = 10;  // string descriptor: released when unwound
inline constexpr int16_t var_long = 12;
inline constexpr int16_t var_real = 14;
inline constexpr int16_t var_word = 16;
inline constexpr int16_t var_byte = 18;
inline constexpr int16_t var_string = 20;
inline constexpr int16_t array = 22;
inline constexpr int16_t record = 24;
inline constexpr int16_t try_ = -20;
inline constexpr int16_t try_target = -22;
}  // namespace slot_type

// The frame slot a declaration token takes (bytes 0: none).
struct SlotFact {
    int8_t kind = -1;  // scalar kind of a LOCAL or parameter, -1 none
    uint8_t bytes = 0;
    int16_t type = 0;  // slot_type word at the slot's end
};

// Name kinds of the names table (operand words of name kind 1 to name_kind_count),
// and the bytes of one entry of each kind's value store: a name's operand word is
// its number times these bytes.
inline constexpr int name_kind_count = 22;
// clang-format off
inline constexpr std::array<uint16_t, name_kind_count> name_kind_bytes = {
    8, 4, 1, 2, 1, 4,               // scalars: double, 32-bit, boolean, 16-bit, byte, string
    16, 16, 16, 16, 16, 16,         // arrays of the scalar kinds
    4, 2, 8, 8, 8, 8, 8,            // procedure, record type, elements, record variable and array
    4, 4, 16};                      // numeric and string function, label
// clang-format on

namespace tok {
enum : uint16_t {
#define TOKEN(number, ident, operands, name_kind, effect, variant, access, case_kind, text) ident = number,
#include "tokenizer/token_catalogue.def"
#undef TOKEN
};
}  // namespace tok

namespace detail {

// clang-format off
inline constexpr std::array<uint16_t, token_count> numbers = {
#define TOKEN(number, ident, operands, name_kind, effect, variant, access, case_kind, text) number,
#include "tokenizer/token_catalogue.def"
#undef TOKEN
};
inline constexpr std::array<int8_t, token_count> operand_sizes = {
#define TOKEN(number, ident, operands, name_kind, effect, variant, access, case_kind, text) operands,
#include "tokenizer/token_catalogue.def"
#undef TOKEN
};
inline constexpr std::array<uint8_t, token_count> name_kinds = {
#define TOKEN(number, ident, operands, name_kind, effect, variant, access, case_kind, text) static_cast<uint8_t>(name_kind),
#include "tokenizer/token_catalogue.def"
#undef TOKEN
};
inline constexpr std::array<int8_t, token_count> stack_effects = {
#define TOKEN(number, ident, operands, name_kind, effect, variant, access, case_kind, text) effect,
#include "tokenizer/token_catalogue.def"
#undef TOKEN
};
inline constexpr std::array<int16_t, token_count> variants = {
#define TOKEN(number, ident, operands, name_kind, effect, variant, access, case_kind, text) variant,
#include "tokenizer/token_catalogue.def"
#undef TOKEN
};
inline constexpr std::array<int8_t, token_count> access_kinds = {
#define TOKEN(number, ident, operands, name_kind, effect, variant, access, case_kind, text) access,
#include "tokenizer/token_catalogue.def"
#undef TOKEN
};
inline constexpr std::array<CaseKind, token_count> case_kinds = {
#define TOKEN(number, ident, operands, name_kind, effect, variant, access, case_kind, text) CaseKind::case_kind,
#include "tokenizer/token_catalogue.def"
#undef TOKEN
};
inline constexpr std::array<std::string_view, token_count> names = {
#define TOKEN(number, ident, operands, name_kind, effect, variant, access, case_kind, text) #ident,
#include "tokenizer/token_catalogue.def"
#undef TOKEN
};
inline constexpr std::array<std::string_view, token_count> descriptions = {
#define TOKEN(number, ident, operands, name_kind, effect, variant, access, case_kind, text) text,
#include "tokenizer/token_catalogue.def"
#undef TOKEN
};
// clang-format on

// The sparse facts of token_facts.def, one entry per token.
constexpr std::array<WalkRule, token_count> make_walk_rules() {
    std::array<WalkRule, token_count> r{};
    for (size_t t = 0; t < token_count; ++t)
        if (variants[t] != 0) r[t] = WalkRule::variant;
#define WALK(ident, rule) r[tok::ident] = WalkRule::rule;
#define FOR_LOOP(ident, rule, bytes) r[tok::ident] = WalkRule::rule;
#define SLOT(ident, rule, kind, bytes, type) r[tok::ident] = WalkRule::rule;
#include "tokenizer/token_facts.def"
    return r;
}
constexpr std::array<uint8_t, token_count> make_for_frame_bytes() {
    std::array<uint8_t, token_count> r{};
#define FOR_LOOP(ident, rule, bytes) r[tok::ident] = bytes;
#include "tokenizer/token_facts.def"
    return r;
}
constexpr std::array<SlotFact, token_count> make_slots() {
    std::array<SlotFact, token_count> r{};
#define SLOT(ident, rule, kind, bytes, type) r[tok::ident] = SlotFact{kind, bytes, slot_type::type};
#include "tokenizer/token_facts.def"
    return r;
}
constexpr std::array<bool, token_count> make_truth_values() {
    std::array<bool, token_count> r{};
#define TRUTH(ident) r[tok::ident] = true;
#include "tokenizer/token_facts.def"
    return r;
}
constexpr std::array<int8_t, token_count> make_implied_constants() {
    std::array<int8_t, token_count> r{};
#define IMPLIED(ident, value) r[tok::ident] = value;
#include "tokenizer/token_facts.def"
    return r;
}
// Slot bytes by type word, at (type - lowest) / 2 (unwinding reads only the type word).
inline constexpr int16_t lowest_slot_type = slot_type::try_target;
inline constexpr int16_t highest_slot_type = slot_type::record;
inline constexpr size_t slot_type_entries = (highest_slot_type - lowest_slot_type) / 2 + 1;
constexpr std::array<uint8_t, slot_type_entries> make_slot_bytes_by_type(
    const std::array<SlotFact, token_count>& slots) {
    std::array<uint8_t, slot_type_entries> r{};
    for (const SlotFact& s : slots)
        if (s.bytes != 0) r[static_cast<size_t>((s.type - lowest_slot_type) / 2)] = s.bytes;
    return r;
}
inline constexpr std::array<WalkRule, token_count> walk_rules = make_walk_rules();
inline constexpr std::array<uint8_t, token_count> for_frame_bytes = make_for_frame_bytes();
inline constexpr std::array<SlotFact, token_count> slots = make_slots();
inline constexpr std::array<uint8_t, slot_type_entries> slot_bytes_by_type = make_slot_bytes_by_type(slots);
inline constexpr std::array<bool, token_count> truth_values = make_truth_values();
inline constexpr std::array<int8_t, token_count> implied_constants = make_implied_constants();

}  // namespace detail

// ==== Per-token facts ====
// Numbers at or above token_count (only a damaged file holds them) read as
// "no operands, nothing": check is_token() where the input is not our own.

constexpr bool is_token(uint16_t t) { return t < token_count; }

constexpr int8_t operand_size(uint16_t t) { return is_token(t) ? detail::operand_sizes[t] : 0; }
constexpr uint8_t name_kind(uint16_t t) { return is_token(t) ? detail::name_kinds[t] : 0; }
// Values taken minus values left, or one of the markers EF, EA, EB, EC.
constexpr int8_t stack_effect(uint16_t t) { return is_token(t) ? detail::stack_effects[t] : 0; }
// The raw variant entry: > 0 twin of a global, < 0 minus the global of a twin.
constexpr int16_t variant_entry(uint16_t t) { return is_token(t) ? detail::variants[t] : 0; }
// The other token of a global/local pair, or 0.
constexpr uint16_t variant_twin(uint16_t t) {
    const int16_t v = variant_entry(t);
    return static_cast<uint16_t>(v < 0 ? -v : v);
}
constexpr bool is_local_twin(uint16_t t) { return variant_entry(t) < 0; }
constexpr int8_t access_kind(uint16_t t) { return is_token(t) ? detail::access_kinds[t] : 0; }
constexpr CaseKind case_kind(uint16_t t) { return is_token(t) ? detail::case_kinds[t] : CaseKind::none; }
constexpr std::string_view token_name(uint16_t t) { return is_token(t) ? detail::names[t] : std::string_view{"?"}; }
constexpr std::string_view token_description(uint16_t t) {
    return is_token(t) ? detail::descriptions[t] : std::string_view{};
}

// Stack effect with the markers resolved from the count operand (the second
// operand word); EF stays EF.
constexpr int stack_effect_at(const uint16_t* at) {
    const int8_t e = stack_effect(at[0]);
    switch (e) {
        case EA: return at[2] + 1;
        case EB: return at[2] - 1;
        case EC: return at[2];
        default: return e;
    }
}

// The value a constant token without operands pushes (case kind const_implied).
constexpr int32_t implied_constant(uint16_t t) { return is_token(t) ? detail::implied_constants[t] : 0; }
// The result is -1 or 0 already, so a following "<> 0" changes nothing.
constexpr bool leaves_truth_value(uint16_t t) { return is_token(t) && detail::truth_values[t]; }
constexpr WalkRule walk_rule(uint16_t t) { return is_token(t) ? detail::walk_rules[t] : WalkRule::skip; }
// FOR and NEXT forms: the bytes of the loop's frame on the run stack, else 0.
constexpr uint16_t for_frame_bytes(uint16_t t) { return is_token(t) ? detail::for_frame_bytes[t] : 0; }
constexpr SlotFact slot_of(uint16_t t) { return is_token(t) ? detail::slots[t] : SlotFact{}; }
constexpr uint16_t slot_bytes(uint16_t t) { return slot_of(t).bytes; }
// The bytes of a slot that ends in `type`, 0 for a type word no declaration writes.
constexpr uint16_t slot_bytes_of_type(int16_t type) {
    if (type < detail::lowest_slot_type || type > detail::highest_slot_type || type % 2 != 0) return 0;
    return detail::slot_bytes_by_type[static_cast<size_t>((type - detail::lowest_slot_type) / 2)];
}

// ==== Stepping over token lines ====

// Words of a counted string starting at its length word.
constexpr size_t counted_string_words(uint16_t length_bytes) { return (size_t{length_bytes} + 3) / 2; }

// Words that the token at `at` occupies, its token word included.
constexpr size_t token_words(const uint16_t* at) {
    const int8_t size = operand_size(at[0]);
    if (size == -1) return 1 + counted_string_words(at[1]);
    if (size == -2) return 3 + counted_string_words(at[3]);
    return 1 + static_cast<size_t>(size);
}

// Position of the token after the one at `pos`.
constexpr size_t next_token(const uint16_t* line, size_t pos) { return pos + token_words(line + pos); }

// Words of a line, its end token included. The line must end with token 0.
constexpr size_t words_of(const uint16_t* line) {
    size_t pos = 0;
    while (line[pos] != tok::end_of_line) pos = next_token(line, pos);
    return pos + 1;
}

// For words not known to be well formed (files, tests): the words of the token
// at `at`, or 0 when its number is no token or it runs past `available` words.
constexpr size_t checked_token_words(const uint16_t* at, size_t available) {
    if (available == 0 || !is_token(at[0])) return 0;
    const int8_t size = operand_size(at[0]);
    size_t head = 1;
    if (size == -2) head = 3;
    if (size < 0) {
        if (available <= head) return 0;
        const size_t total = head + counted_string_words(at[head]);
        return total <= available ? total : 0;
    }
    const size_t total = 1 + static_cast<size_t>(size);
    return total <= available ? total : 0;
}

// Token names with their operands, one token after another, for golden tests and dumps:
//   push_int(5) int_to_real store_real(0,0) end_of_line
// Reals and 32-bit constants are shown as values, strings quoted; a number that
// is no token or a token cut off by `count` is shown as such and ends the dump.
std::string disassemble(const uint16_t* words, size_t count);

}  // namespace lyn::tokens
