// Little-endian words and far pointers read and written through host pointers
// into emulated RAM, for the store's hot paths.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "machine/far_ptr.h"

namespace lyn::runtime::memory {

static_assert(std::endian::native == std::endian::little, "emulated memory is read with host words");

inline uint16_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline uint32_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// A far pointer as stored: offset word, then segment word.
inline machine::FarPtr load_far(const uint8_t* p) { return machine::FarPtr::from_u32(load32(p)); }
inline void store_far(uint8_t* p, machine::FarPtr v) { store32(p, v.as_u32()); }

}  // namespace lyn::runtime::memory
