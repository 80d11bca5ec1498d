// DOS drives over host directories: 8.3 names, path parsing, case-insensitive
// lookup that never leaves the drive, and the directory services.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "machine/dos_file_state.h"
#include "machine/machine.h"

namespace lyn::machine {

namespace {

// clang-format off
// Function 59h: class, suggested action and locus for each error code.
struct ErrorFacts { uint16_t code; uint8_t error_class, action, locus; };
// Searched by fail on each error. The order of rows does not matter, but a code without a row gets
// the defaults set there.
constexpr ErrorFacts kErrorFacts[] = {
    // code                              class action locus
    {dos_error::kInvalidFunction,          7,    4,    1},
    {dos_error::kFileNotFound,             8,    3,    2},
    {dos_error::kPathNotFound,             8,    3,    2},
    {dos_error::kTooManyOpenFiles,         1,    4,    1},
    {dos_error::kAccessDenied,             3,    3,    2},
    {dos_error::kInvalidHandle,            7,    4,    1},
    {dos_error::kInsufficientMemory,       1,    5,    5},
    {dos_error::kInvalidAccess,            7,    4,    1},
    {dos_error::kInvalidData,              9,    3,    1},
    {dos_error::kInvalidDrive,             8,    3,    2},
    {dos_error::kCurrentDirectory,         3,    3,    2},
    {dos_error::kNotSameDevice,           13,    3,    2},
    {dos_error::kNoMoreFiles,              8,    3,    2},
    {dos_error::kWriteProtect,            11,    7,    2},
    {dos_error::kDriveNotReady,            2,    7,    2},
    {dos_error::kSeekError,               11,    4,    2},
    {dos_error::kOutOfPaper,               2,    7,    4},
    {dos_error::kWriteFault,              13,    4,    4},
    {dos_error::kReadFault,               13,    4,    4},
    {dos_error::kGeneralFailure,          13,    4,    2},
    {dos_error::kSharingViolation,        10,    2,    2},
    {dos_error::kLockViolation,           10,    2,    2},
    {dos_error::kFileExists,              12,    3,    2},
};
// clang-format on

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool name_char(unsigned char c) {
    if (c >= 0x80) return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    // strchr also finds the terminating zero of its string, so a zero byte has to be excluded
    // separately.
    return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

// Changes ASCII letters only, whatever the locale. Bytes from 80h up pass through and the length
// stays the same, which the length test in find_host_entry relies on.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The check for a trailing slash matters when a drive is rooted at "/", where the join would
// otherwise begin with two slashes.
std::string host_join(const std::string& dir, const std::string& name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// Device and inode together identify the file for the attribute overlay. `writable` reflects the
// owner's write bit in the mode, not a test of whether this process may write.
void fill_info(const struct stat& st, HostTarget& out) {
    out.exists = true;
    out.is_directory = S_ISDIR(st.st_mode);
    out.info.dev = st.st_dev;
    out.info.ino = st.st_ino;
    out.info.size = static_cast<uint64_t>(st.st_size);
    out.info.mtime = st.st_mtime;
    out.info.writable = (st.st_mode & S_IWUSR) != 0;
}

}  // namespace

// Directory services return their errors through here, so that the extended error details are
// stored along with the returned code. An unlisted code keeps class 13, action 4 and locus 1.
DosResult fail(DosFileState& s, uint16_t error) {
    DosExtendedError e{error, 13, 4, 1};
    for (const auto& f : kErrorFacts)
        if (f.code == error) e = {error, f.error_class, f.action, f.locus};
    s.last_error = e;
    return {0, error, 0};
}

// The state parameter is deliberately unnamed: success leaves last_error as it was, so the details
// of an earlier failure stay readable.
DosResult succeed(DosFileState&, uint16_t value) { return {value, 0, 0}; }

// Maps errno to a DOS code without storing it; callers pass the result to fail. Several host
// errors share one code, for instance a directory that is not empty and a name that already exists
// both become kAccessDenied.
uint16_t host_error(int error_number) {
    switch (error_number) {
        case ENOENT: return dos_error::kFileNotFound;
        case ENOTDIR: return dos_error::kPathNotFound;
        case EACCES:
        case EPERM:
        case EISDIR:
        case ENOTEMPTY:
        case EEXIST:
        case ELOOP: return dos_error::kAccessDenied;
        case EMFILE:
        case ENFILE: return dos_error::kTooManyOpenFiles;
        case EROFS: return dos_error::kWriteProtect;
        case EXDEV: return dos_error::kNotSameDevice;
        case ENAMETOOLONG: return dos_error::kPathNotFound;
        default: return dos_error::kGeneralFailure;
    }
}

// ==== Names ====

bool normalise_component(std::string_view component, bool allow_wildcards, std::string& out) {
    // One dot at most, one to eight characters before it and up to three after: "readme.txt"
    // becomes "README.TXT", "a.b.c" is refused. With an empty extension the dot is dropped, so
    // "README." gives "README". Wildcards are kept as typed, and `*` counts as one character.
    out.clear();
    size_t dot = component.find('.');
    std::string_view base = component.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : component.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (ext.find('.') != std::string_view::npos) return false;
    auto ok = [&](char c) {
        return name_char(static_cast<unsigned char>(c)) || (allow_wildcards && (c == '?' || c == '*'));
    };
    for (char c : base)
        if (!ok(c)) return false;
    for (char c : ext)
        if (!ok(c)) return false;
    for (char c : base) out.push_back(upper(c));
    if (!ext.empty()) {
        out.push_back('.');
        for (char c : ext) out.push_back(upper(c));
    }
    return true;
}

// Compares the part before the first dot, without regard to case, after removing one trailing
// colon. A device name is therefore recognised with a colon or an extension attached. The result
// indexes kDevices, or is -1.
int device_index(std::string_view component) {
    if (!component.empty() && component.back() == ':') component.remove_suffix(1);
    std::string_view base = component.substr(0, component.find('.'));
    // The limit of eight also guards the copy below: name holds nine bytes, and the last must stay
    // zero for strcmp.
    if (base.empty() || base.size() > 8) return -1;
    char name[9] = {};
    for (size_t i = 0; i < base.size(); ++i) name[i] = upper(base[i]);
    for (int i = 0; i < kDeviceCount; ++i)
        if (std::strcmp(name, kDevices[i].name) == 0) return i;
    return -1;
}

// Turns DOS text into a drive and a list of normalised parts, looking at drive state but not at
// the host disk. It returns 0 or an error code and leaves the call to fail to its caller. bad_name
// is the error for an invalid last component, since services differ there; an invalid earlier one
// gives kPathNotFound.
uint16_t parse_path(DosFileState& s, std::string_view text, bool allow_wildcards, uint16_t bad_name, DosPath& out) {
    out = DosPath{};
    out.drive = s.current_drive;
    if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]))) {
        out.drive = static_cast<uint8_t>(upper(text[0]) - 'A');
        text.remove_prefix(2);
    }
    if (out.drive >= kDriveCount || s.drives[out.drive].host_root.empty()) return dos_error::kInvalidDrive;
    // Empty text, or a bare "C:", means the drive's current directory.
    if (text.empty()) {
        out.parts = s.drives[out.drive].cwd;
        return 0;
    }
    if (is_separator(text[0])) {
        text.remove_prefix(1);
    } else {
        // A relative path starts from the current directory of the drive it names, not of the
        // current drive. If C: is in \GAMES, "C:X.TXT" becomes \GAMES\X.TXT whichever drive is
        // current.
        out.parts = s.drives[out.drive].cwd;
    }
    std::string component;
    while (!text.empty()) {
        size_t end = 0;
        while (end < text.size() && !is_separator(text[end])) ++end;
        std::string_view piece = text.substr(0, end);
        bool last = end == text.size() || end + 1 == text.size();  // a trailing backslash is allowed
        text.remove_prefix(end == text.size() ? end : end + 1);
        if (piece.empty()) return dos_error::kPathNotFound;  // "A\\B"
        if (piece == ".") continue;
        if (piece == "..") {
            // As DOS does, ".." at the root stays at the root.
            if (!out.parts.empty()) out.parts.pop_back();
            continue;
        }
        if (last) {
            // Devices are looked for before the name is normalised, because "NAME:" with its colon
            // would fail as a file name. Only the last component can be a device.
            int device = device_index(piece);
            if (device >= 0) {
                out.device = device;
                out.parts.emplace_back(kDevices[device].name);
                return 0;
            }
        }
        if (!normalise_component(piece, last && allow_wildcards, component))
            return last ? bad_name : dos_error::kPathNotFound;
        if (last && component.find_first_of("?*") != std::string::npos) out.wildcards = true;
        out.parts.push_back(component);
    }
    return 0;
}

