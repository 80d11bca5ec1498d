// Whole-array statements over one-dimensional arrays: QSORT and SSORT (one
// Shell sort), INSERT and DELETE (element shifts) and ARRAYFILL.
//
// Values arrive as value-stack entries: a double for double arrays, a 32-bit
// integer in the low half for the integer and boolean kinds, the far address
// of a string descriptor for string arrays. Failures raise through raise_error.
#pragma once
#include <cstdint>

#include "machine/far_ptr.h"
#include "runtime/memory/array_store.h"

namespace lyn::machine {
class AddressSpace;
}

namespace lyn::runtime::memory {

class StringStore;
using machine::FarPtr;

struct SortRequest {
    FarPtr array;
    ElementType type = ElementType::Double;
    bool descending = false;
    // String arrays only: a collating table (null: none) of 32-bit, 16-bit or
    // byte elements, whose first 256 low bytes translate every character
    // compared, and the count of leading characters the comparison skips.
    FarPtr collating;
    ElementType collating_type = ElementType::Byte;
    uint16_t start_column = 0;
    // Elements to sort from element 0, taken unsigned: -1 sorts them all.
    uint32_t count = 0xFFFFFFFFu;
    // A 32-bit integer array whose elements move with the sorted ones (null: none).
    FarPtr companion;
    ElementType companion_type = ElementType::Int32;
};

// Sorts the first count elements in place (not stable). String elements
// exchange descriptors only; their blocks learn their new owners at the end.
// Raises 44 for an array, table or companion that is not one-dimensional or
// is split into pieces (or of a kind that cannot serve), 20 for a table of
// fewer than 256 elements. Booleans order by value: true (-1) before false.
void sort_array(machine::AddressSpace& mem, StringStore& strings, const SortRequest& request);

// DELETE a(n): the elements after n move down, the last becomes 0 or "".
// INSERT a(n) = v: the elements from n move up (the last is lost), then a(n) := v.
// Raise 8 for an array that is not one-dimensional, 35 for one in pieces,
// 9 for n outside the array (n counts from the option base).
void delete_element(machine::AddressSpace& mem, StringStore& strings, FarPtr array, ElementType type, int32_t n,
                    int option_base);
void insert_element(machine::AddressSpace& mem, StringStore& strings, FarPtr array, ElementType type, int32_t n,
                    int option_base, const uint8_t* value);

// ARRAYFILL a(), v: every element of a numeric array of any shape := v, piece
// by piece; booleans become all true or all false. A string array raises 44.
void fill_array(machine::AddressSpace& mem, FarPtr array, ElementType type, const uint8_t* value);

}  // namespace lyn::runtime::memory
