// Display adapter detection at start: the EGA information call, the 6845 probes,
// the Hercules retrace bit, and the ROM font pointers of an EGA or VGA.
#include "machine/machine.h"
#include "startup/entry.h"

namespace lyn::startup {

namespace {

using machine::Registers;

constexpr uint32_t kBiosMode = 0x449;
constexpr uint32_t kEquipmentWord = 0x410;
constexpr uint16_t kColourCrtc = 0x3D4;
constexpr uint16_t kMonoCrtc = 0x3B4;
constexpr uint16_t kMonoStatus = 0x3BA;

// A 6845 is present when its cursor-low register keeps a value written to it.
bool crtc_answers(machine::PortBus& ports, uint16_t index_port) {
    auto data_port = static_cast<uint16_t>(index_port + 1);
    ports.out(index_port, 0x0F);
    uint8_t old = ports.in(data_port);
    ports.out(data_port, 0x1F);
    uint8_t seen = 0;
    for (int turn = 0; turn < 100; ++turn) seen = ports.in(data_port);
    ports.out(data_port, old);
    return seen == 0x1F;
}

void mono_or_hercules(System& s) {
    auto& ports = s.machine.ports();
    s.text_video_segment = kMonoTextSegment;
    s.adapter_type = kAdapterMono;
    if (!crtc_answers(ports, kMonoCrtc)) return;
    // A Hercules card's retrace bit moves; an MDA's stays.
    uint8_t first = ports.in(kMonoStatus) & 0x80;
    for (uint32_t read = 0; read < 0x10000; ++read) {
        if ((ports.in(kMonoStatus) & 0x80) != first) {
            s.adapter_type = kAdapterHercules;
            return;
        }
    }
}

void without_ega(System& s) {
    auto& ports = s.machine.ports();
    if (crtc_answers(ports, kColourCrtc)) {
        s.adapter_type = kAdapterCga;
        s.text_video_segment = kColourTextSegment;
        return;
    }
    if (crtc_answers(ports, kMonoCrtc)) return mono_or_hercules(s);
    // No controller answers on the ports: the BIOS's equipment word still tells
    // a monochrome screen (bits 4-5 = 11b) from a colour one.
    bool mono = (s.machine.memory().read16(kEquipmentWord) & 0x30) == 0x30;
    s.adapter_type = mono ? kAdapterMono : kAdapterCga;
    s.text_video_segment = mono ? kMonoTextSegment : kColourTextSegment;
}

uint8_t set_mode(System& s, uint8_t mode) {
    Registers r;
    r.ax = mode;
    s.machine.interrupts().raise(0x10, r);
    return s.machine.memory().read8(kBiosMode) & 0x7F;
}

// The 8x16 and 8x14 fonts are found in vector 43h after a mode that uses them.
void read_rom_font_pointers(System& s) {
    bool mono = s.text_video_segment == kMonoTextSegment;
    auto& ints = s.machine.interrupts();
    uint8_t mode = mono ? 17 : 18;
    if (set_mode(s, mode) == mode) s.font_8x16 = ints.vector(0x43);
    mode = mono ? 15 : 16;
    if (set_mode(s, mode) == mode) s.font_8x14 = ints.vector(0x43);
    set_mode(s, mono ? 7 : 3);
}

}  // namespace

void detect_adapter(System& s) {
    Registers r;
    r.ax = 0x1200;
    r.bx = 0x0010;
    s.machine.interrupts().raise(0x10, r);
    if (r.bl() == 0x10) {
        without_ega(s);
    } else {
        int switches = r.cl() >> 1;
        if (switches > 3) switches -= 3;
        if (switches == 0) {
            s.adapter_type = kAdapterCga;
            s.text_video_segment = kColourTextSegment;
        } else if (switches == 2) {
            s.adapter_type = kAdapterEgaVga;
            s.text_video_segment = kMonoTextSegment;
        } else if (switches == 1 && (s.machine.memory().read8(kBiosMode) & 0x7F) == 7) {
            mono_or_hercules(s);
        } else {
            s.adapter_type = kAdapterEgaVga;
            s.text_video_segment = kColourTextSegment;
        }
    }
    Registers v;
    v.ax = 0x1A00;
    s.machine.interrupts().raise(0x10, v);
    s.vga = v.al() == 0x1A;
    if (s.adapter_type == kAdapterEgaVga) read_rom_font_pointers(s);
}

void set_text_mode(System& s) { set_mode(s, s.text_video_segment == kMonoTextSegment ? 7 : 3); }

}  // namespace lyn::startup
