// Whole-array statements: the Shell sort of QSORT and SSORT, the element
// shifts of INSERT and DELETE, and ARRAYFILL.
#include "runtime/memory/array_sorting.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "machine/address_space.h"
#include "numeric/real_arithmetic.h"
#include "errors/run_error.h"
#include "runtime/memory/string_functions.h"
#include "runtime/memory/string_store.h"

namespace lyn::runtime::memory {

namespace real = numeric::real;

namespace ad = array_descriptor;

namespace {

// The enumerator's value picks the column of kElementBytes, so the order of ElementType and the
// order of that table have to change together.
int kind(ElementType type) { return static_cast<int>(type); }

// Host address of element 0 of an array in one block, after the shape checks.
uint8_t* data_of(machine::AddressSpace& mem, FarPtr descriptor) {
    return mem.raw(uint32_t{array_data_segment(mem, descriptor)} << 4);
}

// Nonzero data segments mean the descriptor's segment word names a piece table instead of the
// elements. Code that indexes straight from data_of relies on this check having passed.
bool one_block_vector(machine::AddressSpace& mem, FarPtr descriptor) {
    return array_dimensions(mem, descriptor) == 1 && array_data_segments(mem, descriptor) == 0;
}

// Bits are numbered from the low end of each byte: element 13 is bit 5 of byte 1.
bool get_bit(const uint8_t* data, uint32_t i) { return (data[i >> 3] >> (i & 7)) & 1; }
void set_bit(uint8_t* data, uint32_t i, bool on) {
    auto mask = static_cast<uint8_t>(1u << (i & 7));
    data[i >> 3] = on ? static_cast<uint8_t>(data[i >> 3] | mask) : static_cast<uint8_t>(data[i >> 3] & ~mask);
}

// ==== the sort ====

// The gap sequence of the sort: last div 2 (at least 1), halved down to 1.
// exchange_if(j, k) exchanges elements j < k when they are out of order and
// says whether it did.
template <class ExchangeIf>
void shell_sort(uint32_t last, ExchangeIf exchange_if) {
    // `last` is the index of the last element, not a count. With last = 9 the gaps are 4, 2, 1;
    // the closing pass with gap 1 is a plain insertion sort, and it is what leaves the elements in
    // order.
    if (last < 1) return;
    for (uint32_t gap = std::max(last / 2, 1u); gap > 0; gap /= 2) {
        for (uint32_t i = gap; i <= last; ++i) {
            for (uint32_t j = i - gap;; j -= gap) {
                if (!exchange_if(j, j + gap)) break;
                // The indexes are unsigned, so the walk stops before j - gap would pass below zero
                // and wrap to a huge index.
                if (j < gap) break;
            }
        }
    }
}

template <int Size>
void exchange_bytes(uint8_t* a, uint8_t* b) {
    uint8_t t[static_cast<size_t>(Size)];
    std::memcpy(t, a, Size);
    std::memcpy(a, b, Size);
    std::memcpy(b, t, Size);
}

// Sorts fixed-size elements by key(p): compare(a, b) < 0 when a is smaller.
template <int Size, class Key>
void sort_fixed(uint8_t* data, uint8_t* companion, uint32_t last, bool descending, Key key) {
    shell_sort(last, [&](uint32_t j, uint32_t k) {
        uint8_t* a = data + size_t{j} * Size;
        uint8_t* b = data + size_t{k} * Size;
        int c = key(a, b);
        // Equal elements count as in order, which ends the walk for this element and leaves their
        // companions where they are.
        if (descending ? c >= 0 : c <= 0) return false;
        exchange_bytes<Size>(a, b);
        // The companion follows each exchange, so companion[n] stays with the element it started
        // beside.
        if (companion) exchange_bytes<4>(companion + size_t{j} * 4, companion + size_t{k} * 4);
        return true;
    });
}

// Elements are copied out because their addresses need not be aligned for T. Two comparisons give
// -1, 0 or 1; a subtraction could overflow, for instance with -2147483648 and 1.
template <class T>
int compare_as(const uint8_t* a, const uint8_t* b) {
    T x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return (x > y) - (x < y);
}

int compare_reals(const uint8_t* a, const uint8_t* b) {
    double x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    return real::compare(x, y);
}

// Characters after the skipped columns, through the table when there is one.
int compare_strings(StringValue a, StringValue b, uint16_t skip, const uint8_t* table) {
    // A string no longer than the skip count compares as empty: with skip 3, "AB" has length 0 and
    // "ABCDE" leaves "DE". The pointer advances only when something is left, so it stays inside
    // the string's characters.
    uint16_t la = a.length > skip ? static_cast<uint16_t>(a.length - skip) : 0;
    uint16_t lb = b.length > skip ? static_cast<uint16_t>(b.length - skip) : 0;
    const uint8_t* pa = a.chars + (la ? skip : 0);
    const uint8_t* pb = b.chars + (lb ? skip : 0);
    uint16_t n = std::min(la, lb);
    for (uint16_t i = 0; i < n; ++i) {
        uint8_t ca = table ? table[pa[i]] : pa[i];
        uint8_t cb = table ? table[pb[i]] : pb[i];
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // When the common part is equal the shorter string is the smaller: "AB" before "ABC". The
    // lengths are those left after the skip.
    return (la > lb) - (la < lb);
}

void sort_strings(machine::AddressSpace& mem, StringStore& strings, FarPtr descriptor, uint8_t* companion,
                  uint32_t last, const SortRequest& q, const uint8_t* table) {
    uint16_t segment = array_data_segment(mem, descriptor);
    uint8_t* data = data_of(mem, descriptor);
    // A one-block array starts at offset 0 of its segment, so i * 4 is the descriptor's offset.
    // sort_array has already refused arrays in pieces, for which this would not hold.
    auto element = [segment](uint32_t i) { return FarPtr{static_cast<uint16_t>(i * 4), segment}; };
    // Nothing allocates while the sort runs, so the characters stay where they are.
    shell_sort(last, [&](uint32_t j, uint32_t k) {
        int c = compare_strings(strings.value(element(j)), strings.value(element(k)), q.start_column, table);
        if (q.descending ? c >= 0 : c <= 0) return false;
        exchange_bytes<4>(data + size_t{j} * 4, data + size_t{k} * 4);
        if (companion) exchange_bytes<4>(companion + size_t{j} * 4, companion + size_t{k} * 4);
        return true;
    });
    // The exchanges moved raw descriptors without telling the string store. Each element in the
    // sorted range is relinked once here, whether it moved or not, instead of two at every
    // exchange.
    for (uint32_t i = 0; i <= last; ++i) strings.relink(element(i));
}

void sort_booleans(uint8_t* data, uint8_t* companion, uint32_t last, bool descending) {
    // A true bit holds -1, so ascending puts the true elements first.
    shell_sort(last, [&](uint32_t j, uint32_t k) {
        bool a = get_bit(data, j), b = get_bit(data, k);
        // Ascending exchanges only when j is false and k is true, descending only when j is true
        // and k is false. Equal bits never exchange, so companions move only with a real change.
        if (a == b || (descending ? a : b) == false) return false;
        // Both bits were read beforehand, and the writes run one after the other because j and k
        // may share a byte.
        set_bit(data, j, b);
        set_bit(data, k, a);
        if (companion) exchange_bytes<4>(companion + size_t{j} * 4, companion + size_t{k} * 4);
        return true;
    });
}

}  // namespace

void sort_array(machine::AddressSpace& mem, StringStore& strings, const SortRequest& q) {
    std::array<uint8_t, 256> table{};
    // The table is checked even when the array is not a string array, although only the string
    // sort uses it. A bad table therefore raises its error for the other types too.
    bool translate = !q.collating.is_null();
    if (translate) {
        if (!one_block_vector(mem, q.collating)) raise_error(err::matrix_error);
        if (q.collating_type != ElementType::Int32 && q.collating_type != ElementType::Int16 &&
            q.collating_type != ElementType::Byte)
            raise_error(err::matrix_error);
        if (array_element_count(mem, q.collating) < 256) raise_error(err::array_too_small);
        const uint8_t* t = data_of(mem, q.collating);
        unsigned step = kElementBytes[kind(q.collating_type)];
        // The low byte comes first in each element, so stepping by the element size collects it:
        // for a 32-bit table, character 65 is translated by the byte at offset 260. The result is
        // one packed table whatever the element type.
        for (size_t i = 0; i < 256; ++i) table[i] = t[i * step];  // the low byte
    }
    if (!one_block_vector(mem, q.array)) raise_error(err::matrix_error);
    // The request is cut to the array's size, which is how the default 0xFFFFFFFF comes to mean
    // the whole array.
    uint32_t count = std::min(q.count, array_element_count(mem, q.array));
    uint8_t* companion = nullptr;
    if (!q.companion.is_null()) {
        if (!one_block_vector(mem, q.companion) || q.companion_type != ElementType::Int32)
            raise_error(err::matrix_error);
        // A shorter companion shortens the sort as well: 100 elements with a companion of 60 sort
        // only the first 60, so no exchange reaches past the companion's end.
        count = std::min(count, array_element_count(mem, q.companion));
        companion = data_of(mem, q.companion);
    }
    // Leaving here for 0 or 1 elements also keeps count - 1 from wrapping when the count is 0.
    if (count < 2) return;
    uint32_t last = count - 1;
    uint8_t* data = data_of(mem, q.array);
    switch (q.type) {
        case ElementType::Double: sort_fixed<8>(data, companion, last, q.descending, compare_reals); break;
        case ElementType::Int32: sort_fixed<4>(data, companion, last, q.descending, compare_as<int32_t>); break;
        case ElementType::Int16: sort_fixed<2>(data, companion, last, q.descending, compare_as<int16_t>); break;
        case ElementType::Byte: sort_fixed<1>(data, companion, last, q.descending, compare_as<uint8_t>); break;
        case ElementType::Boolean: sort_booleans(data, companion, last, q.descending); break;
        case ElementType::String:
            sort_strings(mem, strings, q.array, companion, last, q, translate ? table.data() : nullptr);
            break;
    }
}

// ==== INSERT and DELETE ====

namespace {

// The 0-based element of n, after the checks common to INSERT and DELETE.
uint32_t shift_index(machine::AddressSpace& mem, FarPtr array, int32_t n, int option_base) {
    // The number of dimensions is tested first, so an undimensioned array (0) raises the dimension
    // error and not the index error.
    if (array_dimensions(mem, array) != 1) raise_error(err::not_one_dimension);
    if (array_data_segments(mem, array) != 0) raise_error(err::array_too_big);
    // Unsigned subtraction lets one comparison catch both ends: with base 1, n = 0 becomes
    // 4294967295 and fails as too big. Passing the test also proves the array has an element, so
    // callers may use count - 1.
    uint32_t i = static_cast<uint32_t>(n) - static_cast<uint32_t>(option_base);
    if (i >= array_element_count(mem, array)) raise_error(err::index_too_big);
    return i;
}

FarPtr string_element(machine::AddressSpace& mem, FarPtr array, uint32_t i) {
    return {static_cast<uint16_t>(i * 4), array_data_segment(mem, array)};
}

// Stores a value-stack entry in a numeric element, narrowed to the element's width.
void store_numeric(uint8_t* data, ElementType type, uint32_t i, const uint8_t* value) {
    // Integer entries keep their low bytes, without a range check: 300 stored in a byte element
    // becomes 44. Strings do nothing here because insert_element assigns them through the string
    // store.
    switch (type) {
        case ElementType::Double: std::memcpy(data + size_t{i} * 8, value, 8); break;
        case ElementType::Int32: std::memcpy(data + size_t{i} * 4, value, 4); break;
        case ElementType::Int16: std::memcpy(data + size_t{i} * 2, value, 2); break;
        case ElementType::Byte: data[i] = value[0]; break;
        case ElementType::Boolean: {
            uint32_t v;
            std::memcpy(&v, value, 4);
            set_bit(data, i, v != 0);
            break;
        }
        case ElementType::String: break;
    }
}

}  // namespace

void delete_element(machine::AddressSpace& mem, StringStore& strings, FarPtr array, ElementType type, int32_t n,
                    int option_base) {
    uint32_t i = shift_index(mem, array, n, option_base);
    uint32_t count = array_element_count(mem, array);
    uint8_t* data = data_of(mem, array);
    if (type == ElementType::Boolean) {
        // Going upward, each bit is read before it is overwritten. With 4 elements and i = 1, bit
        // 2 goes to 1 and bit 3 to 2, then bit 3 is cleared.
        for (uint32_t k = i; k + 1 < count; ++k) set_bit(data, k, get_bit(data, k + 1));
        set_bit(data, count - 1, false);
        return;
    }
    size_t size = kElementBytes[kind(type)];
    // The string must die before the shift, because afterwards slot i holds its neighbour's
    // descriptor and the wrong string would be marked.
    if (type == ElementType::String) strings.mark_dead(string_element(mem, array, i));
    std::memmove(data + i * size, data + (i + 1) * size, (count - 1 - i) * size);
    if (type != ElementType::String) {
        std::memset(data + (count - 1) * size, 0, size);
        return;
    }
    // After the shift the last two slots hold the same descriptor. The last one becomes empty so
    // that one block does not have two owners.
    store_far(data + (count - 1) * 4, strings.empty_string());
    // The moved descriptors sit 4 bytes lower than before, so their blocks are linked to the new
    // places. The last slot is left out, as it names the shared empty string.
    for (uint32_t k = i; k + 1 < count; ++k) strings.relink(string_element(mem, array, k));
}

void insert_element(machine::AddressSpace& mem, StringStore& strings, FarPtr array, ElementType type, int32_t n,
                    int option_base, const uint8_t* value) {
    uint32_t i = shift_index(mem, array, n, option_base);
    uint32_t count = array_element_count(mem, array);
    if (type == ElementType::Boolean) {
        uint8_t* data = data_of(mem, array);
        // Going downward keeps each source bit intact until it has been copied; going upward would
        // spread bit i over the rest of the array.
        for (uint32_t k = count - 1; k > i; --k) set_bit(data, k, get_bit(data, k - 1));
        store_numeric(data, type, i, value);
        return;
    }
    if (type != ElementType::String) {
        size_t size = kElementBytes[kind(type)];
        uint8_t* data = data_of(mem, array);
        std::memmove(data + (i + 1) * size, data + i * size, (count - 1 - i) * size);
        store_numeric(data, type, i, value);
        return;
    }
    // An element of this array as the value would move (or be lost) with the
    // shift: its characters go to a temporary first.
    FarPtr v = load_far(value);
    uint32_t first = string_element(mem, array, 0).linear();
    // Unsigned arithmetic makes this one test for both ends of the array: an address below `first`
    // wraps to a large number. The copy has to come before mark_dead, since the value may be the
    // last element itself.
    if (v.linear() - first < count * 4 && !strings.is_temporary(v)) v = copy_to_temporary(strings, v);
    uint8_t* data = data_of(mem, array);
    // The last element's descriptor is about to be overwritten by its neighbour's, so its string
    // dies while the slot still names it.
    strings.mark_dead(string_element(mem, array, count - 1));
    std::memmove(data + (i + 1) * 4, data + i * 4, (count - 1 - i) * 4);
    for (uint32_t k = i + 1; k < count; ++k) strings.relink(string_element(mem, array, k));
    // Element i still names the block that moved up: it starts over as "".
    store_far(data + i * 4, strings.empty_string());
    assign_string(strings, string_element(mem, array, i), v);
}

// ==== ARRAYFILL ====

void fill_array(machine::AddressSpace& mem, FarPtr array, ElementType type, const uint8_t* value) {
    if (type == ElementType::String) raise_error(err::matrix_error);
    uint32_t count = array_element_count(mem, array);
    if (count == 0) return;
    uint8_t pattern[8];
    size_t size = kElementBytes[kind(type)];
    uint64_t bytes;
    if (type == ElementType::Boolean) {
        uint32_t v;
        std::memcpy(&v, value, 4);
        // Eight booleans share a byte, so whole bytes are written: 10 elements fill 2 bytes,
        // including the 6 unused bits of the second.
        pattern[0] = v ? 0xFF : 0x00;
        size = 1;
        bytes = (uint64_t{count} + 7) / 8;
    } else {
        std::memcpy(pattern, value, size);
        bytes = uint64_t{count} * size;
    }
    uint16_t segment = array_data_segment(mem, array);
    uint8_t pieces = array_data_segments(mem, array);
    // A large array is filled in steps of up to 64 KB: 20,000 doubles are 160,000 bytes, written
    // as 65,536, 65,536 and 28,928. Element sizes divide 64 KB, so the pattern starts afresh in
    // each piece.
    for (int piece = 0; bytes > 0; ++piece) {
        // With no pieces the segment is the data itself; otherwise it holds a table of segment
        // words, one for each piece.
        uint16_t at = pieces == 0 ? segment : mem.read16((uint32_t{segment} << 4) + 2u * static_cast<uint32_t>(piece));
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(bytes, 0x10000));
        uint8_t* p = mem.raw(uint32_t{at} << 4);
        for (uint32_t k = 0; k < n; k += static_cast<uint32_t>(size)) std::memcpy(p + k, pattern, size);
        bytes -= n;
    }
}

}  // namespace lyn::runtime::memory
