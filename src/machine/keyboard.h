// The keyboard: host key events into the BIOS buffer at 0040:001E, the shift
// flags at 0040:0017, and the interrupt 16h services that read them.
#pragma once
#include <cstdint>

#include "machine/host_port.h"
#include "machine/registers.h"

namespace lyn::machine {

class Machine;

class Keyboard {
public:
    explicit Keyboard(Machine& machine);
    // Empties the buffer, sets its pointers and installs the event sink.
    void attach();
    void int16(Registers& regs);
    // The BIOS's INT 9: the key that just arrived into the buffer.
    void int09();

    // A key or shift change from the host. Ctrl-Break raises 1Bh and leaves
    // 0000h in the buffer.
    void on_event(const HostEvent& event);

    // ---- the BIOS buffer ----
    bool push(uint16_t key);  // false when full (the key is lost)
    bool full();
    bool peek(uint16_t& key);
    bool pop(uint16_t& key);
    void flush();
    // Reads a key, waiting for the host when none is buffered. Plain reads
    // give the keys of the 84-key keyboard only (grey keys without E0h).
    uint16_t read_key(bool enhanced);
    // The next key without removing it; false when none is waiting.
    bool check_key(bool enhanced, uint16_t& key);
    uint8_t shift_flags();

private:
    struct Pointers {
        uint16_t start, end, head, tail;
    };
    Pointers pointers();
    // The form a plain read gives; false for keys it skips.
    static bool plain_form(uint16_t& key);

    Machine& m_machine;
    uint16_t m_pending = 0;  // the key INT 9 is raised for
};

}  // namespace lyn::machine
