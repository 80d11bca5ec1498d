// The BIOS: power-on state of the data area and ROM, the timer tick and the
// time-of-day services (1Ah).
#include "machine/bios.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "machine/bios_data_area.h"
#include "machine/machine.h"
#include "machine/rom_fonts.h"

namespace lyn::machine {

namespace {

constexpr double kPitTicksPerSecond = Pit8254::kInputHz / 65536.0;
// Ticks of one day spread over its seconds, about 18.2065 a second. This rate turns clock time
// into a count, while the PIT rate above measures the time passed since an anchor.
constexpr double kClockTicksPerSecond = bda::kTicksPerDayCount / 86400.0;
// The tick count follows the steady clock between ticks; when the machine
// clock says otherwise by more than this (it was set), the count follows it.
constexpr double kTickResyncThreshold = 2.0;

// Keeps the last two decimal digits: 59 becomes 59h. Years are therefore split into century and
// rest before the call.
uint8_t to_bcd(int v) { return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }
// Digits are not checked, so 1Fh gives 25. The time and date setters bring hours, minutes,
// seconds, month and day into range after the call.
int from_bcd(uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); }

}  // namespace

Bios::Bios(Machine& machine) : m_machine(machine), m_pit(machine), m_keyboard(machine) {}

// The order matters: ROM and data area are filled before the mode set, which writes its own video
// fields and, on EGA and VGA, points vector 43h at the font of the mode.
void Bios::attach() {
    auto& ints = m_machine.interrupts();
    ints.set_vector(0x08, ints.install_native([this](Registers&) { timer_tick(); }));
    ints.set_vector(0x10, ints.install_native([this](Registers& r) { int10(r); }));
    ints.set_vector(0x16, ints.install_native([this](Registers& r) { int16(r); }));
    ints.set_vector(0x1A, ints.install_native([this](Registers& r) { int1a(r); }));
    fill_rom();
    fill_data_area();
    attach_services();
    // A driven clock also becomes the time source of the PIT. This comes before anchor_ticks,
    // which reads m_pit.now(), so that the anchor and later readings share one time base.
    if (m_machine.clock().driven()) m_pit.set_time_source([&clock = m_machine.clock()] { return clock.tick_time(); });
    m_pit.attach();
    m_keyboard.attach();
    anchor_ticks();
    sync_tick_count();
    set_video_mode(power_on_mode(m_machine.video().mono_display()));
}

void Bios::fill_rom() {
    auto& mem = m_machine.memory();
    // Fonts are copied through raw, past the protection check of write8. The table, date and model
    // byte go through write8 and land only while the ROM is not protected.
    auto put = [&mem](FarPtr at, const void* data, size_t bytes) { std::memcpy(mem.raw(at), data, bytes); };
    put(rom::kFont8x8, kRomFont8x8, sizeof kRomFont8x8);
    put(rom::kFont8x14, kRomFont8x14, sizeof kRomFont8x14);
    put(rom::kFont8x16, kRomFont8x16, sizeof kRomFont8x16);
    // Half the font is 1024 bytes, FA6E to FE6D, which ends below the date at FFF5.
    put(rom::kFont8x8Lower, kRomFont8x8, 128 * 8);
    mem.write16(rom::kAlternateFonts.linear(), 0);  // no 9-dot replacements
    m_machine.interrupts().set_vector(0x1F, rom::kFont8x8Upper);
    m_machine.interrupts().set_vector(0x43, rom::kFont8x8);

    const auto& date = m_machine.config().bios_date;
    for (uint16_t i = 0; i < 8; ++i) mem.write8(rom::kDate + i, i < date.size() ? static_cast<uint8_t>(date[i]) : ' ');
    mem.write8(rom::kModel, m_machine.config().cpu == CpuClass::i8088 ? 0xFE : 0xFC);
}

void Bios::fill_data_area() {
    auto& mem = m_machine.memory();
    const auto& config = m_machine.config();
    uint16_t serial = 0;
    for (const auto& file : config.com_files) serial = static_cast<uint16_t>(serial + !file.empty());
    bool mono = m_machine.video().mono_display();
    // Bits 14-15 count three printers, bits 9-11 the serial ports, bits 4-5 give the initial video
    // mode. Two serial files on a colour display give C000h + 400h + 20h = C420h.
    uint16_t equipment =
        static_cast<uint16_t>((3u << 14) | (static_cast<unsigned>(serial) << 9) | ((mono ? 3u : 2u) << 4));
    mem.write16(bda::kEquipment, equipment);
    // Base ports of the serial lines that have files, then of the printers.
    static constexpr uint16_t kComBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    static constexpr uint16_t kLptBase[3] = {0x378, 0x278, 0x3BC};
    uint16_t com = 0;
    // Serial ports are packed: if the third file alone is set, 3E8h lands in the first slot.
    // Printers below keep their slots, with 0 for a missing one.
    for (int n = 0; n < 4; ++n)
        if (!config.com_files[n].empty()) mem.write16(0x400u + 2u * com++, kComBase[n]);
    for (int n = 0; n < 3; ++n)
        mem.write16(0x408u + 2u * static_cast<uint32_t>(n), config.lpt_files[n].empty() ? 0 : kLptBase[n]);
    mem.write16(bda::kMemoryKb, config.conventional_kb);
    mem.write8(bda::kMidnight, 0);
    mem.write8(bda::kBreakFlag, 0);
    const auto& adapter = m_machine.video().adapter();
    if (adapter.ega_class) {
        mem.write8(bda::kEgaSwitches, mono ? 0x0B : 0x09);
        mem.write8(bda::kVgaFlags, adapter.vga ? 0x11 : 0x00);
        mem.write8(bda::kDisplayCombo, adapter.vga ? 0x0B : 0x00);
    }
}

