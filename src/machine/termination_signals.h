// SIGTERM and SIGHUP asked of a session that keeps work: the signal is noted
// and the session ends at its next service of the machine, after whoever keeps
// the work has saved what it needs. A second signal ends the process at once.
#pragma once

namespace lyn::machine {

// Idempotent; a signal the parent set to be ignored stays ignored.
void install_termination_signals();
// The signal that asked the session to end, or 0.
int termination_signal();

}  // namespace lyn::machine
