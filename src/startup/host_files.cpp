// Host files named on the command line: their DOS paths, why they cannot be read.
#include "startup/host_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "machine/dos.h"

namespace lyn::startup {

namespace {
constexpr uint8_t kFirstSpareDrive = 3;  // D:
constexpr uint8_t kLastDrive = 4;        // E:, as LASTDRIVE sets it
}  // namespace

std::string dos_path_for(machine::Dos& dos, const std::string& host_file) {
    struct stat st {};
    // Directories, devices and missing files all end here with an empty path, before a drive
    // letter is spent on them.
    if (::stat(host_file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    if (std::string path = dos.dos_path_of(host_file); !path.empty()) return path;
    std::error_code error;
    const std::string dir = std::filesystem::absolute(host_file, error).parent_path().string();
    // Tries D:, then E:. Once the file's directory is attached as a drive, the same lookup that
    // failed above is asked again for the path.
    for (uint8_t drive = kFirstSpareDrive; drive <= kLastDrive; ++drive)
        if (dos.attach_drive(drive, dir)) return dos.dos_path_of(host_file);
    return {};
}

// The directory test comes before access(), which would accept a readable directory. errno is read
// straight after the call that set it.
std::string unreadable_reason(const std::string& host_file) {
    struct stat st {};
    if (::stat(host_file.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    if (::access(host_file.c_str(), R_OK) != 0) return std::strerror(errno);
    return {};
}

std::string executable_path(const std::string& argv0) {
    char self[PATH_MAX];
    // readlink() writes no closing zero, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return argv0;
    return std::string(self, static_cast<size_t>(n));
}

}  // namespace lyn::startup
