// Display adapter detection: the EGA information call, the 6845 probes and
// the Hercules retrace bit.
#include "runtime/graphics/adapter_probe.h"

#include "machine/bios_data_area.h"
#include "machine/machine.h"
#include "runtime/graphics/graphics_state.h"

namespace lyn::runtime::graphics {

namespace {

constexpr uint16_t kColourCrtc = 0x3D4;
constexpr uint16_t kMonoCrtc = 0x3B4;
constexpr uint16_t kMonoStatus = 0x3BA;
constexpr uint16_t kMonoSegment = 0xB000, kColourSegment = 0xB800;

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

void mono_or_hercules(machine::Machine& m, AdapterProbe& p) {
    auto& ports = m.ports();
    p.text_segment = kMonoSegment;
    p.type = kMda;
    if (!crtc_answers(ports, kMonoCrtc)) return;
    // A Hercules card's retrace bit moves; an MDA's stays.
    uint8_t first = ports.in(kMonoStatus)&0x80;
    for (uint32_t read = 0; read < 0x10000; ++read) {
        if ((ports.in(kMonoStatus)&0x80) != first) {
            p.type = kHerculesCard;
            return;
        }
    }
}

void without_ega(machine::Machine& m, AdapterProbe& p) {
    if (crtc_answers(m.ports(), kColourCrtc)) {
        p.type = kCga;
        p.text_segment = kColourSegment;
        return;
    }
    if (crtc_answers(m.ports(), kMonoCrtc)) return mono_or_hercules(m, p);
    // No controller answers on the ports: the BIOS's equipment word still tells
    // a monochrome screen (bits 4-5 = 11b) from a colour one.
    bool mono = (m.memory().read16(machine::bda::kEquipment) & 0x30) == 0x30;
    p.type = mono ? kMda : kCga;
    p.text_segment = mono ? kMonoSegment : kColourSegment;
}

}  // namespace

AdapterProbe probe_adapter(machine::Machine& m) {
    AdapterProbe p;
    machine::Registers r;
    r.ax = 0x1200;
    r.bx = 0x0010;
    m.interrupts().raise(0x10, r);
    if (r.bl() == 0x10) {
        without_ega(m, p);
    } else {
        int switches = r.cl() >> 1;
        if (switches > 3) switches -= 3;
        if (switches == 0) {
            p.type = kCga;
            p.text_segment = kColourSegment;
        } else if (switches == 2) {
            p.type = kEgaVga;
            p.text_segment = kMonoSegment;
        } else if (switches == 1 && (m.memory().read8(machine::bda::kVideoMode) & 0x7F) == 7) {
            mono_or_hercules(m, p);
        } else {
            p.type = kEgaVga;
            p.text_segment = kColourSegment;
        }
    }
    machine::Registers v;
    v.ax = 0x1A00;
    m.interrupts().raise(0x10, v);
    p.vga = v.al() == 0x1A;
    return p;
}

}  // namespace lyn::runtime::graphics
