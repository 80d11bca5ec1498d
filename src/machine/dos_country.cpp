// The small DOS services that ordinary programs ask before they start work:
// country information (38h, 65h), file-name parsing into an FCB (29h), the
// InDOS flag (34h), the switch character (37h) and the list of lists (52h).
#include <algorithm>
#include <cctype>
#include <cstring>

#include "machine/dos.h"
#include "machine/dos_file_state.h"
#include "machine/machine.h"

namespace lyn::machine {

namespace {

// InDOS and the critical-error flag, in DOS's own area after the device headers.
constexpr FarPtr kInDos{0x0100, 0x0060};
// The case-map routine of the country table: a RETF the BIOS put in its ROM.
constexpr FarPtr kCaseMap{0xF010, 0xF000};

// DOS's own tables, in its area after the InDOS flag: the list of lists (the
// first MCB's segment in the word before it) and the country tables 65h points at.
constexpr uint16_t kDosArea = kDeviceHeaderSegment;
constexpr FarPtr kListOfLists{0x0120, kDosArea};
constexpr FarPtr kUpperTable{0x0200, kDosArea};   // word 128, then 80h-FFh upper-cased
constexpr FarPtr kTerminators{0x0290, kDosArea};  // what ends a file name
constexpr FarPtr kCollating{0x02C0, kDosArea};    // word 256, then the sort weights
constexpr FarPtr kDbcsTable{0x03D0, kDosArea};    // no lead-byte ranges
constexpr FarPtr kLowerTable{0x0400, kDosArea};   // word 256, then 00h-FFh lower-cased
constexpr uint16_t kCountry = 1;                  // the United States
constexpr uint16_t kCodePage = 437;

// Code page 437 upper case of 80h-FFh: accented small letters without a capital
// of their own become the plain capital.
constexpr uint8_t kUpper437[32] = {0x80, 0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45,
                                   0x49, 0x49, 0x49, 0x8E, 0x8F, 0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F,
                                   0x55, 0x55, 0x59, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F};
constexpr uint8_t kUpper437A0[6] = {0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5};

uint8_t upper_437(uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
    if (c >= 0x80 && c < 0xA0) return kUpper437[c - 0x80];
    if (c >= 0xA0 && c < 0xA6) return kUpper437A0[c - 0xA0];
    return c;
}

uint8_t lower_437(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return static_cast<uint8_t>(c + 32);
    for (uint8_t small = 0x80; small < 0xA6; ++small)
        if (upper_437(small) == c && c >= 0x80 && small != c) return small;
    return c;
}

// The 34 bytes of 38h: m/d/y, $, thousands comma, decimal point, 12-hour time.
void us_country_info(uint8_t (&info)[34]) {
    std::memset(info, 0, sizeof info);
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
}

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
            uint8_t info[34];
            us_country_info(info);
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
                    if (n < width)
                        mem.write8(fcb + static_cast<uint16_t>(at + n++), static_cast<uint8_t>(std::toupper(c)));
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
        case 0x52:
            mem.write16(kListOfLists.linear() - 2, first_mcb());
            r.es = kListOfLists.segment;
            r.bx = kListOfLists.offset;
            break;
        case 0x65: int21_country(r); break;
        default: r.fail(dos_error::kInvalidFunction); break;
    }
}

