// The primitive table in the machine's code segment.
#include "program/primitive_table.h"

#include "machine/machine.h"

namespace lyn::program {

// Lays out the code segment so that tokens and entry addresses convert both ways: token 3 has its
// entry at 0x1E and its number at 0x1C.
void install_primitive_table(machine::Machine& m) {
    uint32_t base = uint32_t{m.dos().code_segment()} << 4;
    for (uint16_t t = 0; t < kTokenCount; ++t) {
        uint16_t entry = primitive_address(t);
        m.memory().write16(base + entry - 2u, t);
        m.memory().write16(base + entry, 0xC390);  // NOP; RET
    }
}

uint16_t token_at_address(machine::Machine& m, uint16_t address) {
    uint32_t base = uint32_t{m.dos().code_segment()} << 4;
    // The cast keeps the subtraction within the 64 KB segment.
    return m.memory().read16(base + static_cast<uint16_t>(address - 2));
}

}  // namespace lyn::program
