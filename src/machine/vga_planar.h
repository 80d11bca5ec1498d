// EGA/VGA video memory at A000h: four 64 KB planes reached through the
// Sequencer's map mask and the Graphics Controller's latches, rotate,
// logical function, set/reset and bit mask; chain-4 for the 256-colour mode.
//
//   CPU write (modes 0-3)                 CPU read
//   value -> rotate -> set/reset -> ALU   mode 0: plane[read map]
//   (with latch) -> bit mask -> planes     mode 1: colour compare of 4 planes
//   enabled by the map mask                every read loads the 4 latches
#pragma once
#include <array>
#include <cstdlib>
#include <memory>
#include <cstdint>
#include <vector>

#include "machine/address_space.h"

namespace lyn::machine {

// Graphics Controller register indices.
namespace gc_reg {
inline constexpr uint8_t kSetReset = 0;
inline constexpr uint8_t kEnableSetReset = 1;
inline constexpr uint8_t kColourCompare = 2;
inline constexpr uint8_t kRotateFunction = 3;  // bits 0-2 rotate, 3-4 function
inline constexpr uint8_t kReadMap = 4;
inline constexpr uint8_t kMode = 5;  // bits 0-1 write mode, bit 3 read mode
inline constexpr uint8_t kMisc = 6;
inline constexpr uint8_t kColourDontCare = 7;
inline constexpr uint8_t kBitMask = 8;
}  // namespace gc_reg

namespace seq_reg {
inline constexpr uint8_t kMapMask = 2;
inline constexpr uint8_t kMemoryMode = 4;  // bit 3 chain-4
}  // namespace seq_reg

class PlanarMemory : public MemoryWindow {
public:
    static constexpr uint32_t kStart = 0xA0000;
    static constexpr uint32_t kPlaneBytes = 0x10000;

    PlanarMemory();
    uint8_t read(uint32_t linear) override;
    void write(uint32_t linear, uint8_t value) override;
    void fill(uint32_t linear, uint8_t value, uint32_t count) override;

    // The registers as the BIOS leaves them after a mode set.
    void reset(bool chain4);
    uint8_t graphics_register(uint8_t index) const { return m_gc[index % m_gc.size()]; }
    void set_graphics_register(uint8_t index, uint8_t value);
    uint8_t sequencer_register(uint8_t index) const { return m_seq[index % m_seq.size()]; }
    void set_sequencer_register(uint8_t index, uint8_t value) { m_seq[index % m_seq.size()] = value; }
    uint8_t latch(int plane) const { return m_latch[static_cast<size_t>(plane & 3)]; }

    // The picture's view, past the registers.
    uint8_t plane_byte(int plane, uint32_t offset) const {
        return m_planes[static_cast<size_t>(plane & 3) * kPlaneBytes + (offset & 0xFFFF)];
    }
    // A pixel of the 4-bit modes: bit n from plane n.
    uint8_t planar_pixel(uint32_t row_offset, int x) const;
    // A byte of the 256-colour mode at its CPU offset.
    uint8_t chained_byte(uint32_t offset) const { return plane_byte(static_cast<int>(offset & 3), offset); }
    bool chain4() const { return m_seq[seq_reg::kMemoryMode] & 0x08; }
    // The BIOS's own pixel writes, past the registers: colour into the masked
    // bits of all four planes, or exclusive-ored into them.
    void poke_planar(uint32_t offset, uint8_t mask, uint8_t colour, bool exclusive_or);
    void poke_chained(uint32_t offset, uint8_t value) {
        cell(static_cast<int>(offset & 3), offset) = value;
        ++m_writes;
    }
    // Counts every write, so that the view can tell when the picture changed.
    uint64_t writes() const { return m_writes; }

private:
    uint8_t& cell(int plane, uint32_t offset) {
        return m_planes[static_cast<size_t>(plane & 3) * kPlaneBytes + (offset & 0xFFFF)];
    }

    // Zeroed pages from the system, touched only when a graphics mode draws: a text-mode run
    // never pays for the 256 KB.
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t[], Free> m_planes;
    std::array<uint8_t, 9> m_gc{};
    std::array<uint8_t, 5> m_seq{};
    std::array<uint8_t, 4> m_latch{};
    uint64_t m_writes = 0;
};

}  // namespace lyn::machine
