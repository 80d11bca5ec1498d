// File names of program files and listings: the wanted extension, and the
// backup that every writer makes before it overwrites a file.
#pragma once
#include <string>
#include <string_view>

namespace lyn::machine {
class Dos;
}

namespace lyn::progfile {

inline constexpr std::string_view kProgramExtension = "LYN";
inline constexpr std::string_view kListingExtension = "LST";
// Files shorter than this are simply overwritten.
inline constexpr unsigned kBackupThresholdBytes = 100;

// The name as the operation uses it: no extension gets the wanted one; LYN and
// LST swap to the wanted one; any other extension stays as typed.
std::string prepare_file_name(std::string_view name, std::string_view wanted_extension);

// The name with its extension replaced by BAK (appended when it has none).
std::string backup_name(std::string_view name);

// Renames an existing file of at least 100 bytes to its backup name, deleting an
// older backup first. Failures leave the file to be overwritten, as a short one is.
void make_backup(machine::Dos& dos, std::string_view name);

}  // namespace lyn::progfile