// ---- timer tick and tick count ----

void Bios::anchor_ticks() {
    double t = m_machine.clock().seconds_since_midnight() * kClockTicksPerSecond;
    // The upper bound keeps the whole part at 1573039 or less, a valid count for the day.
    t = std::clamp(t, 0.0, bda::kTicksPerDayCount - 0.001);
    m_tick_anchor_time = m_pit.now();
    m_tick_anchor = t;
    // The part of the current tick that has already passed. At 100.25 ticks it is a quarter tick,
    // about 13.7 ms, so channel 0 is aligned to the moment tick 100 began.
    auto into_tick = std::chrono::nanoseconds(static_cast<int64_t>((t - std::floor(t)) / kPitTicksPerSecond * 1e9));
    m_pit.align_channel0(m_tick_anchor_time - into_tick);
}

uint32_t Bios::sync_tick_count() {
    double elapsed = std::chrono::duration<double>(m_pit.now() - m_tick_anchor_time).count();
    double t = m_tick_anchor + elapsed * kPitTicksPerSecond;
    double from_clock = m_machine.clock().seconds_since_midnight() * kClockTicksPerSecond;
    // Past the day's end, or more than two ticks (about 0.11 s) away from the clock, the count
    // starts again from clock time.
    if (t >= bda::kTicksPerDayCount || std::fabs(t - from_clock) > kTickResyncThreshold) {
        anchor_ticks();
        t = m_tick_anchor;
    }
    auto& mem = m_machine.memory();
    auto now = static_cast<uint32_t>(t);
    uint32_t old = mem.read32(bda::kTickCount);
    // A fall of more than half a day means midnight has passed: 1573039 to 2 sets the flag, while
    // 1000 to 900 is a clock set back a little.
    if (now < old && old - now > bda::kTicksPerDayCount / 2) mem.write8(bda::kMidnight, 1);
    mem.write32(bda::kTickCount, now);
    return now;
}

void Bios::timer_tick() {
    // The count is brought up to date first, so that a handler of 1Ch reads the new value.
    sync_tick_count();
    m_pit.on_tick();
    Registers r;
    m_machine.interrupts().raise(0x1C, r);
}

// ---- interrupt 1Ah: time of day ----

void Bios::int1a(Registers& regs) {
    auto& mem = m_machine.memory();
    auto& clock = m_machine.clock();
    switch (regs.ah()) {
        case 0x00: {
            uint32_t ticks = sync_tick_count();
            regs.cx = static_cast<uint16_t>(ticks >> 16);
            regs.dx = static_cast<uint16_t>(ticks);
            regs.set_al(mem.read8(bda::kMidnight));
            // Reading clears the flag, so one caller alone learns of a given midnight.
            mem.write8(bda::kMidnight, 0);
            break;
        }
        case 0x01: {
            uint32_t ticks = (uint32_t{regs.cx} << 16) | regs.dx;
            // The count is capped at the last tick of the day, which gives 8639994 hundredths, or
            // 23:59:59.94. The hour can thus not reach 24.
            auto centis = static_cast<int64_t>(std::min<uint32_t>(ticks, bda::kTicksPerDayCount - 1) /
                                               kClockTicksPerSecond * 100);
            auto d = clock.now();
            d.hour = static_cast<int>(centis / 360000);
            d.minute = static_cast<int>(centis / 6000 % 60);
            d.second = static_cast<int>(centis / 100 % 60);
            d.hundredths = static_cast<int>(centis % 100);
            clock.set(d);
            // The anchor must follow the new clock time before the count is taken from it.
            anchor_ticks();
            sync_tick_count();
            break;
        }
        case 0x02: {
            auto d = clock.now();
            regs.set_ch(to_bcd(d.hour));
            regs.set_cl(to_bcd(d.minute));
            regs.set_dh(to_bcd(d.second));
            regs.set_dl(0);
            regs.set_carry(false);
            break;
        }
        case 0x03: {
            auto d = clock.now();
            d.hour = from_bcd(regs.ch()) % 24;
            d.minute = from_bcd(regs.cl()) % 60;
            d.second = from_bcd(regs.dh()) % 60;
            d.hundredths = 0;
            clock.set(d);
            anchor_ticks();
            break;
        }
        case 0x04: {
            auto d = clock.now();
            regs.set_ch(to_bcd(d.year / 100));
            regs.set_cl(to_bcd(d.year % 100));
            regs.set_dh(to_bcd(d.month));
            regs.set_dl(to_bcd(d.day));
            regs.set_carry(false);
            break;
        }
        case 0x05: {
            auto d = clock.now();
            d.year = from_bcd(regs.ch()) * 100 + from_bcd(regs.cl());
            d.month = std::clamp(from_bcd(regs.dh()), 1, 12);
            d.day = std::clamp(from_bcd(regs.dl()), 1, 31);
            clock.set(d);
            break;
        }
        default: break;
    }
}

}  // namespace lyn::machine
