// Thrown when the host ends the session (window closed, key script used up):
// the process ends with the status given, after the host writes its dumps.
#pragma once

namespace lyn::machine {

struct MachineStop {
    int exit_status = 0;
};

}  // namespace lyn::machine
