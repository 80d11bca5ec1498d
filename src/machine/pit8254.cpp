// The 8254 timer: counting from the host clock, latches, read-back, and the
// speaker on channel 2 behind the gate bits of port 61h.
#include "machine/pit8254.h"

#include "machine/machine.h"

namespace lyn::machine {

Pit8254::Pit8254(Machine& machine) : m_machine(machine), m_now([] { return Clock::now(); }) {}

void Pit8254::attach() {
    auto now = m_now();
    // All channels start from one reading of the clock, so they begin in step.
    for (auto& ch : m_channels) ch.start = now;
    // Until write_port61 opens this gate, channel 2 stands at its reload value.
    m_channels[2].gate = false;
    auto& ports = m_machine.ports();
    ports.attach(
        0x40, 0x43, [this](uint16_t p) { return read(p); }, [this](uint16_t p, uint8_t v) { write(p, v); });
    ports.attach(
        0x61, 0x61, [this](uint16_t) { return read_port61(); }, [this](uint16_t, uint8_t v) { write_port61(v); });
}

void Pit8254::set_time_source(TimeSource now) {
    m_now = std::move(now);
    // Start times taken from the old source mean nothing against the new one, so every channel
    // begins its count again.
    auto t = m_now();
    for (auto& ch : m_channels) ch.start = t;
}

void Pit8254::align_channel0(Clock::time_point period_start) {
    auto& ch = m_channels[0];
    // Only the full-length square wave is moved; a program that gave channel 0 another rate keeps
    // its own phase.
    if (ch.mode == 3 && ch.reload == 65536) ch.start = period_start;
}

// Nothing counts down in the background: the count and output are worked out from the time since
// start whenever they are asked for. A reload of 65,536 reads as 0 in 16 bits.
Pit8254::State Pit8254::state_of(const Channel& ch) const {
    const uint32_t r = ch.reload;
    if (!ch.gate) return {static_cast<uint16_t>(r), true};
    double seconds = std::chrono::duration<double>(m_now() - ch.start).count();
    // A start later than now counts as no time passed, since a negative value cannot be converted
    // to unsigned.
    uint64_t n = seconds > 0 ? static_cast<uint64_t>(seconds * kInputHz) : 0;
    switch (ch.mode) {
        case 2: {
            // A reload of 4 gives 4, 3, 2, 1 and then 4 again, with the output low only at 1.
            auto count = static_cast<uint32_t>(r - n % r);
            return {static_cast<uint16_t>(count), count != 1};
        }
        case 3: {
            // Square wave: the counter steps by two through each half period.
            uint64_t half = (r + 1) / 2;
            // A reload of 10 gives 10, 8, 6, 4, 2 with the output high, then the same five with it
            // low.
            uint64_t phase = n % r;
            if (phase < half) return {static_cast<uint16_t>(r - 2 * phase), true};
            return {static_cast<uint16_t>(r - 2 * (phase - half)), false};
        }
        default: {
            // The count runs on past zero: a reload of 3 reads FFFFh after 4 periods. Modes 0 and
            // 1 go high at the end and stay so; modes 4 and 5 are low for just the one period
            // where n equals the reload.
            bool done = n >= r;
            return {static_cast<uint16_t>((r - n) & 0xFFFF), ch.mode == 0 || ch.mode == 1 ? done : !done || n > r};
        }
    }
}

void Pit8254::latch_count(Channel& ch) {
    // A second latch before the first is read keeps the first value.
    if (ch.count_latched) return;
    ch.latched_count = state_of(ch).count;
    ch.count_latched = true;
    ch.read_high_next = false;
}

void Pit8254::latch_status(Channel& ch) {
    if (ch.status_latched) return;
    auto out = state_of(ch).out;
    ch.latched_status = static_cast<uint8_t>((out ? 0x80 : 0) | (ch.access << 4) | (ch.mode << 1) | (ch.bcd ? 1 : 0));
    ch.status_latched = true;
}

uint8_t Pit8254::read(uint16_t port) {
    if (port == 0x43) return 0xFF;
    auto& ch = m_channels[port - 0x40u];
    // A latched status is read ahead of a latched count, which stays for the reads after it.
    if (ch.status_latched) {
        ch.status_latched = false;
        return ch.latched_status;
    }
    // Without a latch, the two bytes come from two different moments.
    uint16_t value = ch.count_latched ? ch.latched_count : state_of(ch).count;
    bool high = ch.access == 2 || (ch.access == 3 && ch.read_high_next);
    if (ch.access == 3) ch.read_high_next = !ch.read_high_next;
    // Tested after the flip above: in two-byte access the latch is released only once the high
    // byte has gone out.
    if (ch.access != 3 || !ch.read_high_next) ch.count_latched = false;
    return static_cast<uint8_t>(high ? value >> 8 : value);
}

void Pit8254::write(uint16_t port, uint8_t value) {
    if (port == 0x43) return write_control(value);
    int index = port - 0x40;
    auto& ch = m_channels[static_cast<size_t>(index)];
    switch (ch.access) {
        case 1: load_count(index, value); break;
        case 2: load_count(index, static_cast<uint16_t>(value << 8)); break;
        default:
            // The low byte waits here, and the old count runs on until the high byte arrives.
            if (!ch.write_high_next) {
                ch.written_low = value;
                ch.write_high_next = true;
            } else {
                ch.write_high_next = false;
                load_count(index, static_cast<uint16_t>(ch.written_low | (value << 8)));
            }
    }
}

void Pit8254::write_control(uint8_t value) {
    unsigned select = value >> 6;
    if (select == 3) {
        // Read-back: bit 5 clear latches counts, bit 4 clear latches status.
        for (unsigned i = 0; i < 3; ++i) {
            // Bits 1 to 3 pick channels 0 to 2: C2h latches both count and status of channel 0.
            if (!(value & (2u << i))) continue;
            if (!(value & 0x20)) latch_count(m_channels[i]);
            if (!(value & 0x10)) latch_status(m_channels[i]);
        }
        return;
    }
    auto& ch = m_channels[select];
    uint8_t access = (value >> 4) & 3;
    if (access == 0) return latch_count(ch);
    ch.access = access;
    ch.mode = (value >> 1) & 7;
    // Modes 6 and 7 are other names for 2 and 3.
    if (ch.mode > 5) ch.mode -= 4;
    ch.bcd = value & 1;
    ch.count_latched = false;
    ch.status_latched = false;
    ch.read_high_next = false;
    ch.write_high_next = false;
}

void Pit8254::load_count(int index, uint16_t value) {
    auto& ch = m_channels[static_cast<size_t>(index)];
    // Zero stands for the longest count, about 18.2 periods a second, and keeps the divisions by
    // reload away from zero.
    ch.reload = value == 0 ? 65536 : value;
    ch.start = m_now();
    if (index == 2) update_speaker();
}

uint8_t Pit8254::read_port61() {
    // Flips on every read, so a program waiting for this bit to change gets on.
    m_refresh_toggle = !m_refresh_toggle;
    bool out2 = state_of(m_channels[2]).out;
    return static_cast<uint8_t>((m_port61 & 0x0F) | (m_refresh_toggle ? 0x10 : 0) | (out2 ? 0x20 : 0));
}

void Pit8254::write_port61(uint8_t value) {
    auto& ch2 = m_channels[2];
    bool gate = value & 1;
    // Compared before the new gate is stored, or the rise would go unseen.
    if (gate && !ch2.gate) ch2.start = m_now();  // a rising gate restarts the count
    ch2.gate = gate;
    m_port61 = value;
    update_speaker();
}

void Pit8254::update_speaker() {
    const auto& ch2 = m_channels[2];
    // Sound needs both the gate and the speaker bit, and a mode that repeats.
    bool sounding = (m_port61 & 3) == 3 && (ch2.mode == 2 || ch2.mode == 3);
    double hz = sounding ? kInputHz / ch2.reload : 0.0;
    if (hz == m_speaker_hz) return;
    m_speaker_hz = hz;
    if (auto* host = m_machine.host()) host->speaker(hz);
}

void Pit8254::beep(double frequency_hz, int ticks) {
    // Selects channel 2, low byte then high, square wave. For 1000 Hz the divisor is 1193, written
    // as A9h and 04h. Frequencies below about 18.3 Hz do not fit its 16 bits.
    write_control(0xB6);
    auto divisor = static_cast<uint16_t>(kInputHz / frequency_hz);
    write(0x42, static_cast<uint8_t>(divisor));
    write(0x42, static_cast<uint8_t>(divisor >> 8));
    write_port61(static_cast<uint8_t>(m_port61 | 3));
    m_beep_ticks_left = ticks;
}

void Pit8254::on_tick() {
    // With no beep running the port is left alone, so a program's own sound is not cut off.
    if (m_beep_ticks_left <= 0) return;
    if (--m_beep_ticks_left == 0) write_port61(static_cast<uint8_t>(m_port61 & ~3));
}

}  // namespace lyn::machine