void Dos::build_dos_tables() {
    auto& mem = m_machine.memory();
    // The list of lists: the CON device, 512-byte sectors, the drive count and
    // LASTDRIVE, and the NUL device heading the device chain. Tables this DOS
    // does not keep (drive parameters, file tables, buffers) are FFFF:FFFF.
    const uint32_t list = kListOfLists.linear();
    mem.fill(list, 0, 0x40);
    mem.write16(list - 2, first_mcb());
    for (uint32_t at : {0x00u, 0x04u, 0x12u, 0x16u, 0x1Au}) mem.write32(list + at, 0xFFFFFFFF);
    const auto header = [](const char* device) {
        return uint32_t{kDosArea} << 16 | static_cast<uint32_t>(device_index(device) * kDeviceHeaderSize);
    };
    mem.write32(list + 0x08, header("CLOCK$"));
    mem.write32(list + 0x0C, header("CON"));
    mem.write16(list + 0x10, 512);
    mem.write8(list + 0x20, kDriveCount);
    mem.write8(list + 0x21, kDriveCount);
    uint8_t nul[kDeviceHeaderSize];
    const uint32_t nul_at = header("NUL");
    mem.read_block((uint32_t{kDosArea} << 4) + (nul_at & 0xFFFF), nul, kDeviceHeaderSize);
    mem.write_block(list + 0x22, nul, kDeviceHeaderSize);
    mem.write32(list + 0x22, header("CON"));  // the chain goes on at CON

    // The country tables of 65h.
    mem.write16(kUpperTable, 128);
    for (uint32_t c = 0x80; c < 0x100; ++c)
        mem.write8(kUpperTable.linear() + 2 + c - 0x80, upper_437(static_cast<uint8_t>(c)));
    mem.write16(kLowerTable, 256);
    for (uint32_t c = 0; c < 0x100; ++c) mem.write8(kLowerTable.linear() + 2 + c, lower_437(static_cast<uint8_t>(c)));
    static constexpr char kTerminatorChars[] = ".\"/\\[]:|<>+=;,";
    const uint8_t head[] = {0x16, 0x00, 0x01, 0x00, 0xFF, 0x00, 0x00, 0x20, 0x02, sizeof kTerminatorChars - 1};
    mem.write_block(kTerminators.linear(), head, sizeof head);
    mem.write_block(kTerminators.linear() + sizeof head, kTerminatorChars, sizeof kTerminatorChars - 1);
    // Sorting ignores case and accents: a letter weighs as its plain capital.
    mem.write16(kCollating, 256);
    for (uint32_t c = 0; c < 0x100; ++c) mem.write8(kCollating.linear() + 2 + c, upper_437(static_cast<uint8_t>(c)));
    mem.write32(kDbcsTable.linear(), 0);
}

// 65h: extended country information for the one country this DOS knows.
void Dos::int21_country(Registers& r) {
    auto& mem = m_machine.memory();
    const uint8_t sub = r.al();
    if (sub >= 0x20 && sub <= 0x23) {
        if (sub == 0x20) {
            r.set_dl(upper_437(r.dl()));
        } else if (sub == 0x23) {
            const uint8_t c = upper_437(r.dl());
            r.ax = c == 'Y' ? 1 : c == 'N' ? 0 : 2;
        } else {
            FarPtr at{r.dx, r.ds};
            for (uint32_t n = 0; sub == 0x22 ? mem.read8(at) != 0 : n < r.cx; ++n, at = at + 1)
                mem.write8(at, upper_437(mem.read8(at)));
        }
        r.set_carry(false);
        return;
    }
    const bool known_country = r.dx == 0xFFFF || r.dx == kCountry;
    const bool known_page = r.bx == 0xFFFF || r.bx == kCodePage;
    if (sub < 0x01 || sub > 0x07 || !known_country || !known_page) return r.fail(dos_error::kInvalidFunction);
    if (r.cx < 5) return r.fail(dos_error::kInvalidFunction);
    const FarPtr out{r.di, r.es};
    if (sub == 0x01) {
        uint8_t block[41];
        uint8_t info[34];
        us_country_info(info);
        block[0] = 0x01;
        block[1] = 38;
        block[2] = 0;
        block[3] = static_cast<uint8_t>(kCountry);
        block[4] = 0;
        block[5] = static_cast<uint8_t>(kCodePage & 0xFF);
        block[6] = static_cast<uint8_t>(kCodePage >> 8);
        std::memcpy(block + 7, info, sizeof info);
        const uint16_t n = std::min<uint16_t>(r.cx, sizeof block);
        mem.write_block(out.linear(), block, n);
        r.cx = n;
    } else {
        const FarPtr tables[] = {kUpperTable, kLowerTable, kUpperTable, kTerminators, kCollating, kDbcsTable};
        const FarPtr table = tables[sub - 2];
        mem.write8(out, sub);
        mem.write16(out + 1, table.offset);
        mem.write16(out + 3, table.segment);
        r.cx = 5;
    }
    r.ax = 0;
    r.set_carry(false);
}

}  // namespace lyn::machine
