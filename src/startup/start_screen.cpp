// The start screen: stands in for the editor's main entry until the editor exists,
// and is replaced by it then. It shows the system's name in the editor's colours
// and waits for Esc.
#include <cstring>

#include "machine/machine.h"
#include "startup/entry.h"

namespace lyn::startup {

using system::kEditorText;
using system::kHotKey;
using system::kMenuColour;
using system::kSystemName;
using system::kVersionText;
using system::System;

namespace {

using machine::Registers;

// Writes characters and attributes straight into text video memory, then polls the BIOS keyboard
// interrupt until Esc arrives. start_screen_editor draws once through TextPage, which takes its
// base address from the System, and then loops on read_key. Nothing is redrawn while it waits, and
// other keys are read and dropped.
constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr uint8_t kEsc = 0x1B;

class TextPage {
public:
    // A segment counts units of 16 bytes, so the shift gives the linear address: B800h becomes
    // B8000h.
    explicit TextPage(System& s) : m_memory(s.machine.memory()), m_base(uint32_t{s.text_video_segment} << 4) {}

    void fill_row(int row, uint8_t attribute) {
        for (int col = 0; col < kColumns; ++col) put(row, col, ' ', attribute);
    }
    void write(int row, int col, const char* text, uint8_t attribute) {
        // Text past the last column is cut off, not wrapped into the next row.
        for (; *text && col < kColumns; ++text, ++col) put(row, col, *text, attribute);
    }
    void write_centred(int row, const char* text, uint8_t attribute) {
        int length = static_cast<int>(std::strlen(text));
        // A text of 28 characters starts at column (80 - 28) / 2 = 26.
        write(row, (kColumns - length) / 2, text, attribute);
    }

private:
    void put(int row, int col, char c, uint8_t attribute) {
        // Each cell is two bytes, character then attribute: row 1, column 0 lies 160 bytes after
        // the base.
        uint32_t at = m_base + static_cast<uint32_t>((row * kColumns + col) * 2);
        m_memory.write8(at, static_cast<uint8_t>(c));
        m_memory.write8(at + 1, attribute);
    }
    machine::AddressSpace& m_memory;
    uint32_t m_base;
};

void draw(System& s) {
    const auto& colours = s.config.colours;
    TextPage page(s);
    for (int row = 0; row < kRows; ++row) page.fill_row(row, colours[kEditorText]);
    page.fill_row(0, colours[kMenuColour]);
    page.write(0, 1, kSystemName, colours[kMenuColour]);
    page.fill_row(kRows - 1, colours[kMenuColour]);
    page.write(kRows - 1, 1, s.current_program_name.c_str(), colours[kMenuColour]);
    page.write(kRows - 1, kColumns - 11, "Esc", colours[kHotKey]);
    page.write(kRows - 1, kColumns - 7, "Quit", colours[kMenuColour]);

    std::string title = std::string(kSystemName) + " " + kVersionText;
    page.write_centred(10, title.c_str(), colours[kEditorText]);
    page.write_centred(12, "The editor is not built yet.", colours[kEditorText]);
    s.machine.video().touch();

    Registers r;
    r.ax = 0x0200;  // cursor to row 1, column 0 of page 0
    r.dx = 0x0100;
    s.machine.interrupts().raise(0x10, r);
}

// The next key, waiting in the machine's idle loop while none is there.
uint16_t read_key(System& s) {
    auto& ints = s.machine.interrupts();
    // The check leaves the key in the queue and the read below takes it out, so both must come
    // from the same set of functions, enhanced or plain.
    uint8_t check = s.enhanced_keyboard ? 0x11 : 0x01;
    uint8_t read = s.enhanced_keyboard ? 0x10 : 0x00;
    for (;;) {
        Registers r;
        r.set_ah(check);
        // Set beforehand, so a handler that leaves the flag alone counts as no key.
        r.set_zero(true);
        ints.raise(0x16, r);
        if (!r.zero()) break;
        s.machine.wait_for_event(-1);
    }
    Registers r;
    r.set_ah(read);
    ints.raise(0x16, r);
    return r.ax;
}

}  // namespace

void start_screen_editor(System& s) {
    draw(s);
    for (;;) {
        uint16_t key = read_key(s);
        // The low byte is the character code; the scan code in the high byte is ignored.
        if ((key & 0xFF) == kEsc) return;
    }
}

}  // namespace lyn::startup
