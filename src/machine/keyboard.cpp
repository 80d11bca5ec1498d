// The keyboard: host events into the BIOS buffer, and interrupt 16h.
#include "machine/keyboard.h"

#include "machine/bios_data_area.h"
#include "machine/machine.h"
#include "machine/machine_stop.h"

namespace lyn::machine {

namespace {

constexpr uint16_t kDefaultStart = 0x001E;
constexpr uint16_t kDefaultEnd = 0x003E;
constexpr uint8_t kInsertActive = 0x80;

// Bits of 0040:0017 the host reports (held keys and lock states); Insert
// (bit 7) is the BIOS's own, toggled by the Ins key.
constexpr uint8_t kHostShiftBits = 0x7F;

bool is_insert_key(uint16_t key) {
    uint8_t ascii = static_cast<uint8_t>(key);
    return (key >> 8) == 0x52 && (ascii == 0 || ascii == 0xE0);
}

}  // namespace

Keyboard::Keyboard(Machine& machine) : m_machine(machine) {}

void Keyboard::attach() {
    auto& mem = m_machine.memory();
    mem.write16(bda::kKbdStart, kDefaultStart);
    mem.write16(bda::kKbdEnd, kDefaultEnd);
    mem.write16(bda::kKbdHead, kDefaultStart);
    mem.write16(bda::kKbdTail, kDefaultStart);
    mem.write8(bda::kShiftFlags, 0);
    mem.write8(bda::kShiftFlags2, 0);
    if (m_machine.config().cpu != CpuClass::i8088) mem.write8(bda::kKbdStatus3, 0x10);
    m_machine.set_event_sink([this](const HostEvent& event) { on_event(event); });
    auto& ints = m_machine.interrupts();
    ints.set_vector(0x09, ints.install_native([this](Registers&) { int09(); }));
}

Keyboard::Pointers Keyboard::pointers() {
    auto& mem = m_machine.memory();
    Pointers p{mem.read16(bda::kKbdStart), mem.read16(bda::kKbdEnd), mem.read16(bda::kKbdHead),
               mem.read16(bda::kKbdTail)};
    // A program may move the buffer; pointers that make no sense get the default.
    bool sane = p.start < p.end && p.end - p.start >= 4 && !(p.start & 1) && !(p.end & 1) && p.head >= p.start &&
                p.head < p.end && p.tail >= p.start && p.tail < p.end && !((p.head - p.start) & 1) &&
                !((p.tail - p.start) & 1);
    if (!sane) {
        p = {kDefaultStart, kDefaultEnd, kDefaultStart, kDefaultStart};
        mem.write16(bda::kKbdStart, p.start);
        mem.write16(bda::kKbdEnd, p.end);
        mem.write16(bda::kKbdHead, p.head);
        mem.write16(bda::kKbdTail, p.tail);
    }
    return p;
}

bool Keyboard::push(uint16_t key) {
    auto p = pointers();
    uint16_t next = static_cast<uint16_t>(p.tail + 2 == p.end ? p.start : p.tail + 2);
    if (next == p.head) return false;
    auto& mem = m_machine.memory();
    mem.write16(uint32_t{bda::kSegment} * 16 + p.tail, key);
    mem.write16(bda::kKbdTail, next);
    return true;
}

bool Keyboard::full() {
    auto p = pointers();
    uint16_t next = static_cast<uint16_t>(p.tail + 2 == p.end ? p.start : p.tail + 2);
    return next == p.head;
}

bool Keyboard::peek(uint16_t& key) {
    auto p = pointers();
    if (p.head == p.tail) return false;
    key = m_machine.memory().read16(uint32_t{bda::kSegment} * 16 + p.head);
    return true;
}

bool Keyboard::pop(uint16_t& key) {
    if (!peek(key)) return false;
    auto p = pointers();
    uint16_t next = static_cast<uint16_t>(p.head + 2 == p.end ? p.start : p.head + 2);
    m_machine.memory().write16(bda::kKbdHead, next);
    return true;
}

void Keyboard::flush() {
    auto p = pointers();
    m_machine.memory().write16(bda::kKbdHead, p.tail);
}

uint8_t Keyboard::shift_flags() { return m_machine.memory().read8(bda::kShiftFlags); }

void Keyboard::on_event(const HostEvent& event) {
    if (event.kind != HostEvent::Kind::Key && event.kind != HostEvent::Kind::KeyUp) return;
    auto& mem = m_machine.memory();
    uint8_t flags =
        static_cast<uint8_t>((mem.read8(bda::kShiftFlags) & ~kHostShiftBits) | (event.shift_flags & kHostShiftBits));
    if (event.kind == HostEvent::Kind::Key && is_insert_key(event.bios_key)) flags ^= kInsertActive;
    mem.write8(bda::kShiftFlags, flags);
    // 0040:0018 holds the left Ctrl and Alt keys in bits 0 and 1.
    uint8_t held = static_cast<uint8_t>(((flags & 0x04) ? 0x01 : 0) | ((flags & 0x08) ? 0x02 : 0));
    mem.write8(bda::kShiftFlags2, static_cast<uint8_t>((mem.read8(bda::kShiftFlags2) & ~0x03) | held));
    if (event.kind != HostEvent::Kind::Key) return;
    if (event.ctrl_break) {
        flush();
        push(0x0000);
        mem.write8(bda::kBreakFlag, 0x80);
        Registers regs;
        m_machine.interrupts().raise(0x1B, regs);
        return;
    }
    if (event.bios_key == 0) return;
    // The key goes through INT 9, which a program may hook and read port 60h in;
    // the BIOS's own handler puts it in the buffer.
    m_pending = event.bios_key;
    m_machine.pc_ports().set_scan_code(static_cast<uint8_t>(event.bios_key >> 8));
    Registers regs;
    m_machine.interrupts().raise(0x09, regs);
    m_pending = 0;  // a handler that did not chain to the BIOS kept the key
}

void Keyboard::int09() {
    if (m_pending) push(m_pending);
    m_pending = 0;
}

bool Keyboard::plain_form(uint16_t& key) {
    uint8_t scan = static_cast<uint8_t>(key >> 8);
    uint8_t ascii = static_cast<uint8_t>(key);
    if (scan == 0xE0) {
        // Keypad Enter and slash carry E0h as their scan code under the enhanced functions.
        scan = ascii == 0x2F ? 0x35 : 0x1C;
    } else if (ascii == 0xE0 && scan != 0) {
        ascii = 0;
    } else if (ascii == 0xF0 && scan != 0) {
        return false;
    } else if (ascii == 0 && scan > 0x84) {
        return false;  // F11, F12 and the other keys the 84-key keyboard lacks
    }
    key = static_cast<uint16_t>((scan << 8) | ascii);
    return true;
}

bool Keyboard::check_key(bool enhanced, uint16_t& key) {
    for (;;) {
        if (!peek(key)) return false;
        if (enhanced || plain_form(key)) return true;
        pop(key);  // a plain read never sees it
    }
}

uint16_t Keyboard::read_key(bool enhanced) {
    uint16_t key = 0;
    for (;;) {
        if (check_key(enhanced, key)) {
            uint16_t raw;
            pop(raw);
            return key;
        }
        // Without a host no key can ever come: the session is over.
        if (!m_machine.host()) throw MachineStop{0};
        m_machine.wait_for_event(-1);
    }
}

void Keyboard::int16(Registers& regs) {
    uint16_t key = 0;
    switch (regs.ah()) {
        case 0x00: regs.ax = read_key(false); break;
        case 0x10: regs.ax = read_key(true); break;
        case 0x01:
        case 0x11: {
            bool enhanced = regs.ah() == 0x11;
            if (!check_key(enhanced, key)) {
                // Take what the host has queued before saying no key is waiting.
                m_machine.service();
            }
            bool waiting = check_key(enhanced, key);
            // No key now and none ever again: a program polling for one is done.
            if (!waiting && m_machine.input_ended()) m_machine.stop_for_input_end();
            regs.set_zero(!waiting);
            if (waiting) regs.ax = key;
            break;
        }
        case 0x02: regs.set_al(shift_flags()); break;
        case 0x12: {
            auto& mem = m_machine.memory();
            regs.set_al(shift_flags());
            regs.set_ah(static_cast<uint8_t>((mem.read8(bda::kShiftFlags2) & 0x73) |
                                             (mem.read8(bda::kShiftFlags2) & 0x04 ? 0x80 : 0)));
            break;
        }
        case 0x05: regs.set_al(push(regs.cx) ? 0 : 1); break;
        case 0x0A: regs.bx = 0x41AB; break;  // an enhanced keyboard's ID
        default: break;
    }
}

}  // namespace lyn::machine
