// DOS file services, inside: drives over host directories, the system file
// table behind the handles, region locks, devices and the helpers the
// dos_*.cpp files share. Nothing outside src/machine/dos_*.cpp includes this.
#pragma once
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/dos.h"

namespace lyn::machine {

class Machine;

// ==== Devices ====

enum class DeviceKind : uint8_t { Con, Nul, Lpt, Com, Clock };

struct DeviceEntry {
    const char* name;
    DeviceKind kind;
    uint8_t unit;   // LPT or COM number, 0-based
    uint16_t info;  // 44h/00h answer before raw mode is switched on
    uint16_t header_attributes;
};

// clang-format off
//                                   name       kind               unit  info    header attributes
inline constexpr DeviceEntry kDevices[] = {
    {"CON",    DeviceKind::Con,   0, 0x80D3, 0x8013},
    {"AUX",    DeviceKind::Com,   0, 0x80C0, 0x8000},
    {"PRN",    DeviceKind::Lpt,   0, 0xA0C0, 0xA000},
    {"CLOCK$", DeviceKind::Clock, 0, 0x80C8, 0x8008},
    {"NUL",    DeviceKind::Nul,   0, 0x8084, 0x8004},
    {"COM1",   DeviceKind::Com,   0, 0x80C0, 0x8000},
    {"COM2",   DeviceKind::Com,   1, 0x80C0, 0x8000},
    {"COM3",   DeviceKind::Com,   2, 0x80C0, 0x8000},
    {"COM4",   DeviceKind::Com,   3, 0x80C0, 0x8000},
    {"LPT1",   DeviceKind::Lpt,   0, 0xA0C0, 0xA000},
    {"LPT2",   DeviceKind::Lpt,   1, 0xA0C0, 0xA000},
    {"LPT3",   DeviceKind::Lpt,   2, 0xA0C0, 0xA000},
    {"LPT4",   DeviceKind::Lpt,   3, 0xA0C0, 0xA000},
};
// clang-format on
inline constexpr int kDeviceCount = static_cast<int>(sizeof(kDevices) / sizeof(kDevices[0]));
inline constexpr int kConDevice = 0;
inline constexpr int kAuxDevice = 1;
inline constexpr int kPrnDevice = 2;

// Device headers (18 bytes each, in table order) live in DOS's own area.
inline constexpr uint16_t kDeviceHeaderSegment = 0x0060;
inline constexpr uint16_t kDeviceHeaderSize = 18;

// Device index for a name component ("LPT1", "lpt1:", "NUL.TXT"), or -1.
int device_index(std::string_view component);

// ==== Drives and paths ====

inline constexpr int kDriveCount = 26;
inline constexpr uint8_t kDriveC = 2;

struct Drive {
    std::string host_root;         // empty: no such drive
    std::vector<std::string> cwd;  // upper-case components below the root
};

// A DOS path taken apart: drive, components below the root (upper case), and
// the device it names, if any.
struct DosPath {
    uint8_t drive = 0;
    std::vector<std::string> parts;
    int device = -1;
    bool wildcards = false;  // the last component holds ? or *
};

// The host object a DOS path reaches.
struct HostTarget {
    std::string directory;  // host directory that holds (or would hold) the entry
    std::string path;       // host path of the entry (an upper-case new name when absent)
    bool exists = false;
    bool is_directory = false;
    bool blocked = false;  // present but not reachable (a link out of the drive)
    bool is_root = false;
    struct stat_info {
        dev_t dev = 0;
        ino_t ino = 0;
        uint64_t size = 0;
        int64_t mtime = 0;
        bool writable = true;
    } info;
};

// ==== Handles ====

struct OpenFile {
    int refs = 0;  // handles that point here; 0 = free entry
    int fd = -1;
    int device = -1;   // index into kDevices, or -1 for a disk file
    uint8_t mode = 0;  // the open mode byte
    uint8_t drive = 0;
    uint32_t position = 0;
    uint16_t device_info = 0;
    bool written = false;
    bool append = false;  // the host appends every write at the end, atomically
    bool time_set = false;
    uint16_t time = 0, date = 0;  // as set by 57h/01h, stamped at close
    dev_t dev = 0;
    ino_t ino = 0;
    std::string dos_name;
};

struct RegionLock {
    int file;  // system file table index
    dev_t dev;
    ino_t ino;
    uint64_t offset;
    uint64_t length;
};

// A snapshot of one directory taken at find first, walked by find next.
struct FindSlot {
    uint32_t generation = 0;  // 0 = free
    uint64_t last_use = 0;
    std::vector<DosFindEntry> entries;
};

inline constexpr uint16_t kDefaultHandles = 20;
inline constexpr uint16_t kMaxHandles = 255;
inline constexpr int kSystemFiles = 100;
inline constexpr int kFindSlots = 16;
inline constexpr uint8_t kFreeHandle = 0xFF;

struct DosFileState {
    Machine* machine = nullptr;
    uint16_t psp_segment = 0;
    std::array<Drive, kDriveCount> drives;
    uint8_t current_drive = kDriveC;
    std::vector<OpenFile> files;   // the system file table
    std::vector<uint8_t> handles;  // the job file table: handle -> file index
    std::vector<RegionLock> locks;
    // Hidden, system and archive bits have no host form; they are kept here by file identity.
    std::map<std::pair<dev_t, ino_t>, uint8_t> attribute_overlay;
    std::array<FindSlot, kFindSlots> find_slots;
    uint32_t next_generation = 1;
    uint64_t find_clock = 0;
    FarPtr dta;
    DosExtendedError last_error;
    DosConsole console;
    std::array<int, 4> lpt_fd{-1, -1, -1, -1};
    std::array<int, 4> com_fd{-1, -1, -1, -1};
    std::array<int, 4> com_in_fd{-1, -1, -1, -1};  // reads the same file from its start
    std::array<int, 4> com_peek{-1, -1, -1, -1};   // a byte read ahead by a status check
    bool break_checking = false;
    int exit_code = -1;
    uint32_t temp_counter = 0;
    std::vector<uint8_t> io_buffer;    // 64 KB, for transfers to and from emulated memory
    std::vector<int> console_pending;  // characters read ahead by a cooked console read
};

// ==== Shared helpers ====

// Records the error for 59h and returns it as a failed result.
DosResult fail(DosFileState& s, uint16_t error);
DosResult succeed(DosFileState& s, uint16_t value = 0);
uint16_t host_error(int error_number);

// A valid 8.3 component, upper-cased into out ("FOO." becomes "FOO").
bool normalise_component(std::string_view component, bool allow_wildcards, std::string& out);
// Takes a DOS path apart; bad_name is the error for an invalid last component.
uint16_t parse_path(DosFileState& s, std::string_view text, bool allow_wildcards, uint16_t bad_name, DosPath& out);
// Finds the host object; 0 or a DOS error (path not found, drive not ready).
uint16_t locate(DosFileState& s, const DosPath& path, HostTarget& out);
// The host name in dir whose upper-cased form is the DOS name, checked to stay in the drive.
bool find_host_entry(const DosFileState& s, uint8_t drive, const std::string& dir, const std::string& dos_name,
                     std::string& host_path, bool& blocked);
bool within_root(const std::string& root, const std::string& host_path);

// A host directory entry and the name DOS sees it by.
struct DirectoryName {
    std::string host;
    std::string dos;
};
// Every entry DOS can name (valid 8.3 names in upper case, aliases for the rest).
std::vector<DirectoryName> directory_names(const std::string& dir);
// The host name whose alias is dos_name, or empty.
std::string alias_in(const std::string& dir, std::string_view dos_name);
std::string canonical_name(const DosPath& path);
uint8_t file_attributes(DosFileState& s, const HostTarget& target);

// Interrupt 24h: asks the installed handler; returns 0 after a successful retry or the error.
// retry is called again when the handler answers "retry".
uint16_t critical_error(DosFileState& s, bool device, bool writing, uint8_t drive_or_device, uint8_t code,
                        const std::function<bool()>& retry);
// Drive not ready when the drive's host root is gone.
uint16_t check_drive_ready(DosFileState& s, uint8_t drive);

// Device transfers.
DosResult device_read(DosFileState& s, OpenFile& file, uint8_t* out, uint16_t count);
DosResult device_write(DosFileState& s, OpenFile& file, const uint8_t* data, uint16_t count);
void close_devices(DosFileState& s);
int serial_read(DosFileState& s, int unit, bool consume);

// DOS packed date and time from a host time stamp (local time), and back.
void pack_date_time(int64_t host_seconds, uint16_t& time, uint16_t& date);
int64_t unpack_date_time(uint16_t time, uint16_t date);
void pack_local(const LocalDateTime& when, uint16_t& time, uint16_t& date);

// Find: the FCB-style 11-character template of a mask, and matching against it.
void make_template(std::string_view mask, char out[11]);
bool template_matches(const char tmpl[11], std::string_view name);

// Emulated memory: zero-terminated strings (at most max characters) and blocks.
std::string read_asciiz(Machine& machine, FarPtr at, size_t max);
void write_asciiz(Machine& machine, FarPtr at, std::string_view text);

}  // namespace lyn::machine