// Gives "C:\DIR\FILE" for files and "C:\" for the root. Devices get a forward slash after the
// colon, without any directory.
std::string canonical_name(const DosPath& path) {
    std::string name(1, static_cast<char>('A' + path.drive));
    name += ":";
    if (path.device >= 0) return name + "/" + kDevices[path.device].name;
    name += "\\";
    for (size_t i = 0; i < path.parts.size(); ++i) {
        if (i) name += "\\";
        name += path.parts[i];
    }
    return name;
}

// ==== Host lookup ====

bool within_root(const std::string& root, const std::string& host_path) {
    if (host_path == root) return true;
    if (root == "/") return true;
    return host_path.size() > root.size() && host_path.compare(0, root.size(), root) == 0 &&
           host_path[root.size()] == '/';
}

// Finds one component in one host directory: first by the exact upper-case name, then by a scan
// that ignores case, then through alias_in. False means not found and leaves host_path untouched.
// True with `blocked` set means the entry exists but is a link that must not be followed.
bool find_host_entry(const DosFileState& s, uint8_t drive, const std::string& dir, const std::string& dos_name,
                     std::string& host_path, bool& blocked) {
    blocked = false;
    std::string found;
    struct stat st {};
    // The usual case, a file of the upper-case name, needs no directory scan.
    std::string direct = host_join(dir, dos_name);
    // lstat examines the entry itself. With stat a link would look like its target, and the check
    // on links below would not run.
    if (::lstat(direct.c_str(), &st) == 0) {
        found = direct;
    } else {
        DIR* d = ::opendir(dir.c_str());
        if (!d) return false;
        std::vector<std::string> matches;
        std::string upper_name;
        while (dirent* e = ::readdir(d)) {
            std::string_view n = e->d_name;
            if (n == "." || n == ".." || n.size() != dos_name.size()) continue;
            upper_name.assign(n);
            for (char& c : upper_name) c = upper(c);
            if (upper_name == dos_name) matches.emplace_back(n);
        }
        ::closedir(d);
        if (matches.empty()) {
            std::string aliased = alias_in(dir, dos_name);
            if (aliased.empty()) return false;
            matches.push_back(aliased);
        }
        // readdir promises no order, so when "Readme" and "README2"-style neighbours are filtered
        // down to several spellings of one name, sorting fixes which of them is used.
        std::sort(matches.begin(), matches.end());  // the same host file every time
        found = host_join(dir, matches.front());
        if (::lstat(found.c_str(), &st) != 0) return false;
    }
    if (S_ISLNK(st.st_mode)) {
        // A link is followed only while it stays inside the drive.
        char resolved[PATH_MAX];
        // A link whose target is missing makes realpath fail and is therefore blocked as well.
        if (!::realpath(found.c_str(), resolved) || !within_root(s.drives[drive].host_root, resolved)) {
            blocked = true;
            host_path = found;
            return true;
        }
        host_path = resolved;
        return true;
    }
    host_path = found;
    return true;
}

