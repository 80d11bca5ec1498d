// The program a recorded session starts with travels in its recording, so
// that a bug report is one file.
#pragma once
#include <vector>

#include "machine/session_recording.h"
#include "startup/command_line.h"

namespace lyn::startup {

// The program file named on the command line (FILE, +FILE, + FILE, --run
// FILE) as the session finds it; none when there is no such file.
std::vector<machine::RecordedFile> session_files_of(const CommandLine& cl);

// Writes each recorded file that is missing where the session finds it.
// Throws CommandLineError when one is there with other contents: the replay
// would not be of the recorded session, and the user's file stays as it is.
void restore_session_files(const CommandLine& cl, const std::vector<machine::RecordedFile>& files);

}  // namespace lyn::startup
