// The PC's small port devices, answering as a PC's do rather than as an open bus.
#include "machine/pc_ports.h"

#include "machine/bios_data_area.h"
#include "machine/machine.h"

namespace lyn::machine {

namespace {

uint8_t bcd(int v) { return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }

constexpr uint8_t kControllerIdle = 0x14;  // system flag, keyboard enabled, nothing waiting
// Printer status (379h): not busy, no acknowledge pulse, paper, selected, no error.
constexpr uint8_t kPrinterReady = 0xDF;
constexpr uint8_t kPrinterAbsent = 0x7F;
constexpr uint8_t kGamePortIdle = 0xF0;  // buttons released, axes timed out (no stick)
constexpr uint16_t kComBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr uint16_t kLptBase[3] = {0x378, 0x278, 0x3BC};

}  // namespace

void PcPorts::attach() {
    auto& ports = m_machine.ports();
    ports.attach(
        0x60, 0x60, [this](uint16_t) { return m_scan; }, [](uint16_t, uint8_t) {});
    ports.attach(
        0x64, 0x64, [](uint16_t) { return kControllerIdle; }, [](uint16_t, uint8_t) {});
    // End of interrupt needs nothing; the masks are kept.
    for (uint16_t base : {uint16_t{0x20}, uint16_t{0xA0}}) {
        const size_t unit = base == 0x20 ? 0 : 1;
        ports.attach(
            base, static_cast<uint16_t>(base + 1),
            [this, base, unit](uint16_t p) -> uint8_t { return p == base ? 0x00 : m_pic_mask[unit]; },
            [this, base, unit](uint16_t p, uint8_t v) {
                if (p != base) m_pic_mask[unit] = v;
            });
    }
    ports.attach(
        0x70, 0x71, [this](uint16_t p) -> uint8_t { return p == 0x70 ? 0xFF : cmos(m_cmos_index); },
        [this](uint16_t p, uint8_t v) {
            if (p == 0x70) m_cmos_index = v & 0x7F;
        });
    Dos& dos = m_machine.dos();
    for (int n = 0; n < 3; ++n) {
        const uint16_t base = kLptBase[n];
        ports.attach(
            base, static_cast<uint16_t>(base + 2),
            [&dos, base, n](uint16_t p) -> uint8_t {
                if (p == base + 1) return dos.port_connected(true, n) ? kPrinterReady : kPrinterAbsent;
                return p == base + 2 ? 0x0C : 0x00;
            },
            [&dos, base, n](uint16_t p, uint8_t v) {
                // Data written with the strobe is the character printed.
                if (p == base) dos.port_output(true, n, &v, 1);
            });
    }
    for (int n = 0; n < 4; ++n) {
        if (!dos.port_connected(false, n)) continue;
        const uint16_t base = kComBase[n];
        ports.attach(
            base, static_cast<uint16_t>(base + 7),
            [&dos, base, n](uint16_t p) -> uint8_t {
                switch (p - base) {
                    case 0: {
                        int c = dos.serial_input(n);
                        return c < 0 ? 0 : static_cast<uint8_t>(c);
                    }
                    case 2: return 0x01;  // no interrupt pending
                    case 5: return static_cast<uint8_t>(0x60 | (dos.serial_input_ready(n) ? 0x01 : 0x00));
                    case 6: return 0xB0;  // CTS, DSR, carrier
                    default: return 0x00;
                }
            },
            [&dos, base, n](uint16_t p, uint8_t v) {
                if (p == base) dos.port_output(false, n, &v, 1);
            });
    }
    ports.attach(
        0x201, 0x201, [](uint16_t) { return kGamePortIdle; }, [](uint16_t, uint8_t) {});
}

uint8_t PcPorts::cmos(uint8_t index) {
    const LocalDateTime d = m_machine.clock().now();
    auto& mem = m_machine.memory();
    switch (index) {
        case 0x00: return bcd(d.second);
        case 0x02: return bcd(d.minute);
        case 0x04: return bcd(d.hour);
        case 0x06: return static_cast<uint8_t>(d.weekday + 1);
        case 0x07: return bcd(d.day);
        case 0x08: return bcd(d.month);
        case 0x09: return bcd(d.year % 100);
        case 0x0A: return 0x26;  // 32 kHz base, 1024 Hz rate, no update in progress
        case 0x0B: return 0x02;  // 24-hour BCD
        case 0x0D: return 0x80;  // battery good
        case 0x10: return 0x40;  // one 1.44 MB floppy
        case 0x14: return static_cast<uint8_t>(mem.read16(bda::kEquipment));
        case 0x15: return static_cast<uint8_t>(mem.read16(bda::kMemoryKb));
        case 0x16: return static_cast<uint8_t>(mem.read16(bda::kMemoryKb) >> 8);
        case 0x17:
        case 0x30: return 64;  // the HMA
        case 0x32: return bcd(d.year / 100);
        default: return 0x00;
    }
}

}  // namespace lyn::machine
