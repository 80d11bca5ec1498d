// The processor: the emulator library behind a narrow wall. Memory accesses go
// to the address space (no copy), port accesses to the port bus; a native stub
// or the return stub stops the emulator, and the service runs out here.
#include "machine/cpu.h"

#include <x86emu.h>

#include <algorithm>

#include "machine/machine.h"

namespace lyn::machine {

namespace {

constexpr uint32_t kStubStart = 0xFE000;  // F000:E000, the native stubs
constexpr uint32_t kStubEnd = 0xFF000;
// The BIOS's own stack for interrupts raised while no guest code runs.
constexpr uint16_t kBiosStackSegment = 0x0200;
constexpr uint16_t kBiosStackTop = 0x1000;
// The flags a service answers with; the rest come back from the caller's image.
constexpr uint16_t kResultFlags = 0x08D5;     // OF SF ZF AF PF CF
constexpr uint16_t kInterruptFlags = 0x0300;  // IF TF, cleared on entry to a handler
constexpr uint16_t kAlwaysOn = 0x0002;

}  // namespace

struct Cpu::Emulator {
    x86emu_t* emu = nullptr;
    Cpu* cpu = nullptr;
    bool fault = false;
    CpuFault::Kind fault_kind = CpuFault::Kind::DivideError;
    ~Emulator() {
        if (emu) x86emu_done(emu);
    }
};

namespace {

Cpu::Emulator* owner(x86emu_t* emu) { return static_cast<Cpu::Emulator*>(emu->_private); }

}  // namespace

// The callbacks see the machine through the emulator's private pointer.
struct CpuBridge {
    static Machine& machine(x86emu_t* emu) { return owner(emu)->cpu->m_machine; }

    static unsigned memio(x86emu_t* emu, u32 addr, u32* val, unsigned type) {
        Machine& m = machine(emu);
        const unsigned size = type & 0xFF;
        switch (type & ~0xFFu) {
            case X86EMU_MEMIO_R:
            case X86EMU_MEMIO_X: {
                AddressSpace& mem = m.memory();
                if (size == X86EMU_MEMIO_16)
                    *val = mem.read16(addr);
                else if (size == X86EMU_MEMIO_32)
                    *val = mem.read32(addr);
                else
                    *val = mem.read8(addr);
                return 0;
            }
            case X86EMU_MEMIO_W: {
                AddressSpace& mem = m.memory();
                if (size == X86EMU_MEMIO_16)
                    mem.write16(addr, static_cast<uint16_t>(*val));
                else if (size == X86EMU_MEMIO_32)
                    mem.write32(addr, *val);
                else
                    mem.write8(addr, static_cast<uint8_t>(*val));
                return 0;
            }
            case X86EMU_MEMIO_I: {
                PortBus& ports = m.ports();
                const auto port = static_cast<uint16_t>(addr);
                if (size == X86EMU_MEMIO_16)
                    *val = ports.in16(port);
                else if (size == X86EMU_MEMIO_32)
                    *val = ports.in16(port) | uint32_t{ports.in16(static_cast<uint16_t>(port + 2))} << 16;
                else
                    *val = ports.in(port);
                return 0;
            }
            case X86EMU_MEMIO_O: {
                PortBus& ports = m.ports();
                const auto port = static_cast<uint16_t>(addr);
                if (size == X86EMU_MEMIO_16) {
                    ports.out16(port, static_cast<uint16_t>(*val));
                } else if (size == X86EMU_MEMIO_32) {
                    ports.out16(port, static_cast<uint16_t>(*val));
                    ports.out16(static_cast<uint16_t>(port + 2), static_cast<uint16_t>(*val >> 16));
                } else {
                    ports.out(port, static_cast<uint8_t>(*val));
                }
                return 0;
            }
            default: return 0;
        }
    }

    // A native stub or the return stub ends the slice before it executes.
    static int code_check(x86emu_t* emu) {
        const uint32_t at = emu->x86.R_CS_BASE + emu->x86.R_IP;
        return at - kStubStart < kStubEnd - kStubStart;
    }

