// The system's own data segment in emulated memory: globals that far pointers
// must reach (temporary string slots, work areas) get fixed offsets here.
#pragma once
#include <cstdint>
#include <stdexcept>

#include "machine/far_ptr.h"

namespace lyn::machine {

class DataSegment {
public:
    void bind(uint16_t segment) {
        m_segment = segment;
        m_next = 0x10;
    }  // offset 0 stays null
    uint16_t segment() const { return m_segment; }

    // Reserves bytes for a global for the life of the machine.
    FarPtr reserve(uint16_t bytes, uint16_t align = 2) {
        uint32_t at = (m_next + align - 1u) / align * align;
        if (at + bytes > 0x10000) throw std::logic_error("data segment full");
        m_next = at + bytes;
        return {static_cast<uint16_t>(at), m_segment};
    }
    uint32_t used() const { return m_next; }

private:
    uint16_t m_segment = 0;
    uint32_t m_next = 0x10;
};

}  // namespace lyn::machine
