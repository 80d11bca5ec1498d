// Array storage: array descriptors, their data blocks (one DOS block below
// 64 KB, else a table of 64 KB pieces), DIM, ERASE, DIM? and element addresses.
//
//   array descriptor (at most 16 bytes, in its type's descriptor segment)
//   +0  dimension count (0: not dimensioned)
//   +1  data-segment count (0: one block; else pieces + 1)
//   +2  one dimension: 32-bit element count      n dimensions: n 16-bit counts,
//   +6  data segment (block or piece table)       first dimension first,
//                                                 then the data segment word
//
//   large array:  table segment -> [piece 0][piece 1]...[last piece]
//                 every piece but the last is 4,096 paragraphs
#pragma once
#include <cstdint>
#include <span>

#include "machine/address_space.h"
#include "machine/far_ptr.h"
#include "runtime/memory/raw_words.h"

namespace lyn::machine {
class Machine;
}

namespace lyn::runtime::memory {

class StringStore;
using machine::FarPtr;

// In the order of the scalar name kinds 0 to 5.
enum class ElementType : uint8_t { Double, Int32, Boolean, Int16, Byte, String };

// clang-format off
//                                     Double Int32 Boolean Int16 Byte String
inline constexpr uint8_t kElementBytes[] = {8,    4,    0,      2,    1,   4};  // boolean: one bit
inline constexpr uint8_t kElementShift[] = {3,    2,    0,      1,    0,   2};
// clang-format on

namespace array_descriptor {
inline constexpr uint16_t kDimensions = 0;
inline constexpr uint16_t kDataSegments = 1;
inline constexpr uint16_t kSizes = 2;
inline constexpr uint8_t kMaxDimensions = 6;  // a descriptor slot holds 16 bytes
inline constexpr uint16_t kPieceParagraphs = 4096;
constexpr uint16_t data_segment_offset(uint8_t dimensions) {
    return static_cast<uint16_t>(dimensions <= 1 ? 6 : kSizes + 2 * dimensions);
}
}  // namespace array_descriptor

inline uint8_t array_dimensions(machine::AddressSpace& mem, FarPtr descriptor) { return *mem.raw(descriptor); }
inline uint8_t array_data_segments(machine::AddressSpace& mem, FarPtr descriptor) {
    return mem.raw(descriptor)[array_descriptor::kDataSegments];
}
// Size of dimension i (0 = first) of an array of two or more dimensions.
inline uint16_t array_dimension_size(machine::AddressSpace& mem, FarPtr descriptor, int i) {
    return load16(mem.raw(descriptor) + array_descriptor::kSizes + 2 * i);
}
inline uint16_t array_data_segment(machine::AddressSpace& mem, FarPtr descriptor) {
    const uint8_t* d = mem.raw(descriptor);
    return load16(d + array_descriptor::data_segment_offset(d[0]));
}

// DIM?: 0 when not dimensioned, else the total number of elements.
uint32_t array_element_count(machine::AddressSpace& mem, FarPtr descriptor);

// Far address of element `index` (0-based, below the element count; the caller
// checks) of a dimensioned array; for booleans the byte holding bit index & 7.
// Elements never straddle pieces: their sizes divide 64 KB.
inline FarPtr element_address(machine::AddressSpace& mem, FarPtr descriptor, uint32_t index, ElementType type) {
    const uint8_t* d = mem.raw(descriptor);
    uint32_t byte = type == ElementType::Boolean ? index >> 3 : index << kElementShift[static_cast<int>(type)];
    uint16_t segment = load16(d + array_descriptor::data_segment_offset(d[0]));
    if (d[array_descriptor::kDataSegments] == 0) return {static_cast<uint16_t>(byte), segment};
    uint16_t piece = mem.read16((uint32_t{segment} << 4) + ((byte >> 16) << 1));
    return {static_cast<uint16_t>(byte), piece};
}

// The data of a dimensioned array, as its descriptor describes it, lies in the DOS
// blocks it names; a descriptor changed by a POKE raises -9 "Address wrong"
// before any routine walks the elements.
void check_array_data(machine::Machine& machine, FarPtr descriptor, ElementType type);

class ArrayStore {
public:
    ArrayStore(machine::Machine& machine, StringStore& strings);

    // DIM a(u): u + 1 - base elements. Raises 7 when dimensioned, -8 when DOS
    // cannot supply the data (the array is then left undimensioned).
    void create_1d(FarPtr descriptor, ElementType type, int32_t upper_bound, int option_base);
    // DIM a(u1, ..., un), first dimension first. Raises 7, 10 for a bad bound
    // (the descriptor untouched), or -8 as above.
    void create(FarPtr descriptor, ElementType type, std::span<const int32_t> upper_bounds, int option_base);
    // ERASE: string elements die first; nothing happens when not dimensioned.
    void erase(FarPtr descriptor, ElementType type);

private:
    void allocate_data(FarPtr descriptor, ElementType type, uint32_t count);
    [[noreturn]] void fail(FarPtr descriptor, const uint16_t* segments, int allocated, uint16_t table,
                           uint16_t dos_error);
    void fill(uint16_t segment, uint32_t bytes, ElementType type, uint32_t elements);

    machine::Machine& m_machine;
    machine::AddressSpace& m_memory;
    StringStore& m_strings;
};

}  // namespace lyn::runtime::memory
