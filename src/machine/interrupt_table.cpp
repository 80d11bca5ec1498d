// The interrupt vector table: vectors in emulated memory, services native.
#include "machine/interrupt_table.h"

#include <stdexcept>

#include "machine/cpu.h"

namespace lyn::machine {

InterruptTable::InterruptTable(AddressSpace& memory) : m_memory(memory) {
    // Every vector starts at an IRET of its own: an unhooked interrupt does
    // nothing, and no two vectors look alike (a check for one never takes another).
    for (int n = 0; n < 256; ++n) set_vector(static_cast<uint8_t>(n), install_native([](Registers&) {}));
}

FarPtr InterruptTable::install_native(Service service) {
    if (m_next_stub >= 0xF000) throw std::logic_error("native stub area full");
    FarPtr stub{m_next_stub, kStubSegment};
    m_next_stub = static_cast<uint16_t>(m_next_stub + 4);
    uint32_t at = stub.linear();
    // IRET, so that a dump of the ROM shows plausible code
    *m_memory.raw(at) = 0xCF;
    m_services.push_back(std::move(service));
    m_service_at[at] = m_services.size() - 1;
    return stub;
}

void InterruptTable::set_vector(uint8_t number, FarPtr target) {
    m_memory.write16(uint32_t{number} * 4, target.offset);
    m_memory.write16(uint32_t{number} * 4 + 2, target.segment);
}

FarPtr InterruptTable::vector(uint8_t number) const {
    auto& memory = const_cast<AddressSpace&>(m_memory);
    return {memory.read16(uint32_t{number} * 4), memory.read16(uint32_t{number} * 4 + 2)};
}

bool InterruptTable::raise(uint8_t number, Registers& regs) {
    if (call(vector(number), regs)) return true;
    if (!m_cpu) return false;
    m_cpu->interrupt(number, regs);
    return true;
}

bool InterruptTable::call(FarPtr target, Registers& regs) {
    auto it = m_service_at.find(target.linear());
    if (it == m_service_at.end()) return false;
    // Copy: a service may install further services while it runs.
    Service service = m_services[it->second];
    service(regs);
    return true;
}

bool InterruptTable::is_native(FarPtr target) const { return m_service_at.count(target.linear()) != 0; }

FarPtr InterruptTable::unhooked(uint8_t number) {
    return {static_cast<uint16_t>(kFirstStub + number * 4), kStubSegment};
}

}  // namespace lyn::machine
