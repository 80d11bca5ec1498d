// The BIOS services and the data area.
#include "machine/bios.h"

#include "machine/machine.h"

namespace lyn::machine {

Bios::Bios(Machine& machine) : m_machine(machine) {}

void Bios::attach() {
    auto& ints = m_machine.interrupts();
    ints.set_vector(0x10, ints.install_native([this](Registers& r) { int10(r); }));
    ints.set_vector(0x16, ints.install_native([this](Registers& r) { int16(r); }));
    auto& mem = m_machine.memory();
    const auto& date = m_machine.config().bios_date;
    for (size_t i = 0; i < 8 && i < date.size(); ++i) mem.write8(0xFFFF5 + static_cast<uint32_t>(i), static_cast<uint8_t>(date[i]));
}

void Bios::int10(Registers& regs) { (void)regs; }
void Bios::int16(Registers& regs) { (void)regs; }

void Bios::timer_tick() {
    auto& mem = m_machine.memory();
    mem.write32(0x46C, mem.read32(0x46C) + 1);
    Registers r;
    m_machine.interrupts().raise(0x1C, r);
}

}  // namespace lyn::machine
