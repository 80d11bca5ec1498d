// A batch run ended from outside (SIGTERM, SIGINT, SIGHUP): what the program
// printed reaches stdout, a running SHELL command ends with the system, and the
// process ends by the same signal, so that its status says which.
#pragma once

namespace lyn::startup {

class RunSignals {
public:
    RunSignals();  // before any other thread starts, so that they all leave the signals to it
    ~RunSignals();
    RunSignals(const RunSignals&) = delete;
    RunSignals& operator=(const RunSignals&) = delete;
};

}  // namespace lyn::startup
