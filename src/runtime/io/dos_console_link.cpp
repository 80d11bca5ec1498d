// DOS's console device on the run's screen and keyboard: what a program
// writes through INT 21h lands at the screen's cursor in order with PRINT
// (and in the batch echo), and what it reads comes from the BIOS keyboard.
#include <memory>

#include "machine/machine.h"
#include "runtime/run_state.h"
#include "runtime/io/channels.h"
#include "runtime/io/keyboard_input.h"

namespace lyn::runtime::io {

namespace {
constexpr int kNone = -1;
}

ConsoleLink::ConsoleLink(Run& r) : m_machine(r.machine), m_saved(r.machine.dos().console()) {
    // An extended key reads as 0 and then its scan code, as DOS gives it.
    auto held = std::make_shared<int>(kNone);
    machine::DosConsole console;
    console.write = [&r](const uint8_t* bytes, uint16_t count) {
        TextIo& io = text_io(r);
        const int16_t output = io.output, channel = io.channel;
        io.output = code::kScreen;
        io.channel = kScreenChannel;
        write_chars(r, bytes, count);
        io.screen.update_cursor();
        io.output = output;
        io.channel = channel;
    };
    console.read = [&r, held](bool wait) -> int {
        if (*held != kNone) {
            const int c = *held;
            *held = kNone;
            return c;
        }
        uint16_t key = 0;
        if (wait)
            key = wait_key(r);
        else if (!poll_key(r, key))
            return -1;
        const uint8_t ascii = static_cast<uint8_t>(key);
        if (ascii == 0 || ascii == 0xE0) {
            *held = key >> 8;
            return 0;
        }
        return ascii;
    };
    console.flush = [&r, held] {
        *held = kNone;
        for (uint16_t key; poll_key(r, key);) {
        }
    };
    m_machine.dos().set_console(std::move(console));
}

ConsoleLink::~ConsoleLink() { m_machine.dos().set_console(m_saved); }

}  // namespace lyn::runtime::io
