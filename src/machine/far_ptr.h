// Far pointers of the real-mode address space: offset in the low word, segment in the high word.
#pragma once
#include <cstdint>

namespace lyn::machine {

struct FarPtr {
    uint16_t offset = 0;
    uint16_t segment = 0;

    // BASIC addresses are 32-bit values with the segment in the high word.
    static constexpr FarPtr from_u32(uint32_t v) {
        return {static_cast<uint16_t>(v & 0xFFFF), static_cast<uint16_t>(v >> 16)};
    }
    constexpr uint32_t as_u32() const { return (uint32_t{segment} << 16) | offset; }
    constexpr uint32_t linear() const { return (uint32_t{segment} << 4) + offset; }
    constexpr bool is_null() const { return offset == 0 && segment == 0; }
    constexpr FarPtr operator+(uint16_t delta) const { return {static_cast<uint16_t>(offset + delta), segment}; }
    friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

}  // namespace lyn::machine