    // Divide faults and invalid opcodes end the guest code unless a program
    // hooked their vector; software interrupts go through the table.
    static int intr(x86emu_t* emu, u8 number, unsigned type) {
        // The library raises processor exceptions as restartable interrupts.
        if ((type & 0xFF) != INTR_TYPE_FAULT && !(type & INTR_MODE_RESTART)) return 0;
        Cpu::Emulator* e = owner(emu);
        Machine& m = e->cpu->m_machine;
        if (number != 0 && number != 6) return 0;
        if (m.interrupts().vector(number) != InterruptTable::unhooked(number)) return 0;
        e->fault = true;
        e->fault_kind = number == 0 ? CpuFault::Kind::DivideError : CpuFault::Kind::InvalidOpcode;
        x86emu_stop(emu);
        return 1;
    }
};

namespace {

void load(x86emu_t* emu, const Registers& r) {
    auto& x = emu->x86;
    x.R_EAX = r.ax;
    x.R_EBX = r.bx;
    x.R_ECX = r.cx;
    x.R_EDX = r.dx;
    x.R_ESI = r.si;
    x.R_EDI = r.di;
    x.R_EBP = r.bp;
    x.R_ESP = r.sp;
    x.R_EIP = r.ip;
    x.R_EFLG = static_cast<uint32_t>(r.flags | kAlwaysOn);
    x86emu_set_seg_register(emu, x.R_CS_SEL, r.cs);
    x86emu_set_seg_register(emu, x.R_DS_SEL, r.ds);
    x86emu_set_seg_register(emu, x.R_ES_SEL, r.es);
    x86emu_set_seg_register(emu, x.R_SS_SEL, r.ss);
    x86emu_set_seg_register(emu, x.R_FS_SEL, r.fs);
    x86emu_set_seg_register(emu, x.R_GS_SEL, r.gs);
}

void store(x86emu_t* emu, Registers& r) {
    auto& x = emu->x86;
    r.ax = x.R_AX;
    r.bx = x.R_BX;
    r.cx = x.R_CX;
    r.dx = x.R_DX;
    r.si = x.R_SI;
    r.di = x.R_DI;
    r.bp = x.R_BP;
    r.sp = x.R_SP;
    r.ip = x.R_IP;
    r.flags = static_cast<uint16_t>(x.R_FLG);
    r.cs = x.R_CS;
    r.ds = x.R_DS;
    r.es = x.R_ES;
    r.ss = x.R_SS;
    r.fs = x.R_FS;
    r.gs = x.R_GS;
}

void push16(Machine& m, Registers& r, uint16_t value) {
    r.sp = static_cast<uint16_t>(r.sp - 2);
    m.memory().write16(FarPtr{r.sp, r.ss}, value);
}

uint16_t pop16(x86emu_t* emu, Machine& m) {
    auto& x = emu->x86;
    const uint16_t v = m.memory().read16(x.R_SS_BASE + x.R_SP);
    x.R_SP = static_cast<uint16_t>(x.R_SP + 2);
    return v;
}

}  // namespace

Cpu::Cpu(Machine& machine) : m_machine(machine) {}
Cpu::~Cpu() = default;

void Cpu::attach() {
    m_return_stub = m_machine.interrupts().install_native([](Registers&) {});
}

Cpu::Emulator& Cpu::emulator_for_depth() {
    while (m_pool.size() <= static_cast<size_t>(m_depth)) {
        auto e = std::make_unique<Emulator>();
        e->cpu = this;
        e->emu = x86emu_new(X86EMU_PERM_RWX, X86EMU_PERM_RW);
        e->emu->_private = e.get();
        x86emu_set_memio_handler(e->emu, &CpuBridge::memio);
        x86emu_set_code_handler(e->emu, &CpuBridge::code_check);
        x86emu_set_intr_handler(e->emu, &CpuBridge::intr);
        m_pool.push_back(std::move(e));
    }
    return *m_pool[static_cast<size_t>(m_depth)];
}

namespace {

// Where an interrupt raised from outside guest code keeps its frame.
void choose_stack(Registers& r, x86emu_t* outer) {
    if (r.ss != 0 || r.sp != 0) return;
    if (outer) {
        r.ss = outer->x86.R_SS;
        r.sp = outer->x86.R_SP;
        return;
    }
    r.ss = kBiosStackSegment;
    r.sp = kBiosStackTop;
}

// Counts the nesting of guest code for as long as a run lasts.
struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};

}  // namespace

void Cpu::call_far(FarPtr target, Registers& regs) {
    push16(m_machine, regs, m_return_stub.segment);
    push16(m_machine, regs, m_return_stub.offset);
    regs.cs = target.segment;
    regs.ip = target.offset;
    run_until(m_return_stub, regs);
}

