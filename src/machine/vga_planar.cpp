// EGA/VGA planar memory: the read and write paths of the Graphics Controller.
#include "machine/vga_planar.h"

#include <algorithm>
#include <cstring>

namespace lyn::machine {

namespace {

// Carries out processor reads and writes on four bit planes. A planar read loads one latch per
// plane, and later writes mix those latches back in under the bit mask, so a program that changes
// part of a byte has to read it first. With chain4 on, a write goes to the single plane its low
// two address bits pick, and the latches play no part. Direct pokes and plain fills skip this path
// but still advance the shared write counter.
uint8_t rotate_right(uint8_t v, int n) {
    n &= 7;
    return n ? static_cast<uint8_t>((v >> n) | (v << (8 - n))) : v;
}

uint8_t combine(uint8_t data, uint8_t latch, int function) {
    switch (function & 3) {
        case 1: return data & latch;
        case 2: return data | latch;
        case 3: return data ^ latch;
        default: return data;
    }
}

}  // namespace

PlanarMemory::PlanarMemory() : m_planes(static_cast<uint8_t*>(std::calloc(4 * kPlaneBytes, 1))) {
    if (!m_planes) throw std::bad_alloc();
    reset(false);
}

// Chain4 shows in both register sets, so the two are set together. The latches and the planes keep
// their contents.
void PlanarMemory::reset(bool chain4) {
    m_gc = {0, 0, 0, 0, 0, static_cast<uint8_t>(chain4 ? 0x40 : 0x00), 0x05, 0x0F, 0xFF};
    m_seq = {0x03, 0x01, 0x0F, 0x00, static_cast<uint8_t>(chain4 ? 0x0E : 0x06)};
}

// An index past the last register wraps round instead of writing outside the array.
void PlanarMemory::set_graphics_register(uint8_t index, uint8_t value) { m_gc[index % m_gc.size()] = value; }

uint8_t PlanarMemory::planar_pixel(uint32_t row_offset, int x) const {
    // Eight pixels share a byte, the leftmost in the top bit: x = 10 is the next byte, bit 20h.
    // Plane p supplies bit p of the colour.
    uint32_t offset = row_offset + static_cast<uint32_t>(x >> 3);
    uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
    uint8_t pixel = 0;
    for (int p = 0; p < 4; ++p)
        if (plane_byte(p, offset) & bit) pixel = static_cast<uint8_t>(pixel | (1 << p));
    return pixel;
}

// Works past the registers and latches. With exclusive_or, planes whose colour bit is 0 stay as
// they are, so drawing the same thing twice restores the picture.
void PlanarMemory::poke_planar(uint32_t offset, uint8_t mask, uint8_t colour, bool exclusive_or) {
    for (int p = 0; p < 4; ++p) {
        const bool on = colour & (1 << p);
        uint8_t& b = cell(p, offset);
        if (exclusive_or)
            b = static_cast<uint8_t>(b ^ (on ? mask : 0));
        else
            b = static_cast<uint8_t>(on ? (b | mask) : (b & ~mask));
    }
    ++m_writes;
}

uint8_t PlanarMemory::read(uint32_t linear) {
    uint32_t offset = (linear - kStart) & 0xFFFF;
    if (chain4()) return chained_byte(offset);
    // All four latches load in either read mode, even if only one plane is returned, because the
    // next write may need them.
    for (int p = 0; p < 4; ++p) m_latch[static_cast<size_t>(p)] = plane_byte(p, offset);
    if (!(m_gc[gc_reg::kMode] & 0x08)) return m_latch[m_gc[gc_reg::kReadMap] & 3];
    // Read mode 1: a bit is set where every cared-for plane matches the compare colour.
    uint8_t result = 0xFF;
    for (int p = 0; p < 4; ++p) {
        // Planes left out of the comparison cannot clear a bit; with none taking part the result
        // is FFh.
        if (!(m_gc[gc_reg::kColourDontCare] & (1 << p))) continue;
        uint8_t want = (m_gc[gc_reg::kColourCompare] & (1 << p)) ? 0xFF : 0x00;
        result &= static_cast<uint8_t>(~(m_latch[static_cast<size_t>(p)] ^ want));
    }
    return result;
}

void PlanarMemory::write(uint32_t linear, uint8_t value) {
    uint32_t offset = (linear - kStart) & 0xFFFF;
    ++m_writes;
    const uint8_t map_mask = m_seq[seq_reg::kMapMask];
    if (chain4()) {
        int plane = static_cast<int>(offset & 3);
        if (map_mask & (1 << plane)) cell(plane, offset) = value;
        return;
    }
    const int write_mode = m_gc[gc_reg::kMode] & 3;
    const int function = (m_gc[gc_reg::kRotateFunction] >> 3) & 3;
    const uint8_t rotated = rotate_right(value, m_gc[gc_reg::kRotateFunction]);
    uint8_t bit_mask = m_gc[gc_reg::kBitMask];
    // In mode 3 the rotated value narrows the bit mask, and the colour comes from set/reset alone.
    if (write_mode == 3) bit_mask &= rotated;
    for (int p = 0; p < 4; ++p) {
        if (!(map_mask & (1 << p))) continue;
        const uint8_t latch = m_latch[static_cast<size_t>(p)];
        const uint8_t plane_bit = static_cast<uint8_t>(1 << p);
        uint8_t data;
        switch (write_mode) {
            // Copies the latch whole; continue moves on to the next plane, past the function and
            // the bit mask.
            case 1: cell(p, offset) = latch; continue;
            case 2: data = (value & plane_bit) ? 0xFF : 0x00; break;
            case 3: data = (m_gc[gc_reg::kSetReset] & plane_bit) ? 0xFF : 0x00; break;
            default:
                data = (m_gc[gc_reg::kEnableSetReset] & plane_bit)
                           ? ((m_gc[gc_reg::kSetReset] & plane_bit) ? 0xFF : 0x00)
                           : rotated;
                break;
        }
        data = combine(data, latch, function);
        // Bits outside the mask come from the latch, not from memory: data FFh, latch 12h and mask
        // 0Fh give 1Fh.
        cell(p, offset) = static_cast<uint8_t>((data & bit_mask) | (latch & ~bit_mask));
    }
}

// A mode set clears the whole window: with the registers as a plain write leaves
// them, every enabled plane takes the value as it is, a plane at a time.
void PlanarMemory::fill(uint32_t linear, uint8_t value, uint32_t count) {
    const bool plain = !chain4() && (m_gc[gc_reg::kMode] & 3) == 0 && m_gc[gc_reg::kRotateFunction] == 0 &&
                       (m_gc[gc_reg::kEnableSetReset] & 0x0F) == 0 && m_gc[gc_reg::kBitMask] == 0xFF;
    // The count limit means the run below wraps at most once.
    if (!plain || count > kPlaneBytes) return MemoryWindow::fill(linear, value, count);
    const uint32_t offset = (linear - kStart) & 0xFFFF;
    // What does not fit before the plane's end goes on at its start.
    const uint32_t first = std::min(count, kPlaneBytes - offset);
    for (int p = 0; p < 4; ++p) {
        if (!(m_seq[seq_reg::kMapMask] & (1 << p))) continue;
        std::memset(&cell(p, offset), value, first);
        if (count > first) std::memset(&cell(p, 0), value, count - first);
    }
    // Counts one write per byte, as write() does.
    m_writes += count;
}

}  // namespace lyn::machine
