// What the virtual PC is built as: chosen on the command line, fixed at power-on.
#pragma once
#include <cstdint>
#include <string>

namespace lyn::machine {

enum class CpuClass : uint8_t { i8088, i80286 };

// Display adapter models; the graphics issue fills in the rest.
enum class AdapterModel : uint8_t { Mda, Hercules, Cga, Ega, Vga };

struct MachineConfig {
    std::string drive_c;  // host directory of C:; empty = current directory
    CpuClass cpu = CpuClass::i80286;
    std::string bios_date = "06/15/92";  // MM/DD/YY at F000:FFF5
    uint16_t conventional_kb = 640;      // top of conventional memory
    uint8_t dos_major = 6, dos_minor = 22;
    AdapterModel adapter = AdapterModel::Vga;
    bool monochrome_monitor = false;
    uint8_t mouse_buttons = 2;  // 0: no mouse driver on 33h
    uint32_t ems_kb = 2048;     // expanded memory; 0: no manager on 67h
    std::string lpt_files[4] = {"LPT1.PRN", "LPT2.PRN", "LPT3.PRN", "LPT4.PRN"};
    std::string com_files[4];                  // empty: the port answers as unconnected
    std::string program_path = "C:\\LYN.EXE";  // argv[0] as DOS sees it
    std::string command_tail;                  // the DOS command tail
    // Recorded and replayed sessions: the clock starts here (local wall time,
    // ms since 1970) and moves only with the timer ticks; < 0: the host's clock.
    int64_t clock_start_ms = -1;
};

}  // namespace lyn::machine
