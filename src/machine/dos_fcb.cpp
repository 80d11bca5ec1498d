// The file control block functions of old DOS programs (0Fh-16h, 21h-24h),
// on the handle layer: an open FCB keeps its handle in its reserved bytes.
// An extended FCB (FFh first) is the same block after a 7-byte prefix.
#include <algorithm>
#include <string>
#include <vector>

#include "machine/dos.h"
#include "machine/dos_file_state.h"
#include "machine/machine.h"

namespace lyn::machine {

namespace {

namespace fcb {
constexpr uint16_t kDrive = 0x00;
constexpr uint16_t kName = 0x01;  // 8 + 3, blank-padded
constexpr uint16_t kBlock = 0x0C;
constexpr uint16_t kRecordSize = 0x0E;
constexpr uint16_t kFileSize = 0x10;
constexpr uint16_t kDate = 0x14;
constexpr uint16_t kTime = 0x16;
constexpr uint16_t kHandle = 0x18;  // reserved for DOS: the handle, and a mark that it is ours
constexpr uint16_t kMark = 0x1A;
constexpr uint16_t kRecord = 0x20;
constexpr uint16_t kRandom = 0x21;
constexpr uint16_t kOpenMark = 0x4C59;
constexpr uint16_t kDefaultRecord = 128;
constexpr uint16_t kExtendedPrefix = 7;
}  // namespace fcb

// What the record functions answer in AL.
constexpr uint8_t kRecordOk = 0;
constexpr uint8_t kRecordEnd = 1;      // read: no data; write: disk full
constexpr uint8_t kRecordPartial = 3;  // read: the last record, padded with zeros
constexpr uint8_t kFailed = 0xFF;

// A scratch DTA in DOS's own area for the search of a wildcard delete.
constexpr FarPtr kSearchDta{0x0520, kDeviceHeaderSegment};  // after the country tables

}  // namespace

void Dos::int21_fcb(Registers& r) {
    auto& mem = m_machine.memory();
    FarPtr block{r.dx, r.ds};
    if (mem.read8(block) == 0xFF) block = block + fcb::kExtendedPrefix;
    auto field16 = [&](uint16_t at) { return mem.read16(block + at); };
    auto set16 = [&](uint16_t at, uint16_t v) { mem.write16(block + at, v); };
    auto record_size = [&] { return std::max<uint16_t>(field16(fcb::kRecordSize), 1); };
    // The name as DOS's path functions take it: "C:NAME.EXT".
    auto name = [&] {
        std::string text;
        const uint8_t drive = mem.read8(block + fcb::kDrive);
        if (drive != 0) text = {static_cast<char>('A' + drive - 1), ':'};
        for (uint16_t k = 0; k < 11; ++k) {
            const auto c = static_cast<char>(mem.read8(block + static_cast<uint16_t>(fcb::kName + k)));
            if (k == 8) text.push_back('.');
            if (c != ' ') text.push_back(c);
        }
        if (text.back() == '.') text.pop_back();
        return text;
    };
    auto handle = [&]() -> int {
        if (field16(fcb::kMark) != fcb::kOpenMark) return -1;
        return field16(fcb::kHandle);
    };
    auto size_of = [&](uint16_t h) {
        uint32_t here = 0, end = 0;
        seek(h, 0, 1, here);
        seek(h, 0, 2, end);
        seek(h, static_cast<int32_t>(here), 0, here);
        return end;
    };
    // Opened or created: the fields DOS fills in.
    auto opened = [&](const DosResult& res) {
        if (!res.ok()) return r.set_al(kFailed);
        const auto h = static_cast<uint16_t>(res.value);
        if (mem.read8(block + fcb::kDrive) == 0)
            mem.write8(block + fcb::kDrive, static_cast<uint8_t>(current_drive() + 1));
        set16(fcb::kBlock, 0);
        set16(fcb::kRecordSize, fcb::kDefaultRecord);
        mem.write32(block + fcb::kFileSize, size_of(h));
        uint16_t time = 0, date = 0;
        get_file_time(h, time, date);
        set16(fcb::kDate, date);
        set16(fcb::kTime, time);
        set16(fcb::kHandle, h);
        set16(fcb::kMark, fcb::kOpenMark);
        r.set_al(kRecordOk);
    };
    // A record at `number`: read into or written from the DTA.
    auto transfer = [&](uint32_t number, bool writing) -> uint8_t {
        const int h = handle();
        if (h < 0) return kRecordEnd;
        const uint16_t size = record_size();
        const uint32_t at = number * size;
        uint32_t where = 0;
        if (!seek(static_cast<uint16_t>(h), static_cast<int32_t>(at), 0, where).ok()) return kRecordEnd;
        std::vector<uint8_t> data(size, 0);
        const uint32_t dta_at = dta().linear();
        if (writing) {
            mem.read_block(dta_at, data.data(), size);
            const DosResult put = write(static_cast<uint16_t>(h), data.data(), size);
            if (!put.ok() || put.value < size) return kRecordEnd;
            mem.write32(block + fcb::kFileSize, std::max(mem.read32(block + fcb::kFileSize), at + size));
            return kRecordOk;
        }
        const DosResult got = read(static_cast<uint16_t>(h), data.data(), size);
        if (!got.ok() || got.value == 0) return kRecordEnd;
        mem.write_block(dta_at, data.data(), size);
        return got.value < size ? kRecordPartial : kRecordOk;
    };
    auto sequential = [&] { return uint32_t{field16(fcb::kBlock)} * 128 + mem.read8(block + fcb::kRecord); };
    auto set_sequential = [&](uint32_t number) {
        set16(fcb::kBlock, static_cast<uint16_t>(number / 128));
        mem.write8(block + fcb::kRecord, static_cast<uint8_t>(number % 128));
    };
    // The random record field is 3 bytes long for records of 64 bytes or more.
    auto random = [&] {
        const uint32_t v = mem.read32(block + fcb::kRandom);
        return record_size() >= 64 ? v & 0xFFFFFF : v;
    };
    auto set_random = [&](uint32_t v) {
        if (record_size() >= 64) {
            set16(fcb::kRandom, static_cast<uint16_t>(v));
            mem.write8(block + static_cast<uint16_t>(fcb::kRandom + 2), static_cast<uint8_t>(v >> 16));
        } else {
            mem.write32(block + fcb::kRandom, v);
        }
    };

    switch (r.ah()) {
        case 0x0F: {
            DosResult res = open(name(), dos_open::kReadWrite);
            if (!res.ok()) res = open(name(), dos_open::kRead);  // a read-only file opens for reading
            opened(res);
            break;
        }
        case 0x16: opened(create(name(), 0)); break;
        case 0x10: {
            const int h = handle();
            if (h >= 0) set16(fcb::kMark, 0);
            r.set_al(h >= 0 && close(static_cast<uint16_t>(h)).ok() ? kRecordOk : kFailed);
            break;
        }
        case 0x13: {
            // Wildcards delete every match, found with a DTA of DOS's own.
            const FarPtr caller_dta = dta();
            set_dta(kSearchDta);
            std::vector<std::string> matches;
            const std::string mask = name();
            const std::string prefix = mask.size() > 1 && mask[1] == ':' ? mask.substr(0, 2) : "";
            for (DosResult res = find_first(mask, 0); res.ok() && matches.size() < 4096; res = find_next())
                matches.push_back(prefix + found_entry().name);
            set_dta(caller_dta);
            bool any = false;
            for (const std::string& match : matches) any |= delete_file(match).ok();
            r.set_al(any ? kRecordOk : kFailed);
            break;
        }
        case 0x14:
        case 0x15: {
            const uint32_t number = sequential();
            const uint8_t result = transfer(number, r.ah() == 0x15);
            if (result == kRecordOk || result == kRecordPartial) set_sequential(number + 1);
            r.set_al(result);
            break;
        }
        case 0x21:
        case 0x22: {
            const uint32_t number = random();
            set_sequential(number);
            r.set_al(transfer(number, r.ah() == 0x22));
            break;
        }
        case 0x23: {
            DosResult res = open(name(), dos_open::kRead);
            if (!res.ok()) {
                r.set_al(kFailed);
                break;
            }
            const uint32_t size = size_of(static_cast<uint16_t>(res.value));
            close(static_cast<uint16_t>(res.value));
            const uint16_t rs = record_size();
            set_random((size + rs - 1) / rs);
            r.set_al(kRecordOk);
            break;
        }
        case 0x24: set_random(sequential()); break;
        default: r.fail(dos_error::kInvalidFunction); break;
    }
}

}  // namespace lyn::machine
