// Which display adapter the machine has: the EGA information call, the 6845
// probes and the Hercules retrace bit. Start-up and the graphics state ask it.
#pragma once
#include <cstdint>

namespace lyn::machine {
class Machine;
}

namespace lyn::runtime::graphics {

struct AdapterProbe {
    uint8_t type = 0;  // AdapterType
    uint16_t text_segment = 0xB800;
    bool vga = false;  // INT 10h 1A00h answered
};

AdapterProbe probe_adapter(machine::Machine& m);

}  // namespace lyn::runtime::graphics
