// Whether the editor may read keys with the enhanced BIOS keyboard functions.
#include "machine/machine.h"
#include "startup/entry.h"

namespace lyn::startup {

using system::System;

namespace {

// The year digits of the BIOS date MM/DD/YY at F000:FFF5.
constexpr uint32_t kBiosYearTens = 0xFFFFB;
constexpr uint32_t kBiosYearUnits = 0xFFFFC;

// Enhanced keyboards came with BIOSes from 1988 on: years 88-99 and 00-09.
bool bios_date_late_enough(machine::Machine& m) {
    char tens = static_cast<char>(m.memory().read8(kBiosYearTens));
    char units = static_cast<char>(m.memory().read8(kBiosYearUnits));
    return tens == '0' || tens == '9' || (tens == '8' && units > '7');
}

}  // namespace

uint8_t detect_enhanced_keyboard(System& s) {
    if (s.config.plain_keyboard) return 0;
    // An 8086/8088 pushes the decremented stack pointer; the machine knows its class.
    if (s.machine.config().cpu == machine::CpuClass::i8088) return 0;
    return bios_date_late_enough(s.machine) ? 1 : 0;
}

}  // namespace lyn::startup
