// The BIOS's smaller services: print screen (05h), equipment list (11h),
// memory size (12h), serial lines (14h), the AT system services (15h) and
// the printers (17h).
#include <algorithm>
#include <chrono>
#include <thread>

#include "machine/bios.h"
#include "machine/bios_data_area.h"
#include "machine/machine.h"

namespace lyn::machine {

namespace {

constexpr uint8_t kUnsupported = 0x86;
// Printer status (AH of 17h): not busy, selected; or out of paper with an I/O error.
constexpr uint8_t kPrinterReady = 0x90;
constexpr uint8_t kPrinterOffline = 0x28;
constexpr uint8_t kPrinterTimeout = 0x01;
// Serial line status (AH of 14h): transmitter empty, data ready, timeout; modem: CTS, DSR, carrier.
constexpr uint8_t kLineEmpty = 0x60;
constexpr uint8_t kLineDataReady = 0x01;
constexpr uint8_t kLineTimeout = 0x80;
constexpr uint8_t kModemReady = 0xB0;
constexpr uint32_t kPrintScreenStatus = 0x500;  // 0 done, 1 printing, FFh failed
constexpr uint16_t kMaxWaitSeconds = 60;

}  // namespace

void Bios::attach_services() {
    auto& ints = m_machine.interrupts();
    ints.set_vector(0x05, ints.install_native([this](Registers&) { print_screen(); }));
    ints.set_vector(0x11,
                    ints.install_native([this](Registers& r) { r.ax = m_machine.memory().read16(bda::kEquipment); }));
    ints.set_vector(0x12,
                    ints.install_native([this](Registers& r) { r.ax = m_machine.memory().read16(bda::kMemoryKb); }));
    ints.set_vector(0x14, ints.install_native([this](Registers& r) { int14(r); }));
    ints.set_vector(0x15, ints.install_native([this](Registers& r) { int15(r); }));
    ints.set_vector(0x17, ints.install_native([this](Registers& r) { int17(r); }));
    // The configuration table of 15h/C0h: length, model, submodel, revision,
    // features (real-time clock, second interrupt controller, keyboard intercept).
    auto& mem = m_machine.memory();
    const uint8_t table[10] = {8, 0, mem.read8(rom::kModel), 0x01, 0x00, 0x70, 0, 0, 0, 0};
    mem.write_block(rom::kConfigTable.linear(), table, sizeof table);
    mem.write8(rom::kConfigTable.linear() + 0x10, 0xCB);  // RETF: DOS's country case map points here
}

// Print screen: the text page, row by row with CR LF, to the first printer.
void Bios::print_screen() {
    auto& mem = m_machine.memory();
    if (mem.read8(kPrintScreenStatus) == 1) return;  // already printing
    mem.write8(kPrintScreenStatus, 1);
    bool ok = true;
    auto out = [&](uint8_t ch) { ok = ok && m_machine.dos().port_output(true, 0, &ch, 1); };
    const auto& mode = m_machine.video().mode();
    const int cols = std::max<int>(mem.read16(bda::kColumns), 1);
    const int rows = m_machine.video().adapter().ega_class ? mem.read8(bda::kRowsMinus1) + 1 : 25;
    out('\r');
    out('\n');
    if (mode.kind == ModeKind::Text) {
        const uint32_t page = page_address(mem.read8(bda::kActivePage));
        for (int row = 0; row < rows && ok; ++row) {
            for (int col = 0; col < cols; ++col) {
                uint8_t ch = mem.read8(page + static_cast<uint32_t>((row * cols + col) * 2));
                out(ch < 32 ? ' ' : ch);
            }
            out('\r');
            out('\n');
        }
    } else {
        for (int row = 0; row < rows && ok; ++row) {
            for (int col = 0; col < cols; ++col) {
                set_cursor_position(mem.read8(bda::kActivePage), static_cast<uint8_t>(row), static_cast<uint8_t>(col));
                uint8_t ch = static_cast<uint8_t>(read_char_attr(mem.read8(bda::kActivePage)));
                out(ch < 32 ? ' ' : ch);
            }
            out('\r');
            out('\n');
        }
    }
    mem.write8(kPrintScreenStatus, ok ? 0x00 : 0xFF);
}

void Bios::int14(Registers& r) {
    auto& dos = m_machine.dos();
    const int unit = r.dx;
    if (unit > 3 || !dos.port_connected(false, unit)) {
        r.set_ah(kLineTimeout);
        return;
    }
    auto status = [&] {
        return static_cast<uint8_t>(kLineEmpty | (dos.serial_input_ready(unit) ? kLineDataReady : 0));
    };
    switch (r.ah()) {
        case 0x00:
        case 0x03:
            r.set_ah(status());
            r.set_al(kModemReady);
            break;
        case 0x01: {
            const uint8_t ch = r.al();
            r.set_ah(dos.port_output(false, unit, &ch, 1) ? status() : static_cast<uint8_t>(status() | kLineTimeout));
            break;
        }
        case 0x02: {
            const int c = dos.serial_input(unit);
            if (c < 0) {
                r.set_ah(kLineTimeout);
            } else {
                r.set_al(static_cast<uint8_t>(c));
                r.set_ah(static_cast<uint8_t>(status() & ~kLineEmpty & 0x1E));
            }
            break;
        }
        default: break;
    }
}

void Bios::int15(Registers& r) {
    const bool at = m_machine.config().cpu != CpuClass::i8088;
    auto unsupported = [&r] {
        r.set_ah(kUnsupported);
        r.set_carry(true);
    };
    if (!at) return unsupported();
    switch (r.ah()) {
        case 0x88:
            // The HMA is the only memory above 1 MB.
            r.ax = 64;
            r.set_carry(false);
            break;
        case 0xC0:
            r.es = rom::kConfigTable.segment;
            r.bx = rom::kConfigTable.offset;
            r.set_ah(0);
            r.set_carry(false);
            break;
        case 0x86: {
            // Wait CX:DX microseconds.
            const uint32_t us = (uint32_t{r.cx} << 16) | r.dx;
            const uint32_t capped = std::min<uint32_t>(us, kMaxWaitSeconds * 1000000u);
            std::this_thread::sleep_for(std::chrono::microseconds(capped));
            r.set_carry(false);
            r.set_ah(0);
            break;
        }
        default: unsupported(); break;
    }
}

void Bios::int17(Registers& r) {
    auto& dos = m_machine.dos();
    const int unit = r.dx;
    const bool connected = unit <= 3 && dos.port_connected(true, unit);
    switch (r.ah()) {
        case 0x00: {
            const uint8_t ch = r.al();
            if (!connected)
                r.set_ah(kPrinterOffline | kPrinterTimeout);
            else
                r.set_ah(dos.port_output(true, unit, &ch, 1) ? kPrinterReady : kPrinterOffline | kPrinterTimeout);
            break;
        }
        case 0x01:
        case 0x02: r.set_ah(connected ? kPrinterReady : kPrinterOffline); break;
        default: break;
    }
}

}  // namespace lyn::machine
