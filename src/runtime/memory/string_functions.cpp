// String operations: assignment, concatenation, comparison, parts, search,
// case, translation, repetition and the in-place statements.
//
// Any allocation may compact the store and move every block, so host pointers
// to characters are fetched again after each allocate_temporary.
#include "runtime/memory/string_functions.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "errors/run_error.h"
#include "runtime/memory/string_store.h"

namespace lyn::runtime::memory {

namespace {

// Characters [start, start + length) of a as the result; a itself when that is all of it.
FarPtr substring(StringStore& store, FarPtr a, uint32_t start, uint32_t length) {
    // Callers must treat the result as possibly being the variable itself, not a private copy.
    // When a copy is made, a is released only after its characters have been read.
    if (start == 0 && length == store.length(a)) return a;
    FarPtr result = store.allocate_temporary(static_cast<uint16_t>(length));
    if (length) std::memmove(store.chars(result), store.value(a).chars + start, length);
    store.release_temporary(a);
    return result;
}

// Has to run before a length is narrowed to 16 bits: 70,000 would otherwise become 4,464 and pass
// as a valid size.
void check_length(uint32_t length) {
    if (length > StringStore::kMaxLength) raise_error(err::string_too_long);
}

FarPtr filled(StringStore& store, int32_t n, uint8_t code) {
    uint32_t length = static_cast<uint32_t>(n);
    // A negative n has become a huge unsigned length by now, so -1 fails here as 4,294,967,295.
    check_length(length);
    FarPtr result = store.allocate_temporary(static_cast<uint16_t>(length));
    if (length) std::memset(store.chars(result), code, length);
    return result;
}

// ---- case tables ----

// Code-page 437 letters, lower case / upper case.
// clang-format off
constexpr uint8_t kCodePagePairs[][2] = {
    // lower  upper
    {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
    {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
};
// clang-format on

using CaseTable = std::array<uint8_t, 256>;

constexpr CaseTable make_case_table(bool to_upper, bool code_page) {
    CaseTable table{};
    // Starts as the identity, so digits, punctuation and unpaired codes pass through translate()
    // unchanged.
    for (size_t c = 0; c < 256; ++c) table[c] = static_cast<uint8_t>(c);
    for (size_t c = 'a'; c <= 'z'; ++c) {
        if (to_upper)
            table[c] = static_cast<uint8_t>(c - 32);
        else
            table[c - 32] = static_cast<uint8_t>(c);
    }
    if (code_page)
        for (const auto& pair : kCodePagePairs) {
            // One pair serves both directions: {0x81, 0x9A} sets entry 0x81 to 0x9A in an
            // upper-case table and entry 0x9A to 0x81 in a lower-case one.
            if (to_upper)
                table[pair[0]] = pair[1];
            else
                table[pair[1]] = pair[0];
        }
    return table;
}

// In the order of CaseMap.
constexpr CaseTable kCaseTables[] = {
    make_case_table(true, false),
    make_case_table(false, false),
    make_case_table(true, true),
    make_case_table(false, true),
};

// Overwrites the characters of a, so callers first pass the string through copy_to_temporary;
// otherwise a program variable would change.
void translate(StringStore& store, FarPtr a, const uint8_t* table) {
    uint8_t* p = store.chars(a);
    for (uint16_t i = 0, n = store.length(a); i < n; ++i) p[i] = table[p[i]];
}

}  // namespace

// ==== Core operations ====

FarPtr make_temporary(StringStore& store, const uint8_t* chars, uint16_t length) {
    // This allocation may compact the store. A source pointer into a string block could then point
    // at moved characters, which is why chars must come from elsewhere.
    FarPtr result = store.allocate_temporary(length);
    if (length) std::memmove(store.chars(result), chars, length);
    return result;
}

FarPtr copy_to_temporary(StringStore& store, FarPtr value) {
    // A temporary is handed back as it is, so string_case, string_mirror and string_xlate can
    // modify the result in place without an extra copy.
    if (store.is_temporary(value)) return value;
    uint16_t length = store.length(value);
    FarPtr result = store.allocate_temporary(length);
    if (length) std::memmove(store.chars(result), store.value(value).chars, length);
    return result;
}

void assign_string(StringStore& store, FarPtr destination, FarPtr value) {
    if (value == destination) return;
    if (store.is_temporary(value)) {
        store.transfer(value, destination);
        return;
    }
    StringValue v = store.value(value);
    store.assign(destination, v.chars, v.length);  // keeps the source safe from compaction
}

FarPtr concatenate(StringStore& store, FarPtr a, FarPtr b) {
    uint16_t la = store.length(a);
    uint16_t lb = store.length(b);
    // With an empty operand the other one is returned uncopied, which may be a variable rather
    // than a temporary. When both are empty, b is released and a returned.
    if (lb == 0) {
        store.release_temporary(b);
        return a;
    }
    if (la == 0) {
        store.release_temporary(a);
        return b;
    }
    check_length(uint32_t{la} + lb);
    FarPtr result = store.allocate_temporary(static_cast<uint16_t>(la + lb));
    uint8_t* out = store.chars(result);
    std::memmove(out, store.value(a).chars, la);
    std::memmove(out + la, store.value(b).chars, lb);
    // The operands are given up only after both copies, since their characters are read until
    // then.
    store.release_temporary(a);
    store.release_temporary(b);
    return result;
}

namespace {
// Releases nothing, so string_min and string_max can still return one of the arguments. "AB"
// against "ABC" matches over the common 2 bytes, then the lengths 2 and 3 decide: -1.
int compare_values(StringStore& store, FarPtr a, FarPtr b) {
    StringValue va = store.value(a);
    StringValue vb = store.value(b);
    uint16_t common = std::min(va.length, vb.length);
    if (int c = common ? std::memcmp(va.chars, vb.chars, common) : 0) return c < 0 ? -1 : 1;
    return va.length == vb.length ? 0 : (va.length < vb.length ? -1 : 1);
}
}  // namespace

int compare_strings(StringStore& store, FarPtr a, FarPtr b) {
    int c = compare_values(store, a, b);
    store.release_temporary(a);
    store.release_temporary(b);
    return c;
}

int32_t string_relation(StringStore& store, FarPtr a, FarPtr b, Relation relation) {
    int c = compare_strings(store, a, b);
    bool holds = false;
    switch (relation) {
        case Relation::Equal: holds = c == 0; break;
        case Relation::NotEqual: holds = c != 0; break;
        case Relation::Less: holds = c < 0; break;
        case Relation::LessEqual: holds = c <= 0; break;
        case Relation::Greater: holds = c > 0; break;
        case Relation::GreaterEqual: holds = c >= 0; break;
    }
    return holds ? -1 : 0;
}

void swap_strings(StringStore& store, FarPtr a, FarPtr b) { store.swap(a, b); }

FarPtr string_min(StringStore& store, FarPtr a, FarPtr b) {
    // Uses compare_values because compare_strings would also release the string about to be
    // returned. The caller takes over the winner, temporary or not.
    bool take_b = compare_values(store, a, b) > 0;
    store.release_temporary(take_b ? a : b);
    return take_b ? b : a;
}

FarPtr string_max(StringStore& store, FarPtr a, FarPtr b) {
    bool take_b = compare_values(store, a, b) < 0;
    store.release_temporary(take_b ? a : b);
    return take_b ? b : a;
}

// ==== Characters and lengths ====

int32_t string_len(StringStore& store, FarPtr a) {
    // The length is taken before the release, after which a temporary slot no longer belongs to
    // this call.
    int32_t n = store.length(a);
    store.release_temporary(a);
    return n;
}

int32_t string_asc(StringStore& store, FarPtr a) {
    StringValue v = store.value(a);
    int32_t code = v.length ? v.chars[0] : 0;
    store.release_temporary(a);
    return code;
}

FarPtr string_chr(StringStore& store, int32_t n) {
    // The cast keeps the low 8 bits: 321 gives code 65 and -1 gives 255. The character sits in a
    // local, so the allocation in make_temporary cannot move it.
    uint8_t c = static_cast<uint8_t>(n);
    return make_temporary(store, &c, 1);
}

// ==== Parts of a string ====

FarPtr string_left(StringStore& store, FarPtr a, uint32_t n) {
    uint16_t length = store.length(a);
    if (n >= length) return a;
    return substring(store, a, 0, n);
}

FarPtr string_right(StringStore& store, FarPtr a, uint32_t n) {
    uint16_t length = store.length(a);
    if (n >= length) return a;
    // The early return above keeps length - n from going below 0. For "HELLO" and n = 2 the copy
    // starts at index 3 and gives "LO".
    return substring(store, a, length - n, n);
}

FarPtr string_mid(StringStore& store, FarPtr a, int32_t p, uint32_t n) {
    uint32_t length = store.length(a);
    uint32_t start = p <= 0 ? 0 : static_cast<uint32_t>(p) - 1;
    // A start past the end still goes through substring, so that a is released and an empty string
    // comes back.
    if (start >= length) return substring(store, a, 0, 0);
    // Limits n by the characters left instead of adding start and n, which would wrap for
    // kMidRest. "HELLO" with p = 2 and n = 3 gives start 1, min(3, 4) = 3 and "ELL".
    return substring(store, a, start, std::min(n, length - start));
}

FarPtr string_trim(StringStore& store, FarPtr a, TrimSides sides) {
    StringValue v = store.value(a);
    // Trims by moving two indexes, and copies once at the end. In a string of spaces only, start
    // and end meet, and the result is empty. v.chars is not used after substring allocates.
    uint32_t start = 0, end = v.length;
    if (sides != TrimSides::Trailing)
        while (start < end && v.chars[start] == ' ') ++start;
    if (sides != TrimSides::Leading)
        while (end > start && v.chars[end - 1] == ' ') --end;
    return substring(store, a, start, end - start);
}

// ==== Search ====

int32_t string_instr(StringStore& store, FarPtr a, FarPtr b, int32_t s) {
    StringValue va = store.value(a);
    StringValue vb = store.value(b);
    int32_t found = 0;
    uint32_t start = s <= 0 ? 0 : static_cast<uint32_t>(s) - 1;
    // The length test comes before the subtraction, which would wrap if b were longer than a. An
    // empty b is excluded because the search below reads its first character.
    if (vb.length != 0 && vb.length <= va.length && start <= uint32_t{va.length} - vb.length) {
        const uint8_t* p = va.chars + start;
        // The last place where b still fits. For "ABCABC" and "BC" this is index 4; with s = 3 the
        // scan begins at index 2, finds "B" at 4 and returns 5.
        const uint8_t* last = va.chars + (va.length - vb.length);
        while (p <= last) {
            // memchr skips quickly to the next possible first character, and only there is the
            // rest compared. The + 1 includes the position last itself.
            p = static_cast<const uint8_t*>(std::memchr(p, vb.chars[0], static_cast<size_t>(last - p) + 1));
            if (!p) break;
            if (std::memcmp(p + 1, vb.chars + 1, vb.length - 1u) == 0) {
                found = static_cast<int32_t>(p - va.chars) + 1;
                break;
            }
            ++p;
        }
    }
    store.release_temporary(a);
    store.release_temporary(b);
    return found;
}

int32_t string_rinstr(StringStore& store, FarPtr a, FarPtr b, int32_t s) {
    StringValue va = store.value(a);
    StringValue vb = store.value(b);
    int32_t found = 0;
    if (vb.length != 0 && vb.length <= va.length) {
        // The index is signed so that the downward loop can end at -1. For "ABCABC", "BC" and s =
        // 4 it starts at min(4, 3) = 3, passes "A" and "C", matches at index 1 and returns 2.
        int32_t at = va.length - vb.length;
        if (s >= 1) at = std::min(at, s - 1);
        for (; at >= 0; --at) {
            if (va.chars[at] == vb.chars[0] && std::memcmp(va.chars + at + 1, vb.chars + 1, vb.length - 1u) == 0) {
                found = at + 1;
                break;
            }
        }
    }
    store.release_temporary(a);
    store.release_temporary(b);
    return found;
}

// ==== Case, reversal, translation ====

FarPtr string_case(StringStore& store, FarPtr a, CaseMap map) {
    if (store.length(a) == 0) return a;
    a = copy_to_temporary(store, a);
    // The enum value is the index, so CaseMap and kCaseTables must be changed together.
    translate(store, a, kCaseTables[static_cast<int>(map)].data());
    return a;
}

FarPtr string_mirror(StringStore& store, FarPtr a) {
    // Fewer than two characters read the same backwards, so no temporary is needed.
    if (store.length(a) < 2) return a;
    a = copy_to_temporary(store, a);
    uint8_t* p = store.chars(a);
    std::reverse(p, p + store.length(a));
    return a;
}

FarPtr string_xlate(StringStore& store, machine::AddressSpace& memory, FarPtr a, FarPtr table, ElementType type) {
    // The first failed check is kept here so that a is released in one place before the error is
    // raised. The element type is tested before the dimensions and the size.
    int failure = 0;
    if (type != ElementType::Byte && type != ElementType::Int16 && type != ElementType::Int32)
        failure = 30;  // "Array Type Error": the table holds no integers
    else if (array_dimensions(memory, table) != 1)
        failure = 8;
    else if (array_element_count(memory, table) < 256)
        failure = 20;
    if (failure) {
        store.release_temporary(a);
        raise_error(failure);
    }
    uint8_t map[256];
    // The low byte comes first whatever the element width.
    for (uint32_t i = 0; i < 256; ++i) map[i] = memory.read8(element_address(memory, table, i, type));
    if (store.length(a) == 0) return a;
    a = copy_to_temporary(store, a);
    translate(store, a, map);
    return a;
}

// ==== Repetition ====

FarPtr string_space(StringStore& store, int32_t n) { return filled(store, n, ' '); }

FarPtr string_of_code(StringStore& store, int32_t n, int32_t code) {
    return filled(store, n, static_cast<uint8_t>(code));
}

FarPtr string_repeat(StringStore& store, int32_t n, FarPtr a) {
    // With n at most 65,535 and a 16-bit unit, the product below is at most 4,294,836,225 and
    // cannot wrap 32 bits before check_length sees it.
    if (n < 0 || n > 65535) raise_error(err::string_too_long);
    uint32_t unit = store.length(a);
    uint32_t total = unit * static_cast<uint32_t>(n);
    check_length(total);
    // n = 0 is not caught here: total is 0, the loop does not run, and a new empty temporary
    // replaces a.
    if (n == 1 || unit == 0) return a;
    FarPtr result = store.allocate_temporary(static_cast<uint16_t>(total));
    uint8_t* out = store.chars(result);
    const uint8_t* chars = store.value(a).chars;
    for (uint32_t at = 0; at < total; at += unit) std::memcpy(out + at, chars, unit);
    store.release_temporary(a);
    return result;
}

// ==== Statements that change a string in place ====

void string_lset(StringStore& store, FarPtr a, FarPtr b) {
    uint16_t la = store.length(a);
    StringValue vb = store.value(b);
    uint8_t* out = store.chars(a);
    uint16_t n = std::min(la, vb.length);
    // A longer b is cut to the length of a, a shorter one padded: "AB" into 5 characters gives
    // "AB" and three spaces. Nothing allocates in this function, so both pointers stay valid, and
    // memmove allows b to be a itself.
    std::memmove(out, vb.chars, n);
    std::memset(out + n, ' ', la - n);
    store.release_temporary(b);
}

void string_rset(StringStore& store, FarPtr a, FarPtr b) {
    uint16_t la = store.length(a);
    StringValue vb = store.value(b);
    uint8_t* out = store.chars(a);
    uint16_t n = std::min(la, vb.length);
    // Only the padding moves to the left; a b that is too long still loses its end. "ABCDE" into 3
    // characters gives "ABC", not "CDE".
    std::memmove(out + (la - n), vb.chars, n);
    std::memset(out, ' ', la - n);
    store.release_temporary(b);
}

void string_mid_assign(StringStore& store, FarPtr a, int32_t p, uint32_t n, FarPtr b) {
    uint32_t la = store.length(a);
    uint32_t start = p <= 0 ? 0 : static_cast<uint32_t>(p) - 1;
    if (start < la) {
        StringValue vb = store.value(b);
        // The smallest of the requested count, the length of b and the room left in a wins, so a
        // never changes length. "HELLO" with p = 2, n = 3 and "XY" copies 2 characters and becomes
        // "HXYLO".
        uint32_t count = std::min({n, uint32_t{vb.length}, la - start});
        std::memmove(store.chars(a) + start, vb.chars, count);
    }
    // Runs also when the start lies past the end and nothing was written, so a temporary b is
    // released either way.
    store.release_temporary(b);
}

}  // namespace lyn::runtime::memory
