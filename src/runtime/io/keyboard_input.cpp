// Keys, INPUT fields and the joystick, through the BIOS services of the machine.
#include "runtime/io/keyboard_input.h"

#include <algorithm>
#include <cstring>

#include "machine/machine.h"
#include "machine/machine_stop.h"
#include "runtime/run_state.h"
#include "runtime/io/channels.h"

namespace lyn::runtime::io {

namespace {

// Fetches keys, INPUT fields and joystick readings by raising BIOS interrupts on the machine.
// Keyboard INPUT edits a whole line into the pending buffer of TextIo, and successive calls split
// fields off it until it is used up. Channel INPUT reads character by character and keeps no line
// between calls. input_number sits on top of both, and stick and strig also remember earlier
// readings in TextIo, so their results depend on the calls made before.
constexpr uint16_t kMaxLine = 255;
constexpr uint8_t kQuote = '"', kComma = ',', kLineFeed = 10, kReturn = 13;

bool key_waiting(Run& r) {
    machine::Registers regs;
    regs.ax = 0x0100;
    // The BIOS sets the zero flag when no key waits; presetting it gives the same answer if the
    // handler leaves the flags alone.
    regs.set_zero(true);
    // A null vector is no keyboard at all (see read_key).
    if (r.machine.interrupts().vector(0x16).is_null()) return false;
    r.machine.interrupts().raise(0x16, regs);
    return !(regs.flags & machine::Registers::kZero);
}

uint16_t read_key(Run& r) {
    machine::Registers regs;
    regs.ax = 0x0000;
    machine::InterruptTable& interrupts = r.machine.interrupts();
    // A program's own keyboard handler runs as guest code. With the vector
    // POKEd to null the machine hangs, as a real one would; the host can
    // still end the session (without a host it is over).
    const FarPtr vector = interrupts.vector(0x16);
    if (!vector.is_null() && !interrupts.is_native(vector)) {
        interrupts.raise(0x16, regs);
        return regs.ax;
    }
    // A failed call means no key could be delivered yet, so the loop waits for a machine event
    // before it tries again. The vector is looked up afresh each time.
    while (!interrupts.call(interrupts.vector(0x16), regs)) {
        if (!r.machine.host()) throw machine::MachineStop{0};
        r.machine.wait_for_event(-1);
    }
    return regs.ax;
}

// Gives the processor back to the system before a wait.
void idle(Run& r) {
    machine::Registers regs;
    r.machine.interrupts().raise(0x28, regs);
    // Cleared so that nothing the INT 28h handlers left in the registers reaches the time-slice
    // call on INT 2Fh.
    regs = {};
    regs.ax = 0x1680;
    r.machine.interrupts().raise(0x2F, regs);
}

void bell(Run& r) {
    machine::Registers regs;
    regs.ax = 0x0E07;
    r.machine.interrupts().raise(0x10, regs);
}

// Splits the next field off the pending line.
uint16_t take_pending_field(TextIo& io, uint8_t* buf) {
    // The line "a,b"x,5 yields a,b and then 5: a comma inside quotes belongs to the field, and the
    // x after the closing quote is dropped.
    uint16_t at = io.pending_at, n = 0;
    const uint16_t end = io.pending_length;
    if (at < end && io.pending[at] == kQuote) {
        ++at;
        while (at < end && io.pending[at] != kQuote) buf[n++] = io.pending[at++];
        while (at < end && io.pending[at] != kComma) ++at;  // what follows the closing quote
    } else {
        while (at < end && io.pending[at] != kComma) buf[n++] = io.pending[at++];
    }
    // A trailing comma leaves the line active with nothing after it, so "1," gives 1 and then an
    // empty field before a new line is asked for.
    if (at < end) {
        io.pending_at = static_cast<uint16_t>(at + 1);  // after the comma
    } else {
        io.pending_active = false;
        io.pending_length = io.pending_at = 0;
    }
    return n;
}

void read_pending_line(Run& r) {
    TextIo& io = text_io(r);
    if (io.ask_prompt) write_text(r, "? ");
    io.pending_length = edit_line(r, io.pending.data(), 0, kMaxLine, false);
    io.pending_at = 0;
    // Set only after edit_line has returned, so an exception during editing leaves no half-read
    // line active.
    io.pending_active = true;
}

bool from_keyboard(Run& r) {
    // The selected output also decides where input comes from: the screen codes mean the keyboard,
    // anything else a channel.
    int16_t o = text_io(r).output;
    return o == code::kScreen || o == code::kScreenRaw || o == code::kTextPage;
}

}  // namespace

uint16_t wait_key(Run& r) {
    if (!key_waiting(r)) idle(r);
    return read_key(r);
}

bool poll_key(Run& r, uint16_t& k) {
    if (!key_waiting(r)) {
        idle(r);
        // A key may arrive during the idle calls, so it is looked for once more. read_key runs
        // only when a key is known to wait, which keeps polling from blocking.
        if (!key_waiting(r)) return false;
    }
    k = read_key(r);
    return true;
}

uint16_t keyboard_field(Run& r, uint8_t* buf) {
    TextIo& io = text_io(r);
    if (!io.pending_active) read_pending_line(r);
    return take_pending_field(io, buf);
}

uint16_t channel_field(Run& r, uint8_t* buf) {
    uint16_t n = 0;
    int c = read_channel_char(r, true);
    // Only an end before the first character is an error; an end later on simply closes the field.
    if (c < 0) raise_error(err::end_of_file);
    bool quoted = c == kQuote;
    if (quoted) c = read_channel_char(r, true);
    for (; c >= 0 && c != kLineFeed; c = read_channel_char(r, true)) {
        if (quoted && c == kQuote) {
            quoted = false;
            // Skip to the comma or the end of the line.
            do c = read_channel_char(r, true);
            while (c >= 0 && c != kComma && c != kLineFeed);
            break;
        }
        if (!quoted && c == kComma) break;
        // Characters past 255 are still read but dropped, so the next field starts in the right
        // place.
        if (n < kMaxLine) buf[n++] = static_cast<uint8_t>(c);
    }
    // The CR of a CR LF pair is not data: "12", CR, LF is stored as 3 characters and returned as
    // 2. After a field ended by a comma, a CR is kept.
    if (n && buf[n - 1] == kReturn && (c == kLineFeed || c < 0)) --n;
    return n;
}

uint16_t input_line(Run& r, uint8_t* buf) {
    if (from_keyboard(r)) {
        TextIo& io = text_io(r);
        if (io.ask_prompt) write_text(r, "? ");
        // Goes straight into buf and leaves any pending INPUT line untouched; commas and quotes
        // are kept as ordinary characters.
        return edit_line(r, buf, 0, kMaxLine, false);
    }
    uint16_t n = 0;
    int c = read_channel_char(r, true);
    if (c < 0) raise_error(err::end_of_file);
    for (; c >= 0 && c != kLineFeed; c = read_channel_char(r, true))
        if (n < kMaxLine) buf[n++] = static_cast<uint8_t>(c);
    if (n && buf[n - 1] == kReturn) --n;
    return n;
}

double input_number(Run& r) {
    std::array<uint8_t, 256> field;
    double value = 0;
    if (!from_keyboard(r)) {
        uint16_t n = channel_field(r, field.data());
        // A channel cannot be asked to retype, so a bad field raises here, while the keyboard loop
        // below tries again.
        if (!parse_number(field.data(), n, value)) raise_error(err::data_not_numeric);
        return value;
    }
    for (;;) {
        uint16_t n = keyboard_field(r, field.data());
        if (parse_number(field.data(), n, value)) return value;
        bell(r);
        TextIo& io = text_io(r);
        // The rest of the line goes too: after "abc,5" the 5 is lost and the user enters a new
        // line.
        io.pending_active = false;
        io.pending_length = io.pending_at = 0;
    }
}

int32_t stick(Run& r, int32_t n) {
    TextIo& io = text_io(r);
    const int axis = n & 3;
    // Only axis 0 reads the hardware, and it stores all four values; axes 1 to 3 return that
    // sample. Call with 0 first, or the others are stale.
    if (axis == 0) {
        machine::Registers regs;
        regs.ax = 0x8400;
        regs.dx = 1;
        regs.set_carry(true);  // stays set when no BIOS answers: no joystick
        r.machine.interrupts().raise(0x15, regs);
        if (regs.carry())
            io.stick = {};
        else
            io.stick = {regs.ax, regs.bx, regs.cx, regs.dx};
    }
    return io.stick[static_cast<size_t>(axis)];
}

int32_t strig(Run& r, int32_t n) {
    static constexpr uint8_t kButtonBits[4] = {0x10, 0x40, 0x20, 0x80};
    TextIo& io = text_io(r);
    machine::Registers regs;
    regs.ax = 0x8400;
    regs.dx = 0;
    regs.set_carry(true);
    r.machine.interrupts().raise(0x15, regs);
    const uint8_t switches = regs.carry() ? 0xF0 : regs.al();  // bits of 1: released
    // Each button owns an even and an odd n: 2 and 3 both give index 1, bit 0x40.
    const uint8_t bit = kButtonBits[(n & 7) / 2];
    const bool pressed = !(switches & bit);
    // Any call that sees its button down records the press, odd n included.
    if (pressed) io.strig_latch = static_cast<uint8_t>(io.strig_latch | bit);
    if (pressed || (n & 1)) return pressed ? -1 : 0;
    const bool latched = io.strig_latch & bit;
    // An odd n reports the present state and never gets this far. An even n also reports an
    // earlier press, once: if strig(1) saw the button down and it was then released, strig(0)
    // gives -1 and the next strig(0) gives 0.
    io.strig_latch = static_cast<uint8_t>(io.strig_latch & ~bit);
    return latched ? -1 : 0;
}

}  // namespace lyn::runtime::io
