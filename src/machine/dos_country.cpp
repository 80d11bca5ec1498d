// The small DOS services that ordinary programs ask before they start work:
// country information (38h), file-name parsing into an FCB (29h), the InDOS
// flag (34h) and the switch character (37h).
#include <cctype>
#include <cstring>

#include "machine/dos.h"
#include "machine/machine.h"

namespace lyn::machine {

namespace {

// InDOS and the critical-error flag, in DOS's own area after the device headers.
constexpr FarPtr kInDos{0x0100, 0x0060};
// The case-map routine of the country table: a RETF the BIOS put in its ROM.
constexpr FarPtr kCaseMap{0xF010, 0xF000};

bool is_separator(uint8_t c) { return std::strchr(":.;,=+ \t/\"[]<>|", c) != nullptr && c != 0; }
bool ends_name(uint8_t c) { return c <= ' ' || std::strchr(".\"/\\[]:|<>+=;,", c) != nullptr; }

}  // namespace

void Dos::int21_misc(Registers& r) {
    auto& mem = m_machine.memory();
    switch (r.ah()) {
    case 0x34:
        r.es = kInDos.segment;
        r.bx = kInDos.offset;
        break;
    case 0x37:
        if (r.al() == 0x00) r.set_dl('/');
        r.set_al(r.al() <= 1 ? 0x00 : 0xFF);
        break;
    case 0x38: {
        if (r.dx == 0xFFFF) {  // setting the country: only the United States is known
            if (r.al() != 0x01 && r.bx != 1) return r.fail(dos_error::kInvalidFunction);
            r.set_carry(false);
            break;
        }
        // The United States: m/d/y, $, thousands comma, decimal point, 12-hour time.
        uint8_t info[34] = {};
        info[2] = '$';
        info[7] = ',';
        info[9] = '.';
        info[11] = '-';
        info[13] = ':';
        info[16] = 2;
        info[18] = static_cast<uint8_t>(kCaseMap.offset);
        info[19] = static_cast<uint8_t>(kCaseMap.offset >> 8);
        info[20] = static_cast<uint8_t>(kCaseMap.segment);
        info[21] = static_cast<uint8_t>(kCaseMap.segment >> 8);
        info[22] = ',';
        mem.write_block(FarPtr{r.dx, r.ds}.linear(), info, sizeof info);
        r.bx = 1;
        r.ax = 1;
        r.set_carry(false);
        break;
    }
    case 0x29: {
        // DS:SI the text, ES:DI the FCB; AL bits: 0 skip separators, 1-3 keep
        // the drive, name and extension the FCB already has when absent.
        FarPtr text{r.si, r.ds};
        const FarPtr fcb{r.di, r.es};
        const uint8_t how = r.al();
        auto peek = [&] { return mem.read8(text); };
        while (peek() == ' ' || peek() == '\t') text = text + 1;
        if ((how & 0x01) && is_separator(peek()) && peek() != ' ') text = text + 1;
        while (peek() == ' ' || peek() == '\t') text = text + 1;
        uint8_t result = 0x00;
        if (!(how & 0x02)) mem.write8(fcb, 0);
        if (std::isalpha(peek()) && mem.read8(text + 1) == ':') {
            const auto drive = static_cast<uint8_t>(std::toupper(peek()) - 'A');
            if (!drive_present(drive)) result = 0xFF;
            mem.write8(fcb, static_cast<uint8_t>(drive + 1));
            text = text + 2;
        }
        auto field = [&](uint16_t at, int width, bool keep) {
            bool given = false;
            int n = 0;
            if (!keep) mem.fill((fcb + at).linear(), ' ', static_cast<uint32_t>(width));
            while (!ends_name(peek())) {
                uint8_t c = peek();
                text = text + 1;
                if (!given && keep) mem.fill((fcb + at).linear(), ' ', static_cast<uint32_t>(width));
                given = true;
                if (c == '*') {
                    while (n < width) mem.write8(fcb + static_cast<uint16_t>(at + n++), '?');
                    if (result == 0) result = 0x01;
                    continue;
                }
                if (c == '?' && result == 0) result = 0x01;
                if (n < width) mem.write8(fcb + static_cast<uint16_t>(at + n++), static_cast<uint8_t>(std::toupper(c)));
            }
        };
        field(1, 8, how & 0x04);
        if (peek() == '.') {
            text = text + 1;
            field(9, 3, false);
        } else if (!(how & 0x08)) {
            mem.fill((fcb + 9).linear(), ' ', 3);
        }
        r.si = text.offset;
        r.set_al(result);
        break;
    }
    default: r.fail(dos_error::kInvalidFunction); break;
    }
}

}  // namespace lyn::machine
