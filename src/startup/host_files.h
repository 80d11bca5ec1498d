// Host files named on the command line, as DOS sees them.
#pragma once
#include <string>

namespace lyn::machine {
class Dos;
}

namespace lyn::startup {

// The DOS path of an existing host file: its path inside a drive (8.3 names and
// aliases), else inside its own directory, given the first free drive letter
// from D:. Empty when there is no such file or no free letter.
std::string dos_path_for(machine::Dos& dos, const std::string& host_file);

// Why a host file cannot be read ("No such file or directory", "Is a directory"),
// empty when it can.
std::string unreadable_reason(const std::string& host_file);

// The running executable's host path (argv0 when the system cannot say).
std::string executable_path(const std::string& argv0);

}  // namespace lyn::startup
