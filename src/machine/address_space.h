// The real-mode address space: 1 MB of conventional, upper and ROM memory plus the HMA.
//
//   00000  interrupt vector table          A0000  video windows (EGA/VGA, MDA, CGA)
//   00400  BIOS data area                  C0000  upper memory
//   00500  DOS, then the MCB chain         F0000  BIOS ROM (fonts, date, service stubs)
//                                         100000  HMA (64 KB - 16)
//
// Plain RAM is a byte array. The video range A0000-BFFFF can be routed to a
// memory window (planar EGA/VGA memory) that a video adapter installs.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "machine/far_ptr.h"

namespace lyn::machine {

class MemoryWindow {
public:
    virtual ~MemoryWindow() = default;
    virtual uint8_t read(uint32_t linear) = 0;
    virtual void write(uint32_t linear, uint8_t value) = 0;
    virtual void fill(uint32_t linear, uint8_t value, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) write(linear + i, value);
    }
};

class AddressSpace {
public:
    static constexpr uint32_t kSize = 0x10FFF0;  // 1 MB + HMA
    static constexpr uint32_t kWindowStart = 0xA0000;
    static constexpr uint32_t kWindowEnd = 0xC0000;

    // Pages of a large calloc come zeroed from the system and are touched only when used,
    // which keeps a short run's start-up short.
    // The host buffer goes on past the HMA by one segment, so that a direct access at
    // any segment:offset (an element, a string of up to 64 KB) stays in the buffer
    // whatever a program POKEd into the structures it reads.
    static constexpr uint32_t kGuard = 0x10010;
    AddressSpace() : m_bytes(static_cast<uint8_t*>(std::calloc(kSize + kGuard, 1))) {
        if (!m_bytes) throw std::bad_alloc();
    }

    // Addresses beyond the HMA wrap, as with the A20 line masked.
    static constexpr uint32_t clamp(uint32_t linear) { return linear < kSize ? linear : linear & 0xFFFFF; }

    uint8_t read8(uint32_t linear) {
        linear = clamp(linear);
        if (m_window && linear >= m_window_start && linear < m_window_end) return m_window->read(linear);
        return m_bytes.get()[linear];
    }
    void write8(uint32_t linear, uint8_t value) {
        linear = clamp(linear);
        if (m_window && linear >= m_window_start && linear < m_window_end) return m_window->write(linear, value);
        if (linear >= kRomStart && linear < kRomEnd && m_rom_protected) return;
        m_bytes.get()[linear] = value;
    }
    uint16_t read16(uint32_t linear) { return static_cast<uint16_t>(read8(linear) | (read8(linear + 1) << 8)); }
    void write16(uint32_t linear, uint16_t value) {
        write8(linear, static_cast<uint8_t>(value));
        write8(linear + 1, static_cast<uint8_t>(value >> 8));
    }
    uint32_t read32(uint32_t linear) { return read16(linear) | (uint32_t{read16(linear + 2)} << 16); }
    void write32(uint32_t linear, uint32_t value) {
        write16(linear, static_cast<uint16_t>(value));
        write16(linear + 2, static_cast<uint16_t>(value >> 16));
    }

    uint8_t read8(FarPtr p) { return read8(p.linear()); }
    uint16_t read16(FarPtr p) { return read16(p.linear()); }
    uint32_t read32(FarPtr p) { return read32(p.linear()); }
    void write8(FarPtr p, uint8_t v) { write8(p.linear(), v); }
    void write16(FarPtr p, uint16_t v) { write16(p.linear(), v); }
    void write32(FarPtr p, uint32_t v) { write32(p.linear(), v); }

    void read_block(uint32_t linear, void* out, uint32_t count);
    void write_block(uint32_t linear, const void* in, uint32_t count);
    void fill(uint32_t linear, uint8_t value, uint32_t count);
    // Overlapping moves behave as memmove.
    void move(uint32_t to, uint32_t from, uint32_t count);

    // Direct access to plain RAM for hot paths (string store, program blocks).
    // Valid only outside the video window range; callers keep within a segment.
    uint8_t* raw(uint32_t linear) { return m_bytes.get() + clamp(linear); }
    uint8_t* raw(FarPtr p) { return raw(p.linear()); }

    void set_window(MemoryWindow* window, uint32_t start, uint32_t end) {
        m_window = window;
        m_window_start = start;
        m_window_end = end;
    }
    void set_rom_protected(bool on) { m_rom_protected = on; }

private:
    // Whether [start, start + count) meets the window's range (text memory lies beside it).
    bool touches_window(uint32_t start, uint32_t count) const {
        return m_window && start < m_window_end && start + count > m_window_start;
    }
    static constexpr uint32_t kRomStart = 0xF0000;
    static constexpr uint32_t kRomEnd = 0x100000;
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t[], Free> m_bytes;
    MemoryWindow* m_window = nullptr;
    uint32_t m_window_start = 0;
    uint32_t m_window_end = 0;
    bool m_rom_protected = false;
};

}  // namespace lyn::machine
