// DOS date and time through the machine clock, the packed directory forms,
// break checking, the extended error, termination, and string helpers.
#include <ctime>

#include "machine/dos_file_state.h"
#include "machine/machine.h"
#include "machine/machine_stop.h"

namespace lyn::machine {

namespace {

// Converts between clock readings, host time stamps and DOS's packed 16-bit time and date words,
// sets the machine clock after range checks, and moves zero-terminated strings to and from
// emulated memory. Both directions of the stamp conversion go through local time, and packing
// drops odd seconds. The date and time setters read the clock, replace their own fields and write
// the whole reading back, so the other half is kept.
bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, because it indexes the table directly.
int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

}  // namespace

// Packed time: hours in bits 11-15, minutes 5-10, seconds / 2 in 0-4.
// Packed date: year - 1980 in bits 9-15, month 5-8, day 0-4.
void pack_local(const LocalDateTime& when, uint16_t& time, uint16_t& date) {
    // Seven bits hold the year, so 1980 + 127 = 2107 is the last one that fits.
    int year = when.year < 1980 ? 1980 : (when.year > 2107 ? 2107 : when.year);
    // 13:45:30 packs as 13 * 2048 + 45 * 32 + 15 = 6DAFh; 14 July 1995 packs as 15 * 512 + 7 * 32
    // + 14 = 1EEEh.
    time = static_cast<uint16_t>((when.hour << 11) | (when.minute << 5) | (when.second / 2));
    date = static_cast<uint16_t>(((year - 1980) << 9) | (when.month << 5) | when.day);
    if (when.year < 1980) date = (1 << 5) | 1;  // 1 January 1980, the earliest DOS date
}

void pack_date_time(int64_t host_seconds, uint16_t& time, uint16_t& date) {
    std::time_t t = static_cast<std::time_t>(host_seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    pack_local({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0}, time,
               date);
}

int64_t unpack_date_time(uint16_t time, uint16_t date) {
    std::tm tm{};
    tm.tm_year = 80 + (date >> 9);
    tm.tm_mon = ((date >> 5) & 0x0F) - 1;
    tm.tm_mday = date & 0x1F;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 0x3F;
    tm.tm_sec = (time & 0x1F) * 2;
    // A negative value lets mktime work out whether daylight saving applied on that date.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

LocalDateTime Dos::date_time() const { return m_machine.clock().now(); }

DosResult Dos::set_date(int year, int month, int day) {
    auto& s = *m_files;
    // The day test comes last, so days_in_month is reached only with a month in range. 29 February
    // passes for 2000 and fails for 2001.
    if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month))
        return fail(s, dos_error::kInvalidData);
    LocalDateTime now = m_machine.clock().now();
    now.year = year;
    now.month = month;
    now.day = day;
    m_machine.clock().set(now);
    return succeed(s);
}

DosResult Dos::set_time(int hour, int minute, int second, int hundredths) {
    auto& s = *m_files;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || hundredths < 0 ||
        hundredths > 99)
        return fail(s, dos_error::kInvalidData);
    LocalDateTime now = m_machine.clock().now();
    now.hour = hour;
    now.minute = minute;
    now.second = second;
    now.hundredths = hundredths;
    m_machine.clock().set(now);
    return succeed(s);
}

bool Dos::break_checking() const { return m_files->break_checking; }
void Dos::set_break_checking(bool on) { m_files->break_checking = on; }
const DosExtendedError& Dos::last_error() const { return m_files->last_error; }
int Dos::exit_code() const { return m_files->exit_code; }

// Does not return: the exit code is stored first, then the exception unwinds to whoever runs the
// machine.
void Dos::terminate(uint8_t code) {
    m_files->exit_code = code;
    throw MachineStop{code};
}

std::string read_asciiz(Machine& machine, FarPtr at, size_t max) {
    std::string text;
    auto& mem = machine.memory();
    // Up to max + 1 characters are taken, so an overlong string comes back longer than max and can
    // be told from one that just fits.
    for (size_t i = 0; i <= max; ++i) {
        uint8_t c = mem.read8(at + static_cast<uint16_t>(i));
        if (c == 0) return text;
        text.push_back(static_cast<char>(c));
    }
    return text;  // longer than max: the caller's name check refuses it
}

// Needs room for text.size() + 1 bytes at the target, the last being the terminating zero.
void write_asciiz(Machine& machine, FarPtr at, std::string_view text) {
    auto& mem = machine.memory();
    mem.write_block(at.linear(), text.data(), static_cast<uint32_t>(text.size()));
    mem.write8(at + static_cast<uint16_t>(text.size()), 0);
}

}  // namespace lyn::machine
