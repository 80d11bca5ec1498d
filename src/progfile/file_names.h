// File names of program files and listings: the wanted extension, and the
// replacement of a file with its backup that every writer goes through.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lyn::machine {
class Dos;
class DosStream;
}  // namespace lyn::machine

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

// How a save treats the backup of the file it replaces.
enum class Backup : uint8_t {
    Make,  // an old file of at least 100 bytes becomes the backup, replacing an older one
    Keep,  // an existing backup stays as it is (after a failed load it may be the good copy)
};

// Writes the file `name` so that no failure loses what was there: write() fills a
// temporary file in the same folder; only when it is complete and closed does the
// old file become the backup and the new one take the name. A failure removes the
// temporary file and leaves the old file and its backup as they were. False then.
bool write_replacing(machine::Dos& dos, std::string_view name, Backup backup,
                     const std::function<bool(machine::DosStream&)>& write);

// Whether saving `name` with Backup::Make would replace a backup that exists now.
bool save_replaces_backup(machine::Dos& dos, std::string_view name);

}  // namespace lyn::progfile
