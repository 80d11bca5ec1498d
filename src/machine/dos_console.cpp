// DOS console input and output: CON through the console seam that the run-time
// sets, cooked and raw reads, and the character functions 01h-0Ch.
#include "machine/dos_file_state.h"
#include "machine/machine.h"

namespace lyn::machine {

namespace {

// Lies outside 0 to 255, so a typed FFh is not mistaken for the end.
constexpr int kEnded = -1;
// Functions 01h, 07h and 08h answer in AL alone, so ended input reaches the program as this
// character.
constexpr uint8_t kCtrlZ = 0x1A;
constexpr uint16_t kCookedLine = 127;

void console_out(DosFileState& s, const uint8_t* bytes, uint16_t count) {
    if (s.console.write && count) s.console.write(bytes, count);
}

void console_out(DosFileState& s, uint8_t c) { console_out(s, &c, 1); }

// Queued characters go first: the rest of a cooked line, or the key that 0Bh took to test for
// input. The wait flag matters only once the queue is empty.
int console_in(DosFileState& s, bool wait) {
    if (!s.console_pending.empty()) {
        int c = s.console_pending.front();
        s.console_pending.erase(s.console_pending.begin());
        return c;
    }
    if (!s.console.read) return kEnded;
    return s.console.read(wait);
}

// A line as DOS's cooked console gives it: edited with backspace, echoed,
// ended by CR; at most max characters before the CR.
void read_line(DosFileState& s, uint16_t max, std::string& line, bool& ended) {
    line.clear();
    ended = false;
    for (;;) {
        int c = console_in(s, true);
        // What was typed before the end stays in line, so the caller can still deliver it.
        if (c == kEnded) {
            ended = true;
            return;
        }
        if (c == '\r') {
            console_out(s, static_cast<uint8_t>('\r'));
            return;
        }
        if (c == 0x08) {
            if (!line.empty()) {
                line.pop_back();
                // Steps back, blanks the character and steps back again.
                static const uint8_t rub[] = {0x08, ' ', 0x08};
                console_out(s, rub, 3);
            }
            continue;
        }
        // Tested after CR and backspace, so a full line can still be corrected or ended.
        if (line.size() >= max) continue;  // DOS beeps; the character is dropped
        line.push_back(static_cast<char>(c));
        console_out(s, static_cast<uint8_t>(c));
    }
}

}  // namespace

DosResult device_read(DosFileState& s, OpenFile& file, uint8_t* out, uint16_t count) {
    const DeviceEntry& d = kDevices[file.device];
    if (d.kind == DeviceKind::Com) {
        uint16_t n = 0;
        // The count is tested before the read, so no serial byte is taken that has no room in out.
        for (int c; n < count && (c = serial_read(s, d.unit, true)) >= 0;) out[n++] = static_cast<uint8_t>(c);
        return succeed(s, n);
    }
    if (d.kind != DeviceKind::Con) return succeed(s, 0);  // NUL and printers give end of file
    uint16_t n = 0;
    // Bit 5 of the information word selects raw mode: bytes pass without echo or editing until
    // count is reached or input ends.
    bool raw = (file.device_info & 0x20) != 0;
    if (raw) {
        while (n < count) {
            int c = console_in(s, true);
            if (c == kEnded) break;
            out[n++] = static_cast<uint8_t>(c);
        }
        return succeed(s, n);
    }
    // A new line is read only when the last one is used up. "DIR" queues five bytes with CR and
    // LF, so reads of 2 give "DI", then "R" and CR, then LF.
    if (s.console_pending.empty()) {
        std::string line;
        bool ended;
        read_line(s, kCookedLine, line, ended);
        if (ended && line.empty()) return succeed(s, 0);
        for (char c : line) s.console_pending.push_back(static_cast<uint8_t>(c));
        // read_line has echoed the CR, so only the LF is still to be shown. Text cut off by the
        // end of input is delivered without CR and LF.
        if (!ended) {
            console_out(s, static_cast<uint8_t>('\n'));
            s.console_pending.push_back('\r');
            s.console_pending.push_back('\n');
        }
    }
    while (n < count && !s.console_pending.empty()) {
        out[n++] = static_cast<uint8_t>(s.console_pending.front());
        s.console_pending.erase(s.console_pending.begin());
    }
    return succeed(s, n);
}

void Dos::int21_console(Registers& r) {
    auto& s = *m_files;
    auto& mem = m_machine.memory();
    switch (r.ah()) {
        case 0x01: {
            int c = console_in(s, true);
            uint8_t ch = c == kEnded ? kCtrlZ : static_cast<uint8_t>(c);
            console_out(s, ch);
            r.set_al(ch);
            break;
        }
        case 0x02:
            console_out(s, r.dl());
            r.set_al(r.dl());
            break;
        case 0x06:
            if (r.dl() == 0xFF) {
                int c = console_in(s, false);
                // The zero flag tells no key from a typed NUL, since AL is 0 for both.
                r.set_zero(c == kEnded);
                r.set_al(c == kEnded ? 0 : static_cast<uint8_t>(c));
            } else {
                console_out(s, r.dl());
                r.set_al(r.dl());
            }
            break;
        case 0x07:
        case 0x08: {
            int c = console_in(s, true);
            r.set_al(c == kEnded ? kCtrlZ : static_cast<uint8_t>(c));
            break;
        }
        case 0x09: {
            // Up to the '$', within the segment.
            FarPtr at{r.dx, r.ds};
            // Without a '$' the scan stops short of offset FFFFh: with DX = FFF0h it takes at most
            // 15 characters.
            uint16_t length = 0;
            while (length < 0xFFFF - r.dx && mem.read8(at + length) != '$') ++length;
            mem.read_block(at.linear(), s.io_buffer.data(), length);
            console_out(s, s.io_buffer.data(), length);
            r.set_al('$');
            break;
        }
        case 0x0A: {
            FarPtr buffer{r.dx, r.ds};
            uint8_t room = mem.read8(buffer);
            // With no room even for the CR, nothing is read and the buffer stays as it was.
            if (room == 0) break;
            std::string line;
            bool ended;
            // The room byte counts the CR, so room 5 admits four characters.
            read_line(s, static_cast<uint16_t>(room - 1), line, ended);
            // The stored length leaves out the CR: "AB" gives 2 at offset 1, the text at 2 and 3,
            // and the CR at 4.
            mem.write8(buffer + 1, static_cast<uint8_t>(line.size()));
            mem.write_block((buffer + 2).linear(), line.data(), static_cast<uint32_t>(line.size()));
            mem.write8(buffer + static_cast<uint16_t>(2 + line.size()), '\r');
            break;
        }
        case 0x0B: {
            // Testing the seam takes the character out of it, so it is queued here for the next
            // read.
            if (s.console_pending.empty() && s.console.read) {
                int c = s.console.read(false);
                if (c != kEnded) s.console_pending.push_back(c);
            }
            r.set_al(s.console_pending.empty() ? 0x00 : 0xFF);
            break;
        }
        case 0x0C: {
            // Both the queue and the keys typed ahead are dropped first, so the input function
            // that follows sees only new input.
            s.console_pending.clear();
            if (s.console.flush) s.console.flush();
            uint8_t function = r.al();
            if (function == 0x01 || function == 0x06 || function == 0x07 || function == 0x08 || function == 0x0A) {
                // The nested call dispatches on AH, which is put back afterwards. 0Ch is not in
                // the list, so it nests only once; any other AL just flushes.
                r.set_ah(function);
                int21_console(r);
                r.set_ah(0x0C);
            }
            break;
        }
        default: break;
    }
}

}  // namespace lyn::machine
