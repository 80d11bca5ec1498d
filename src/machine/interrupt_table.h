// The interrupt vector table at 0000:0000 and the native services behind it.
// Every vector points at a stub address in the BIOS ROM; a stub that belongs to
// a native service is called directly, as the hardware would run its code.
#pragma once
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "machine/address_space.h"
#include "machine/registers.h"

namespace lyn::machine {

class Cpu;

class InterruptTable {
public:
    using Service = std::function<void(Registers&)>;

    explicit InterruptTable(AddressSpace& memory);

    // Gives a native service a stub address of its own (an IRET in ROM).
    FarPtr install_native(Service service);
    void set_vector(uint8_t number, FarPtr target);
    FarPtr vector(uint8_t number) const;

    // Raises a software interrupt through the vector table: a native service
    // runs, guest code runs on the processor (when one is attached). False
    // when nothing could run it.
    bool raise(uint8_t number, Registers& regs);
    void set_processor(Cpu* cpu) { m_cpu = cpu; }
    // Far call to an address: native stubs run, anything else is foreign code
    // that this machine does not execute, which returns at once.
    bool call(FarPtr target, Registers& regs);
    bool is_native(FarPtr target) const;
    // The IRET a vector points at until something hooks it (each vector its own).
    static FarPtr unhooked(uint8_t number);

private:
    static constexpr uint16_t kStubSegment = 0xF000;
    static constexpr uint16_t kFirstStub = 0xE000;
    AddressSpace& m_memory;
    Cpu* m_cpu = nullptr;
    std::vector<Service> m_services;
    std::unordered_map<uint32_t, size_t> m_service_at;  // linear stub address -> service
    uint16_t m_next_stub = kFirstStub;
};

}  // namespace lyn::machine