void Cpu::interrupt(uint8_t number, Registers& regs) {
    choose_stack(regs, m_depth > 0 ? m_pool[static_cast<size_t>(m_depth - 1)]->emu : nullptr);
    push16(m_machine, regs, regs.flags);
    push16(m_machine, regs, m_return_stub.segment);
    push16(m_machine, regs, m_return_stub.offset);
    const FarPtr vector = m_machine.interrupts().vector(number);
    regs.cs = vector.segment;
    regs.ip = vector.offset;
    regs.flags = static_cast<uint16_t>(regs.flags & ~kInterruptFlags);
    run_until(m_return_stub, regs);
}

void Cpu::run_until(FarPtr until, Registers& regs) {
    Emulator& e = emulator_for_depth();
    DepthGuard guard(m_depth);
    e.fault = false;
    load(e.emu, regs);
    run(e, until.linear());
    store(e.emu, regs);
}

void Cpu::run(Emulator& e, uint32_t sentinel) {
    x86emu_t* emu = e.emu;
    for (;;) {
        uint64_t slice = kSliceInstructions;
        if (m_budget) {
            if (m_instructions >= m_budget) throw CpuFault{CpuFault::Kind::BudgetUsed};
            slice = std::min<uint64_t>(slice, m_budget - m_instructions);
        }
        const uint64_t before = emu->x86.R_TSC;
        emu->max_instr = before + slice;
        x86emu_run(emu, X86EMU_RUN_MAX_INSTR);
        m_instructions += emu->x86.R_TSC - before;
        if (e.fault) throw CpuFault{e.fault_kind};
        const uint32_t at = emu->x86.R_CS_BASE + emu->x86.R_IP;
        if (at == sentinel) return;
        if (at - kStubStart < kStubEnd - kStubStart) {
            serve_stub(e, at);
            continue;
        }
        if (emu->x86.mode & _MODE_HALTED) {
            // HLT waits for the next interrupt: a tick or a key.
            emu->x86.mode &= ~static_cast<u32>(_MODE_HALTED);
            m_machine.wait_for_event(55);
        }
        between_slices(e);
    }
}

// A native service reached by guest code: it runs with the guest's
// registers, then returns as its IRET (or RETF 2) would.
void Cpu::serve_stub(Emulator& e, uint32_t linear) {
    x86emu_t* emu = e.emu;
    Registers r;
    store(emu, r);
    const FarPtr stub{static_cast<uint16_t>(linear & 0xF), static_cast<uint16_t>(linear >> 4)};
    m_machine.interrupts().call(stub, r);
    load(emu, r);
    const uint16_t ip = pop16(emu, m_machine);
    const uint16_t cs = pop16(emu, m_machine);
    const uint16_t image = pop16(emu, m_machine);
    x86emu_set_seg_register(emu, emu->x86.R_CS_SEL, cs);
    emu->x86.R_EIP = ip;
    emu->x86.R_EFLG = static_cast<uint32_t>((image & ~kResultFlags) | (r.flags & kResultFlags) | kAlwaysOn);
}

void Cpu::between_slices(Emulator& e) {
    if (m_machine.attention()) m_machine.service();
    if (!m_stop_check || !m_stop_check()) return;
    if (!m_take_break || !m_machine.dos().child_handles_break()) throw CpuFault{CpuFault::Kind::Stopped};
    m_take_break();
    child_break(e);
}

// INT 23h into the child's handler, between two of its instructions, as DOS
// raises it when it sees the break.
void Cpu::child_break(Emulator& e) {
    Registers r;
    store(e.emu, r);
    const Registers interrupted = r;
    push16(m_machine, r, r.flags);
    push16(m_machine, r, m_return_stub.segment);
    push16(m_machine, r, m_return_stub.offset);
    const FarPtr handler = m_machine.interrupts().vector(0x23);
    r.cs = handler.segment;
    r.ip = handler.offset;
    r.flags = static_cast<uint16_t>(r.flags & ~kInterruptFlags);
    run_until(m_return_stub, r);
    // A RETF leaves the flags word on the stack; with carry set it asks for the end.
    const bool far_return = r.sp == static_cast<uint16_t>(interrupted.sp - 2);
    if (far_return && (r.flags & 1)) throw CpuFault{CpuFault::Kind::Stopped};
    r.cs = interrupted.cs;
    r.ip = interrupted.ip;
    r.sp = interrupted.sp;
    r.flags = interrupted.flags;
    load(e.emu, r);
}

}  // namespace lyn::machine
