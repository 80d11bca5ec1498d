// The process entry after the command line is parsed: the tool modes, or the
// machine with its host and the system's own start-up.
#pragma once
#include "startup/command_line.h"

namespace lyn::startup {

int program_entry(const CommandLine& cl);

// The machine the options ask for (drive C, processor, BIOS date, memory, adapter, ports).
machine::MachineConfig machine_config_for(const CommandLine& cl);
// The executable's host directory when it lies outside drive C, else empty.
std::string program_host_dir(const CommandLine& cl);

}  // namespace lyn::startup