// Tests the host directory on each call, because it can disappear while the drive is attached. The
// test is also passed to critical_error, whose return value becomes the result.
uint16_t check_drive_ready(DosFileState& s, uint8_t drive) {
    auto ready = [&] {
        struct stat st {};
        return ::stat(s.drives[drive].host_root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    if (ready()) return 0;
    return critical_error(s, false, false, drive, 0x02, ready);
}

// Resolves a path one component at a time, so each link on the way is checked against the drive
// root. A missing parent is an error, but a missing last component returns 0 with `exists` false,
// and out.path then tells where to create it.
uint16_t locate(DosFileState& s, const DosPath& path, HostTarget& out) {
    out = HostTarget{};
    if (uint16_t e = check_drive_ready(s, path.drive)) return e;
    const std::string& root = s.drives[path.drive].host_root;
    std::string dir = root;
    bool blocked = false;
    std::string next;
    for (size_t i = 0; i + 1 < path.parts.size(); ++i) {
        if (!find_host_entry(s, path.drive, dir, path.parts[i], next, blocked) || blocked)
            return dos_error::kPathNotFound;
        struct stat st {};
        if (::stat(next.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dos_error::kPathNotFound;
        dir = next;
    }
    out.directory = dir;
    struct stat st {};
    if (path.parts.empty()) {
        out.is_root = true;
        out.path = root;
        if (::stat(root.c_str(), &st) == 0) fill_info(st, out);
        return 0;
    }
    const std::string& name = path.parts.back();
    if (!find_host_entry(s, path.drive, dir, name, next, blocked)) {
        out.path = host_join(dir, name);
        return 0;
    }
    out.path = next;
    // A blocked link counts as existing, so that nothing is created in its place, but its file
    // information stays unfilled. Callers that open or enter a target have to test `blocked` too.
    if (blocked) {
        out.exists = true;
        out.blocked = true;
        return 0;
    }
    if (::stat(next.c_str(), &st) == 0) fill_info(st, out);
    return 0;
}

uint8_t file_attributes(DosFileState& s, const HostTarget& target) {
    uint8_t attributes = target.is_directory ? dos_attr::kDirectory : dos_attr::kArchive;
    auto it = s.attribute_overlay.find({target.info.dev, target.info.ino});
    // An overlay entry replaces everything but the directory bit, so a stored 0 also clears the
    // archive bit. A file without host write permission still comes out read-only, whatever the
    // overlay says.
    if (it != s.attribute_overlay.end())
        attributes = static_cast<uint8_t>((attributes & dos_attr::kDirectory) | it->second);
    if (!target.is_directory && !target.info.writable) attributes |= dos_attr::kReadOnly;
    return attributes;
}

// ==== Drives and directories ====

uint8_t Dos::current_drive() const { return m_files->current_drive; }

bool Dos::drive_present(uint8_t drive) const {
    return drive < kDriveCount && !m_files->drives[drive].host_root.empty();
}

// Reports success even for an absent drive, so a caller that needs to know compares current_drive
// afterwards.
DosResult Dos::set_current_drive(uint8_t drive) {
    // As DOS, an absent drive leaves the current one; the answer is the number of drive letters.
    if (drive_present(drive)) m_files->current_drive = drive;
    return {5, 0, 0};
}

DosResult Dos::current_directory(uint8_t drive, std::string& out) {
    auto& s = *m_files;
    // Drive 0 stands for the current drive, 1 for A:, 2 for B:, while the internal index starts at
    // 0 for A:.
    uint8_t d = drive == 0 ? s.current_drive : static_cast<uint8_t>(drive - 1);
    if (!drive_present(d)) return fail(s, dos_error::kInvalidDrive);
    // The text has neither drive nor leading backslash, so the root gives an empty string.
    out.clear();
    for (const auto& part : s.drives[d].cwd) {
        if (!out.empty()) out += "\\";
        out += part;
    }
    return succeed(s);
}

// Sets the current directory of the drive named in the path and leaves the current drive alone.
// The stored parts are already normalised, which lets remove_directory compare them directly.
DosResult Dos::change_directory(std::string_view path) {
    auto& s = *m_files;
    DosPath p;
    if (uint16_t e = parse_path(s, path, false, dos_error::kPathNotFound, p)) return fail(s, e);
    if (p.device >= 0) return fail(s, dos_error::kPathNotFound);
    HostTarget t;
    if (uint16_t e = locate(s, p, t)) return fail(s, e);
    if (!t.exists || t.blocked || !t.is_directory) return fail(s, dos_error::kPathNotFound);
    // The DOS form of a path of 64 characters at most.
    if (canonical_name(p).size() > 66) return fail(s, dos_error::kPathNotFound);
    s.drives[p.drive].cwd = p.parts;
    return succeed(s);
}

DosResult Dos::make_directory(std::string_view path) {
    auto& s = *m_files;
    DosPath p;
    if (uint16_t e = parse_path(s, path, false, dos_error::kPathNotFound, p)) return fail(s, e);
    if (p.device >= 0 || p.parts.empty()) return fail(s, dos_error::kAccessDenied);
    if (canonical_name(p).size() > 66) return fail(s, dos_error::kPathNotFound);
    HostTarget t;
    if (uint16_t e = locate(s, p, t)) return fail(s, e);
    // This includes a blocked link and a plain file of the same name.
    if (t.exists) return fail(s, dos_error::kAccessDenied);
    if (::mkdir(t.path.c_str(), 0777) != 0) return fail(s, host_error(errno));
    return succeed(s);
}

DosResult Dos::remove_directory(std::string_view path) {
    auto& s = *m_files;
    DosPath p;
    if (uint16_t e = parse_path(s, path, false, dos_error::kPathNotFound, p)) return fail(s, e);
    if (p.device >= 0) return fail(s, dos_error::kPathNotFound);
    HostTarget t;
    if (uint16_t e = locate(s, p, t)) return fail(s, e);
    if (t.is_root) return fail(s, dos_error::kAccessDenied);
    if (!t.exists || t.blocked || !t.is_directory) return fail(s, dos_error::kPathNotFound);
    // No drive's current directory may go (DOS refuses with its own error).
    for (uint8_t d = 0; d < kDriveCount; ++d) {
        const auto& cwd = s.drives[d].cwd;
        // The prefix comparison also protects parents: with \A\B current, both \A and \A\B are
        // refused. The size test comes first so that std::equal cannot read past the end of cwd.
        if (d == p.drive && cwd.size() >= p.parts.size() && std::equal(p.parts.begin(), p.parts.end(), cwd.begin()))
            return fail(s, dos_error::kCurrentDirectory);
    }
    if (::rmdir(t.path.c_str()) != 0)
        return fail(s, errno == ENOENT ? dos_error::kPathNotFound : dos_error::kAccessDenied);
    return succeed(s);
}

// Works on the text alone, so the file need not exist and wildcards may remain in the answer. The
// drive must be attached, though, as parse_path checks that.
DosResult Dos::truename(std::string_view path, std::string& out) {
    auto& s = *m_files;
    DosPath p;
    if (uint16_t e = parse_path(s, path, true, dos_error::kFileNotFound, p)) return fail(s, e);
    out = canonical_name(p);
    return succeed(s);
}

// The last component may be missing; the answer is then the host path under which it would be
// created.
DosResult Dos::host_path(std::string_view path, std::string& out) {
    auto& s = *m_files;
    DosPath p;
    if (uint16_t e = parse_path(s, path, false, dos_error::kFileNotFound, p)) return fail(s, e);
    if (p.device >= 0) return fail(s, dos_error::kFileNotFound);
    HostTarget t;
    if (uint16_t e = locate(s, p, t)) return fail(s, e);
    out = t.path;
    return succeed(s);
}

// The reverse of host_path: takes the first drive, in letter order, whose root contains the
// resolved file, and translates each component through directory_names. The result is empty if the
// file does not exist, lies outside the drives, is itself a root, or has a component without a DOS
// name.
std::string Dos::dos_path_of(const std::string& host_file) const {
    const auto& s = *m_files;
    char resolved[PATH_MAX];
    if (!::realpath(host_file.c_str(), resolved)) return {};
    const std::string target = resolved;
    for (uint8_t d = 0; d < kDriveCount; ++d) {
        const std::string& root = s.drives[d].host_root;
        if (root.empty() || !within_root(root, target) || target == root) continue;
        std::string dos = std::string(1, static_cast<char>('A' + d)) + ":";
        std::string dir = root;
        // Skips the root and its slash: for "/srv/c/games/x.txt" under "/srv/c" it starts at 7,
        // takes "games" up to 12 and goes on at 13. The root "/" is its own slash, so it starts at
        // 1.
        size_t at = root == "/" ? 1 : root.size() + 1;
        while (at <= target.size()) {
            size_t end = target.find('/', at);
            if (end == std::string::npos) end = target.size();
            const std::string host = target.substr(at, end - at);
            std::string name;
            for (const auto& entry : directory_names(dir))
                if (entry.host == host) name = entry.dos;
            if (name.empty()) return {};
            dos += "\\" + name;
            dir = host_join(dir, host);
            at = end + 1;
        }
        return dos;
    }
    return {};
}

// Fills a free drive slot and refuses one already in use. The root is stored in resolved form
// because within_root compares it with the output of realpath.
bool Dos::attach_drive(uint8_t drive, const std::string& host_dir) {
    auto& s = *m_files;
    char resolved[PATH_MAX];
    struct stat st {};
    if (drive >= kDriveCount || !s.drives[drive].host_root.empty()) return false;
    if (!::realpath(host_dir.c_str(), resolved) || ::stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    s.drives[drive].host_root = resolved;
    s.drives[drive].cwd.clear();
    return true;
}

DosResult Dos::disk_free(uint8_t drive, DosDiskFree& out) {
    auto& s = *m_files;
    uint8_t d = drive == 0 ? s.current_drive : static_cast<uint8_t>(drive - 1);
    out = DosDiskFree{};
    if (!drive_present(d)) return fail(s, dos_error::kInvalidDrive);
    if (uint16_t e = check_drive_ready(s, d)) return fail(s, e);
    struct statvfs vfs {};
    if (::statvfs(s.drives[d].host_root.c_str(), &vfs) != 0) return fail(s, dos_error::kDriveNotReady);
    // 32 KB clusters and at most 65,524 of them, as the largest FAT16 volume.
    constexpr uint64_t kCluster = 64 * 512;
    constexpr uint64_t kMaxClusters = 65524;
    uint64_t total = uint64_t{vfs.f_blocks} * vfs.f_frsize / kCluster;
    uint64_t free = uint64_t{vfs.f_bavail} * vfs.f_frsize / kCluster;
    out.sectors_per_cluster = 64;
    out.bytes_per_sector = 512;
    // Clamping has to come before the cast to 16 bits. A volume of 100 GiB has 3,276,800 clusters
    // of 32 KB, which the cast alone would turn into 0; clamped, it reports 65,524.
    out.total_clusters = static_cast<uint16_t>(std::min(total, kMaxClusters));
    out.free_clusters = static_cast<uint16_t>(std::min(free, kMaxClusters));
    return succeed(s);
}

}  // namespace lyn::machine
