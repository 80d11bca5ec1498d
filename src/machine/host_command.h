// Running a command line through the host's shell, for SHELL: the virtual PC
// has no command interpreter of its own, so the host's takes its place.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace lyn::machine {

struct HostCommand {
    std::string command;
    std::string directory;  // host directory to run in (the current DOS directory)
    // What the command writes to its standard output and error, as it comes.
    std::function<void(const uint8_t* bytes, size_t count)> output;
    // Asked between reads; true ends the command (a break).
    std::function<bool()> stop;
};

// Runs the command with no standard input and returns its exit status (0-255),
// 255 + the signal number when a signal ended it, or -1 when it could not start.
int run_host_command(const HostCommand& command);

// Ends the command that is running, if any, with its process group. Safe to call
// from another thread, when the system itself is being ended by a signal.
void end_running_host_command(int signal_number);

}  // namespace lyn::machine
