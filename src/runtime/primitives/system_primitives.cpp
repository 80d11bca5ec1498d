// The register block and what uses it (the register pseudo-variables, INTR,
// CALL), routines called with arguments (C:, P:), and the system statements:
// SOUND, PAUSE and DELAY, MONITOR, SHELL, EXEC.
//
// INTR and CALL go through the machine's processor: a vector or address that
// is one of the machine's native services runs it directly, anything else
// runs as guest code on the run's machine stack. A fault in guest code ends
// it with a run-time error; a break ends it and is handled at the next line.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "machine/bios_data_area.h"
#include "machine/host_command.h"
#include "machine/machine.h"
#include "machine/machine_stop.h"
#include "runtime/run_state.h"
#include "runtime/io/channels.h"
#include "runtime/memory/string_store.h"

namespace lyn::runtime {

namespace {

using namespace lyn::tokens;

// ==== The register block ====

enum Slot : size_t { kAX, kBX, kCX, kDX, kSI, kDI, kBP, kSP, kIP, kFL, kCS, kDS, kES, kSS, kFS, kGS };

// A pseudo-variable is a field of a slot: the bits Mask << Shift.
template <size_t S, int Shift, uint32_t Mask>
void prim_read_register(Run& r) {
    push_int(r, static_cast<int32_t>((r.registers[S] >> Shift) & Mask));
}
template <size_t S, int Shift, uint32_t Mask>
void prim_write_register(Run& r) {
    const auto v = static_cast<uint32_t>(pop_int(r));
    r.registers[S] = (r.registers[S] & ~(Mask << Shift)) | ((v & Mask) << Shift);
}

uint16_t low16(const Run& r, Slot s) { return static_cast<uint16_t>(r.registers[s]); }
void set_low16(Run& r, Slot s, uint16_t v) { r.registers[s] = (r.registers[s] & 0xFFFF0000u) | v; }

machine::Registers load_registers(const Run& r) {
    machine::Registers regs;
    regs.ax = low16(r, kAX);
    regs.bx = low16(r, kBX);
    regs.cx = low16(r, kCX);
    regs.dx = low16(r, kDX);
    regs.si = low16(r, kSI);
    regs.di = low16(r, kDI);
    regs.bp = low16(r, kBP);
    regs.ds = low16(r, kDS);
    regs.es = low16(r, kES);
    regs.fs = low16(r, kFS);
    regs.gs = low16(r, kGS);
    regs.flags = low16(r, kFL);
    regs.ss = r.run_stack_segment;
    regs.sp = r.machine_sp;
    return regs;
}

void store_registers(Run& r, const machine::Registers& regs) {
    set_low16(r, kAX, regs.ax);
    set_low16(r, kBX, regs.bx);
    set_low16(r, kCX, regs.cx);
    set_low16(r, kDX, regs.dx);
    set_low16(r, kSI, regs.si);
    set_low16(r, kDI, regs.di);
    set_low16(r, kBP, regs.bp);
    set_low16(r, kSP, r.machine_sp);
    set_low16(r, kDS, regs.ds);
    set_low16(r, kES, regs.es);
    set_low16(r, kFS, regs.fs);
    set_low16(r, kGS, regs.gs);
    set_low16(r, kSS, r.run_stack_segment);
    set_low16(r, kFL, regs.flags);
}

// Guest code pushes below the machine stack pointer; the frames must leave it room.
void check_machine_stack(Run& r, uint16_t sp) {
    if (uint32_t{r.fp} + kCallMargin > sp) raise_error(err::stack_overflow);
}

// Runs guest code (or a native service) and turns what ends guest code into
// the run's terms: a break stays pending for the next line start.
template <typename Body>
void run_guest(Run& r, Body body) {
    try {
        body();
    } catch (const machine::CpuFault& fault) {
        if (fault.kind != machine::CpuFault::Kind::Stopped) raise_error(guest_fault_error(fault));
        r.set_flag(Run::kFlagBreak);
    } catch (const machine::MachineStop& stop) {
        // Guest code that called DOS's terminate ends the system as QUIT does.
        if (r.machine.dos().exit_code() >= 0) throw QuitRequest{stop.exit_status};
        throw;
    }
}

// DOS's terminate services would end the whole process behind the run-time's
// back; they end the system as QUIT does, through its exit routine.
void quit_if_terminating(Run& r, FarPtr target, const machine::Registers& regs) {
    machine::InterruptTable& interrupts = r.machine.interrupts();
    const bool dos = target == interrupts.vector(0x21);
    if (target == interrupts.vector(0x20) || (dos && regs.ah() == 0x00)) throw QuitRequest{0};
    if (dos && regs.ah() == 0x4C) throw QuitRequest{regs.al()};
}

// INTR(n): the interrupt as the processor executes it; the result is AX afterwards.
void prim_intr(Run& r) {
    const auto number = static_cast<uint8_t>(pop_int(r));
    machine::Registers regs = load_registers(r);
    check_machine_stack(r, regs.sp);
    quit_if_terminating(r, r.machine.interrupts().vector(number), regs);
    run_guest(r, [&] { r.machine.interrupts().raise(number, regs); });
    store_registers(r, regs);
    // A BIOS video call may have moved the cursor or changed the mode.
    if (number == 0x10) io::text_io(r).screen.attach();
    push_int(r, low16(r, kAX));
}

// CALL routine: [routine][register assignments][923]. A far call that
// returns on the routine's RETF.
void prim_call(Run& r) {
    const FarPtr target = pop_far(r);
    machine::InterruptTable& interrupts = r.machine.interrupts();
    machine::Registers regs = load_registers(r);
    check_machine_stack(r, regs.sp);
    quit_if_terminating(r, target, regs);
    run_guest(r, [&] {
        if (!interrupts.call(target, regs)) r.machine.cpu().call_far(target, regs);
    });
    store_registers(r, regs);
    if (target == interrupts.vector(0x10)) io::text_io(r).screen.attach();
}

// ---- C: and P: routine(arguments) ----
//
// The arguments stay on the value stack until the call: a 2-byte one is
// tagged by its marker token, a 4-byte one is left as it is (the EMS
// statements pass their values with the same 4-byte marker). The call packs
// them onto the machine stack: C: with the first argument at the lowest
// address, P: with the last there.
constexpr uint32_t kWordArgumentTag = 0x57AB0002;  // high half of a 2-byte argument's entry

void prim_arg_word(Run& r) {
    const auto v = static_cast<uint16_t>(top_int(r));
    store_wide(r.sp, static_cast<int64_t>(uint64_t{kWordArgumentTag} << 32 | v));
}
void prim_arg_long(Run&) {}

template <bool FirstLowest>
void prim_call_arguments(Run& r) {
    const auto bytes = static_cast<uint16_t>(pop_int(r) & 0xFFFE);
    // The argument entries, deepest (the first argument) first.
    uint8_t* first = r.sp + 8;
    uint32_t packed = 0;
    while (packed < bytes && first - 8 > r.sp_base) {
        first -= 8;
        packed += static_cast<uint32_t>(load_wide(first) >> 32) == kWordArgumentTag ? 2u : 4u;
    }
    if (uint32_t{r.fp} + kCallMargin + packed + 4 > r.machine_sp) raise_error(err::stack_overflow);
    const auto sp = static_cast<uint16_t>(r.machine_sp - packed);
    uint8_t* stack = r.frames + sp;
    // Words in argument order, a 4-byte value low word first; P: lays them out reversed.
    uint32_t word = 0;
    auto put = [&](uint16_t w) {
        const uint32_t at = FirstLowest ? word : packed / 2 - 1 - word;
        store16(stack + 2 * at, w);
        ++word;
    };
    for (uint8_t* e = first; e <= r.sp; e += 8) {
        const auto v = static_cast<uint32_t>(load32(e));
        put(static_cast<uint16_t>(v));
        if (static_cast<uint32_t>(load_wide(e) >> 32) != kWordArgumentTag) put(static_cast<uint16_t>(v >> 16));
    }
    r.sp = first - 8;
    const FarPtr target = pop_far(r);
    // The routine finds its arguments at SS:SP; the stack pointer comes back
    // afterwards whatever it did with them.
    const uint16_t remembered = r.machine_sp;
    r.machine_sp = sp;
    machine::Registers regs;
    regs.es = r.machine.dos().data_segment();
    regs.ds = r.run_stack_segment;
    regs.ss = r.run_stack_segment;
    regs.sp = sp;
    struct Restore {
        Run& r;
        uint16_t sp;
        ~Restore() { r.machine_sp = sp; }
    } restore{r, remembered};
    quit_if_terminating(r, target, regs);
    run_guest(r, [&] {
        if (!r.machine.interrupts().call(target, regs)) r.machine.cpu().call_far(target, regs);
    });
    push_int(r, static_cast<int32_t>(uint32_t{regs.dx} << 16 | regs.ax));
}

// A DOS command tail: the length byte, the text (at most 126 characters), CR.
std::vector<uint8_t> dos_command_tail(const uint8_t* text, size_t length) {
    std::vector<uint8_t> tail(length + 2);
    tail[0] = static_cast<uint8_t>(length);
    if (length) std::memcpy(tail.data() + 1, text, length);
    tail[length + 1] = 0x0D;
    return tail;
}

// EXEC(file, tail): the program runs as DOS's child through 4B00h with the
// environment inherited and the tail as a DOS command tail. The result is
// the child's exit code with its termination type in bits 8 and 9, or
// -256 + the DOS error when it cannot be started.
void prim_exec(Run& r) {
    if (!r.strings) raise_error(err::function_number_wrong);
    const FarPtr tail = pop_far(r);
    const FarPtr file = pop_far(r);
    memory::StringValue t = r.strings->value(tail);
    const std::vector<uint8_t> command_tail = dos_command_tail(t.chars, std::min<uint16_t>(t.length, 126));
    r.strings->release_temporary(tail);
    memory::StringValue v = r.strings->value(file);
    const std::string name(reinterpret_cast<const char*>(v.chars), v.length);
    r.strings->release_temporary(file);
    const uint16_t machine_sp = r.machine_sp;
    machine::DosResult res;
    run_guest(r, [&] { res = r.machine.dos().exec(name, command_tail); });
    r.machine_sp = machine_sp;
    io::text_io(r).screen.update_cursor();
    // The code is taken as 4Dh takes it, once.
    push_int(r, res.ok() ? static_cast<int32_t>(r.machine.dos().take_exit_status()) : -256 + res.error);
}

// MONITOR [n]: the breakpoint interrupt, which nothing answers unless a debugger hooked it.
void prim_monitor(Run& r) {
    pop_int(r);
    machine::Registers regs = load_registers(r);
    r.machine.interrupts().raise(3, regs);
}

// A run on a line budget (fuzzing) neither waits, which would outlast its
// budget, nor runs host commands, which no random program may reach.
bool on_line_budget(const Run& r) { return r.flags & Run::kFlagLineBudget; }

// ==== Waiting ====

// Taking the host's events here may bring a break; the next line start must
// still see it, so the machine keeps asking for attention.
bool break_pending(Run& r) {
    if (r.machine.attention()) r.machine.service();
    const bool pending = (r.flags & Run::kFlagBreak) || (r.hooks.break_requested && *r.hooks.break_requested);
    if (pending) r.machine.request_attention();
    return pending;
}

void idle(Run& r) {
    machine::Registers regs;
    r.machine.interrupts().raise(0x28, regs);
    regs = {};
    regs.ax = 0x1680;
    r.machine.interrupts().raise(0x2F, regs);
}

// Lets some host time pass, taking host events meanwhile.
void pass_time(Run& r, int ms) {
    if (r.machine.host())
        r.machine.wait_for_event(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (r.machine.attention()) r.machine.service();
}

// Waits until the BIOS tick count has moved `ticks` times; a break ends the
// wait at once. A machine without its tick source (a batch run) lets the
// ticks pass here, one tick's time each.
void wait_ticks(Run& r, int32_t ticks) {
    constexpr int kPollMs = 20, kTickMs = 55;
    if (on_line_budget(r)) return;
    auto& memory = r.machine.memory();
    uint32_t last = memory.read32(machine::bda::kTickCount);
    int32_t left = ticks;
    while (left > 0) {
        if (break_pending(r)) return;
        idle(r);
        if (r.machine.ticking()) {
            pass_time(r, kPollMs);
        } else {
            pass_time(r, kTickMs);
            r.machine.advance_ticks(1);
        }
        // Each change is one tick, also where the count jumps (midnight, a clock set).
        const uint32_t now = memory.read32(machine::bda::kTickCount);
        if (now != last) --left;
        last = now;
    }
}

// A break that ended a wait (PAUSE, DELAY, SHELL) stops the program on the
// waiting line, not on the next one, unless an ON BREAK handler or BREAK OFF
// leaves it to the next line start.
void stop_on_waiting_line(Run& r) {
    if (r.hooks.break_requested && *r.hooks.break_requested) {
        *r.hooks.break_requested = false;
        r.set_flag(Run::kFlagBreak);
    }
    if (!(r.flags & Run::kFlagBreak)) return;
    const FarPtr handler = r.events[Run::kBreakEvent];
    if (handler.segment != 0 || handler.offset == 1) return;
    r.clear_flag(Run::kFlagBreak);
    if (!r.hooks.ask_stop || r.hooks.ask_stop()) raise_error(err::stopped);
}

// A count of ticks is a signed 16-bit number; below 0 waits as 0 does.
int32_t tick_count(int32_t n) { return std::max<int16_t>(static_cast<int16_t>(n), 0); }

// PAUSE n and DELAY x (already turned into ticks): n + 1 tick changes.
void prim_pause(Run& r) {
    wait_ticks(r, tick_count(pop_int(r)) + 1);
    stop_on_waiting_line(r);
}

// SOUND f, t: a square wave on timer channel 2 through the speaker gate.
void prim_sound(Run& r) {
    const int32_t ticks = tick_count(pop_int(r));
    const int32_t frequency = pop_int(r);
    if (frequency < 20) return;
    constexpr uint32_t kTimerHz = 1193180;
    const uint32_t divisor = std::max<uint32_t>(kTimerHz / static_cast<uint32_t>(frequency), 1);
    machine::PortBus& ports = r.machine.ports();
    ports.out(0x43, 0xB6);
    ports.out(0x42, static_cast<uint8_t>(divisor));
    ports.out(0x42, static_cast<uint8_t>(divisor >> 8));
    const uint8_t gate = ports.in(0x61);
    ports.out(0x61, static_cast<uint8_t>(gate | 0x03));
    wait_ticks(r, ticks + 1);
    ports.out(0x61, static_cast<uint8_t>(ports.in(0x61) & ~0x03));
}

// ==== SHELL ====

// When COMSPEC names a DOS program on a DOS drive, SHELL runs it as a child
// with "/C command"; its exit code is the result.
bool shell_through_comspec(Run& r, const std::string& text) {
    machine::Dos& dos = r.machine.dos();
    const std::string comspec = dos.environment_value("COMSPEC");
    auto ends_with = [&](const char* suffix) {
        const size_t n = std::char_traits<char>::length(suffix);
        if (comspec.size() < n) return false;
        for (size_t k = 0; k < n; ++k)
            if (std::toupper(static_cast<unsigned char>(comspec[comspec.size() - n + k])) != suffix[k]) return false;
        return true;
    };
    if (!(ends_with(".COM") || ends_with(".EXE")) || !dos.get_attributes(comspec).ok()) return false;
    std::string arguments = " /C " + text;
    arguments.resize(std::min<size_t>(arguments.size(), 126));
    const std::vector<uint8_t> tail =
        dos_command_tail(reinterpret_cast<const uint8_t*>(arguments.data()), arguments.size());
    machine::DosResult res;
    run_guest(r, [&] { res = dos.exec(comspec, tail); });
    push_int(r, res.ok() ? dos.take_exit_status() & 0xFF : -256 + res.error);
    return true;
}

// SHELL s / SYSTEM(s): the command runs through the host's shell in the host
// directory of the current DOS directory; what it writes goes to the screen.
void prim_shell(Run& r) {
    if (!r.strings) raise_error(err::function_number_wrong);
    const FarPtr text = pop_far(r);
    memory::StringValue v = r.strings->value(text);
    machine::HostCommand command;
    command.command.assign(reinterpret_cast<const char*>(v.chars), v.length);
    r.strings->release_temporary(text);
    if (!r.machine.dos().host_path(".", command.directory).ok()) command.directory.clear();
    if (on_line_budget(r)) return push_int(r, -1);
    if (shell_through_comspec(r, command.command)) return;

    io::TextIo& io = io::text_io(r);
    const int16_t output = io.output, channel = io.channel;
    io.output = io::code::kScreen;
    io.channel = io::kScreenChannel;
    command.output = [&r](const uint8_t* bytes, size_t count) {
        static constexpr uint8_t kReturn = 13;
        size_t from = 0;
        for (size_t k = 0; k < count; ++k) {
            if (bytes[k] != '\n') continue;
            io::write_chars(r, bytes + from, k - from);
            io::write_chars(r, &kReturn, 1);
            from = k;  // the line feed goes with the next piece
        }
        io::write_chars(r, bytes + from, count - from);
        // A long command shows its output as it comes.
        io::text_io(r).screen.update_cursor();
        if (machine::HostPort* host = r.machine.host()) host->present(r.machine.video());
    };
    command.stop = [&r] { return break_pending(r); };
    const int status = machine::run_host_command(command);
    io.screen.update_cursor();
    io.output = output;
    io.channel = channel;
    stop_on_waiting_line(r);
    push_int(r, status);
}

}  // namespace

void register_system_primitives(PrimitiveTable& t) {
    // clang-format off
    // token                         primitive                                slot  shift  mask
    t.set(tok::reg_eax,      prim_read_register <kAX,  0, 0xFFFFFFFFu>);
    t.set(tok::reg_ax,       prim_read_register <kAX,  0, 0xFFFFu>);
    t.set(tok::reg_al,       prim_read_register <kAX,  0, 0xFFu>);
    t.set(tok::reg_ah,       prim_read_register <kAX,  8, 0xFFu>);
    t.set(tok::reg_ebx,      prim_read_register <kBX,  0, 0xFFFFFFFFu>);
    t.set(tok::reg_bx,       prim_read_register <kBX,  0, 0xFFFFu>);
    t.set(tok::reg_bl,       prim_read_register <kBX,  0, 0xFFu>);
    t.set(tok::reg_bh,       prim_read_register <kBX,  8, 0xFFu>);
    t.set(tok::reg_ecx,      prim_read_register <kCX,  0, 0xFFFFFFFFu>);
    t.set(tok::reg_cx,       prim_read_register <kCX,  0, 0xFFFFu>);
    t.set(tok::reg_cl,       prim_read_register <kCX,  0, 0xFFu>);
    t.set(tok::reg_ch,       prim_read_register <kCX,  8, 0xFFu>);
    t.set(tok::reg_edx,      prim_read_register <kDX,  0, 0xFFFFFFFFu>);
    t.set(tok::reg_dx,       prim_read_register <kDX,  0, 0xFFFFu>);
    t.set(tok::reg_dl,       prim_read_register <kDX,  0, 0xFFu>);
    t.set(tok::reg_dh,       prim_read_register <kDX,  8, 0xFFu>);
    t.set(tok::reg_esi,      prim_read_register <kSI,  0, 0xFFFFFFFFu>);
    t.set(tok::reg_si,       prim_read_register <kSI,  0, 0xFFFFu>);
    t.set(tok::reg_edi,      prim_read_register <kDI,  0, 0xFFFFFFFFu>);
    t.set(tok::reg_di,       prim_read_register <kDI,  0, 0xFFFFu>);
    t.set(tok::reg_ebp,      prim_read_register <kBP,  0, 0xFFFFFFFFu>);
    t.set(tok::reg_bp,       prim_read_register <kBP,  0, 0xFFFFu>);
    t.set(tok::reg_esp,      prim_read_register <kSP,  0, 0xFFFFFFFFu>);
    t.set(tok::reg_sp,       prim_read_register <kSP,  0, 0xFFFFu>);
    t.set(tok::reg_eip,      prim_read_register <kIP,  0, 0xFFFFFFFFu>);
    t.set(tok::reg_ip,       prim_read_register <kIP,  0, 0xFFFFu>);
    t.set(tok::reg_efl,      prim_read_register <kFL,  0, 0xFFFFFFFFu>);
    t.set(tok::reg_fl,       prim_read_register <kFL,  0, 0xFFFFu>);
    t.set(tok::reg_cs,       prim_read_register <kCS,  0, 0xFFFFu>);
    t.set(tok::reg_ds,       prim_read_register <kDS,  0, 0xFFFFu>);
    t.set(tok::reg_es,       prim_read_register <kES,  0, 0xFFFFu>);
    t.set(tok::reg_ss,       prim_read_register <kSS,  0, 0xFFFFu>);
    t.set(tok::reg_fs,       prim_read_register <kFS,  0, 0xFFFFu>);
    t.set(tok::reg_gs,       prim_read_register <kGS,  0, 0xFFFFu>);

    t.set(tok::set_reg_eax,  prim_write_register<kAX,  0, 0xFFFFFFFFu>);
    t.set(tok::set_reg_ax,   prim_write_register<kAX,  0, 0xFFFFu>);
    t.set(tok::set_reg_al,   prim_write_register<kAX,  0, 0xFFu>);
    t.set(tok::set_reg_ah,   prim_write_register<kAX,  8, 0xFFu>);
    t.set(tok::set_reg_ebx,  prim_write_register<kBX,  0, 0xFFFFFFFFu>);
    t.set(tok::set_reg_bx,   prim_write_register<kBX,  0, 0xFFFFu>);
    t.set(tok::set_reg_bl,   prim_write_register<kBX,  0, 0xFFu>);
    t.set(tok::set_reg_bh,   prim_write_register<kBX,  8, 0xFFu>);
    t.set(tok::set_reg_ecx,  prim_write_register<kCX,  0, 0xFFFFFFFFu>);
    t.set(tok::set_reg_cx,   prim_write_register<kCX,  0, 0xFFFFu>);
    t.set(tok::set_reg_cl,   prim_write_register<kCX,  0, 0xFFu>);
    t.set(tok::set_reg_ch,   prim_write_register<kCX,  8, 0xFFu>);
    t.set(tok::set_reg_edx,  prim_write_register<kDX,  0, 0xFFFFFFFFu>);
    t.set(tok::set_reg_dx,   prim_write_register<kDX,  0, 0xFFFFu>);
    t.set(tok::set_reg_dl,   prim_write_register<kDX,  0, 0xFFu>);
    t.set(tok::set_reg_dh,   prim_write_register<kDX,  8, 0xFFu>);
    t.set(tok::set_reg_esi,  prim_write_register<kSI,  0, 0xFFFFFFFFu>);
    t.set(tok::set_reg_si,   prim_write_register<kSI,  0, 0xFFFFu>);
    t.set(tok::set_reg_edi,  prim_write_register<kDI,  0, 0xFFFFFFFFu>);
    t.set(tok::set_reg_di,   prim_write_register<kDI,  0, 0xFFFFu>);
    t.set(tok::set_reg_ebp,  prim_write_register<kBP,  0, 0xFFFFFFFFu>);
    t.set(tok::set_reg_bp,   prim_write_register<kBP,  0, 0xFFFFu>);
    t.set(tok::set_reg_efl,  prim_write_register<kFL,  0, 0xFFFFFFFFu>);
    t.set(tok::set_reg_fl,   prim_write_register<kFL,  0, 0xFFFFu>);
    t.set(tok::set_reg_ds,   prim_write_register<kDS,  0, 0xFFFFu>);
    t.set(tok::set_reg_es,   prim_write_register<kES,  0, 0xFFFFu>);
    t.set(tok::set_reg_fs,   prim_write_register<kFS,  0, 0xFFFFu>);
    t.set(tok::set_reg_gs,   prim_write_register<kGS,  0, 0xFFFFu>);
    // clang-format on

    t.set(tok::intr, prim_intr);
    t.set(tok::arg_word, prim_arg_word);
    t.set(tok::arg_long, prim_arg_long);
    t.set(tok::call_c, prim_call_arguments<true>);
    t.set(tok::call_p, prim_call_arguments<false>);
    t.set(tok::exec, prim_exec);
    t.set(tok::call, prim_call);
    t.set(tok::monitor, prim_monitor);
    t.set(tok::pause, prim_pause);
    t.set(tok::sound, prim_sound);
    t.set(tok::shell, prim_shell);
}

}  // namespace lyn::runtime
