// Display adapter detection at start: the adapter probe of the graphics
// run-time, and the ROM font pointers of an EGA or VGA.
#include "machine/machine.h"
#include "runtime/graphics/adapter_probe.h"
#include "system/exit_routine.h"

namespace lyn::system {

namespace {

using machine::Registers;

constexpr uint32_t kBiosMode = 0x449;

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
    runtime::graphics::AdapterProbe p = runtime::graphics::probe_adapter(s.machine);
    s.adapter_type = p.type;
    s.text_video_segment = p.text_segment;
    s.vga = p.vga;
    if (s.adapter_type == kAdapterEgaVga) read_rom_font_pointers(s);
}

void set_text_mode(System& s) { set_mode(s, s.text_video_segment == kMonoTextSegment ? 7 : 3); }

}  // namespace lyn::system
