// The ports a DOS program touches besides the timer and the video adapter:
// the keyboard controller (60h, 64h), the interrupt controllers (20h/21h,
// A0h/A1h), the CMOS clock (70h/71h), the printer ports (378h-37Ah and
// their kin), the serial lines (3F8h-3FFh and their kin) and the game port (201h).
#pragma once
#include <array>
#include <cstdint>

namespace lyn::machine {

class Machine;

class PcPorts {
public:
    explicit PcPorts(Machine& machine) : m_machine(machine) {}
    void attach();
    // The scan code of the key that arrived last (make or break code), for port 60h.
    void set_scan_code(uint8_t scan) { m_scan = scan; }

private:
    uint8_t cmos(uint8_t index);
    Machine& m_machine;
    uint8_t m_scan = 0;
    std::array<uint8_t, 2> m_pic_mask{0xB8, 0x8F};  // timer, keyboard, cascade, serial lines open
    uint8_t m_cmos_index = 0;
};

}  // namespace lyn::machine
