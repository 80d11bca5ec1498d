// The virtual PC's processor: real-mode x86 code in the machine's own
// address space, its ports on the port bus, every interrupt through the
// vector table. A vector or far address that is one of the machine's native
// service stubs runs that service; anything else runs as guest code.
//
// Guest code runs in slices; between them the machine takes its ticks and the
// host's events and the stop check may end the run (a break). Native
// services called by guest code run outside the emulator, so that whatever
// they throw travels as it does from native callers.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "machine/far_ptr.h"
#include "machine/registers.h"

namespace lyn::machine {

class Machine;

// Guest code that cannot go on: thrown out of call_far and interrupt.
struct CpuFault {
    enum class Kind : uint8_t { DivideError, InvalidOpcode, Stopped, BudgetUsed };
    Kind kind;
};

class Cpu {
public:
    static constexpr uint32_t kSliceInstructions = 100000;

    explicit Cpu(Machine& machine);
    ~Cpu();
    Cpu(const Cpu&) = delete;
    Cpu& operator=(const Cpu&) = delete;
    void attach();  // installs the return stub and the fault handlers

    // Far call of guest code at target with the registers given; SS:SP is the
    // stack the return address goes on. Returns at the matching RETF.
    void call_far(FarPtr target, Registers& regs);
    // INT n as the processor executes it, for a vector that holds guest code.
    // SS:SP 0:0 takes the running guest's stack, or the BIOS's own.
    void interrupt(uint8_t number, Registers& regs);
    // Runs guest code from CS:IP until it reaches `until` (a program that ends itself).
    void run_until(FarPtr until, Registers& regs);

    // Asked between slices: true ends the guest code with CpuFault::Stopped,
    // unless a DOS child hooked INT 23h: then `take` clears the break and the
    // child's handler runs (it goes on after an IRET, ends the child after a
    // RETF with carry set).
    void set_stop_check(std::function<bool()> check, std::function<void()> take = {}) {
        m_stop_check = std::move(check);
        m_take_break = std::move(take);
    }
    // Instructions left before the guest code ends with BudgetUsed (0: no limit).
    void set_budget(uint64_t instructions) { m_budget = instructions; }
    uint64_t instructions() const { return m_instructions; }
    int depth() const { return m_depth; }

    struct Emulator;  // one emulator of the library (cpu.cpp)

private:
    friend struct CpuBridge;
    Emulator& emulator_for_depth();
    void run(Emulator& e, uint32_t sentinel);
    void serve_stub(Emulator& e, uint32_t linear);
    void between_slices(Emulator& e);
    void child_break(Emulator& e);

    Machine& m_machine;
    std::vector<std::unique_ptr<Emulator>> m_pool;  // one per nesting depth
    int m_depth = 0;
    FarPtr m_return_stub;
    std::function<bool()> m_stop_check;
    std::function<void()> m_take_break;
    uint64_t m_budget = 0;
    uint64_t m_instructions = 0;
};

}  // namespace lyn::machine
