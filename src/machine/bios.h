// The BIOS: data area at 0040h, video (10h), keyboard (16h), ROM fonts and date.
#pragma once
#include <cstdint>

#include "machine/registers.h"

namespace lyn::machine {

class Machine;

class Bios {
public:
    explicit Bios(Machine& machine);
    void attach();  // fills the data area and ROM, hooks 10h, 16h, 08h/1Ch
    void int10(Registers& regs);
    void int16(Registers& regs);
    // One timer tick (INT 8): updates the tick count, calls INT 1Ch.
    void timer_tick();

private:
    Machine& m_machine;
};

}  // namespace lyn::machine
