// The real-mode address space: block transfers that respect memory windows.
#include "machine/address_space.h"

namespace lyn::machine {

void AddressSpace::read_block(uint32_t linear, void* out, uint32_t count) {
    if (count == 0) return;
    auto* dst = static_cast<uint8_t*>(out);
    // The straight copy needs no window installed at all, wherever the block lies. Otherwise read8
    // routes each byte and wraps addresses past the HMA.
    if (!m_window && linear + count <= kSize) {
        std::memcpy(dst, m_bytes.get() + linear, count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) dst[i] = read8(linear + i);
}

void AddressSpace::write_block(uint32_t linear, const void* in, uint32_t count) {
    if (count == 0) return;
    const auto* src = static_cast<const uint8_t*>(in);
    // The limit is the ROM start: from F0000 up, write8 must decide whether protection drops the
    // byte.
    if (!(touches_window(linear, count)) && linear + count <= kRomStart) {
        std::memcpy(m_bytes.get() + linear, src, count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) write8(linear + i, src[i]);
}

void AddressSpace::fill(uint32_t linear, uint8_t value, uint32_t count) {
    if (count == 0) return;
    if (!(touches_window(linear, count)) && linear + count <= kRomStart) {
        std::memset(m_bytes.get() + linear, value, count);
        return;
    }
    // A range that straddles an edge of the window goes byte by byte below, since part of it
    // belongs to plain memory.
    if (m_window && linear >= m_window_start && linear + count <= m_window_end) {
        m_window->fill(linear, value, count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) write8(linear + i, value);
}

void AddressSpace::move(uint32_t to, uint32_t from, uint32_t count) {
    if (count == 0) return;
    bool plain = !(touches_window(to, count) || touches_window(from, count));
    if (plain && to + count <= kRomStart && from + count <= kSize) {
        std::memmove(m_bytes.get() + to, m_bytes.get() + from, count);
        return;
    }
    // The direction keeps overlapping bytes intact. Moving 4 bytes from 100 to 102 runs from the
    // end, so 103 goes to 105 before 101 overwrites 103.
    if (to < from) {
        for (uint32_t i = 0; i < count; ++i) write8(to + i, read8(from + i));
    } else {
        for (uint32_t i = count; i-- > 0;) write8(to + i, read8(from + i));
    }
}

}  // namespace lyn::machine
