// DOS, interrupt 21h: the memory arena (MCB chain), the PSP and environment,
// version, and (in dos_files and its neighbours) handles, drives, directories, devices,
// find first/next, date and time, and the rest of the file services.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "machine/far_ptr.h"
#include "machine/machine_clock.h"
#include "machine/registers.h"

namespace lyn::machine {

class Machine;

// A DOS call's answer: ok, or a DOS error code; `value` is the result word
// (a segment, a count); `largest` is the largest free block when memory ran short.
struct DosResult {
    uint16_t value = 0;
    uint16_t error = 0;
    uint16_t largest = 0;
    bool ok() const { return error == 0; }
};

namespace dos_error {
inline constexpr uint16_t kInvalidFunction = 1;
inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kPathNotFound = 3;
inline constexpr uint16_t kTooManyOpenFiles = 4;
inline constexpr uint16_t kAccessDenied = 5;
inline constexpr uint16_t kInvalidHandle = 6;
inline constexpr uint16_t kArenaTrashed = 7;
inline constexpr uint16_t kInsufficientMemory = 8;
inline constexpr uint16_t kInvalidBlock = 9;
inline constexpr uint16_t kInvalidAccess = 12;
inline constexpr uint16_t kInvalidFormat = 11;
inline constexpr uint16_t kInvalidData = 13;
inline constexpr uint16_t kInvalidDrive = 15;
inline constexpr uint16_t kCurrentDirectory = 16;
inline constexpr uint16_t kNotSameDevice = 17;
inline constexpr uint16_t kNoMoreFiles = 18;
inline constexpr uint16_t kWriteProtect = 19;
inline constexpr uint16_t kDriveNotReady = 21;
inline constexpr uint16_t kSeekError = 25;
inline constexpr uint16_t kOutOfPaper = 28;
inline constexpr uint16_t kWriteFault = 29;
inline constexpr uint16_t kReadFault = 30;
inline constexpr uint16_t kGeneralFailure = 31;
inline constexpr uint16_t kSharingViolation = 32;
inline constexpr uint16_t kLockViolation = 33;
inline constexpr uint16_t kDiskFull = 39;
inline constexpr uint16_t kFileExists = 80;
}  // namespace dos_error

// File attribute bits.
namespace dos_attr {
inline constexpr uint8_t kReadOnly = 0x01;
inline constexpr uint8_t kHidden = 0x02;
inline constexpr uint8_t kSystem = 0x04;
inline constexpr uint8_t kVolume = 0x08;
inline constexpr uint8_t kDirectory = 0x10;
inline constexpr uint8_t kArchive = 0x20;
}  // namespace dos_attr

// Open mode byte of function 3Dh: access in bits 0-2, sharing in bits 4-6.
namespace dos_open {
inline constexpr uint8_t kRead = 0x00;
inline constexpr uint8_t kWrite = 0x01;
inline constexpr uint8_t kReadWrite = 0x02;
inline constexpr uint8_t kDenyAll = 0x10;
inline constexpr uint8_t kDenyWrite = 0x20;
inline constexpr uint8_t kDenyRead = 0x30;
inline constexpr uint8_t kDenyNone = 0x40;
inline constexpr uint8_t kNoInherit = 0x80;
}  // namespace dos_open

// The console seam: the run-time connects CON to its screen and keyboard.
// Unset, output is discarded and input has ended.
struct DosConsole {
    std::function<void(const uint8_t* bytes, uint16_t count)> write;
    // The next character; with wait false, -1 when none is waiting. -1 also when input has ended.
    std::function<int(bool wait)> read;
    // Drops the keys typed ahead (function 0Ch).
    std::function<void()> flush;
};

// Function 59h: the last error with its class, suggested action and locus.
struct DosExtendedError {
    uint16_t code = 0;
    uint8_t error_class = 0;
    uint8_t action = 0;
    uint8_t locus = 0;
};

// Function 36h, in the geometry DOS reports.
struct DosDiskFree {
    uint16_t sectors_per_cluster = 0;
    uint16_t free_clusters = 0;
    uint16_t bytes_per_sector = 0;
    uint16_t total_clusters = 0;
    uint32_t free_bytes() const { return uint32_t{sectors_per_cluster} * bytes_per_sector * free_clusters; }
};

// An entry found by find first / next, as it stands in the DTA.
struct DosFindEntry {
    uint8_t attributes = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t size = 0;
    std::string name;
};

struct DosFileState;

class Dos {
public:
    explicit Dos(Machine& machine);
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;
    void attach();  // builds the arena, PSP and environment; hooks interrupt 21h

    // ---- memory (48h, 49h, 4Ah, 58h) ----
    DosResult allocate(uint16_t paragraphs);
    DosResult release(uint16_t segment);
    DosResult resize(uint16_t segment, uint16_t paragraphs);
    uint16_t largest_free_block();
    uint16_t allocation_strategy() const { return m_strategy; }
    DosResult set_allocation_strategy(uint16_t strategy);
    bool umb_linked() const { return m_umb_linked; }
    DosResult set_umb_link(bool linked);
    // Size in paragraphs of the block whose data starts at segment (0 if none).
    uint16_t block_size(uint16_t segment);
    uint16_t block_owner(uint16_t segment);

    // ---- process ----
    uint16_t psp_segment() const { return m_psp_segment; }
    uint16_t environment_segment() const { return m_env_segment; }
    // The program image after the PSP: a code and a data segment of the system's own.
    uint16_t code_segment() const { return m_code_segment; }
    uint16_t data_segment() const { return m_data_segment; }
    uint8_t version_major() const;
    uint8_t version_minor() const;

    // ---- drives and directories (0Eh, 19h, 36h, 39h-3Bh, 47h, 60h); drive 0 = A ----
    uint8_t current_drive() const;
    DosResult set_current_drive(uint8_t drive);  // value = number of drive letters
    bool drive_present(uint8_t drive) const;
    DosResult current_directory(uint8_t drive, std::string& out);  // without drive and leading backslash
    DosResult change_directory(std::string_view path);
    DosResult make_directory(std::string_view path);
    DosResult remove_directory(std::string_view path);
    DosResult truename(std::string_view path, std::string& out);
    DosResult disk_free(uint8_t drive, DosDiskFree& out);  // drive 0 = current, 1 = A
    // Where a DOS name lands on the host (for diagnostics and tests).
    DosResult host_path(std::string_view path, std::string& out);
    // The DOS path ("C:\\DIR\\MY_PRO~1.LYN") of an existing host file, or empty when it
    // lies outside every drive or DOS cannot name it.
    std::string dos_path_of(const std::string& host_file) const;
    // Gives a free drive letter a host directory; false when the drive is taken or the directory missing.
    bool attach_drive(uint8_t drive, const std::string& host_dir);

    // ---- handles (3Ch-46h, 56h, 57h, 5Ah, 5Bh, 5Ch, 67h) ----
    DosResult open(std::string_view path, uint8_t mode);  // value = handle
    DosResult create(std::string_view path, uint16_t attributes);
    DosResult create_new(std::string_view path, uint16_t attributes);
    // path names a directory (empty, or ending in a backslash); the new name is appended to it.
    DosResult create_temporary(std::string& path, uint16_t attributes);
    DosResult close(uint16_t handle);
    DosResult read(uint16_t handle, void* out, uint16_t count);          // value = bytes read
    DosResult write(uint16_t handle, const void* data, uint16_t count);  // count 0 truncates here
    DosResult seek(uint16_t handle, int32_t offset, uint8_t whence, uint32_t& position);
    DosResult duplicate(uint16_t handle);
    DosResult force_duplicate(uint16_t handle, uint16_t target);
    // Every later write of this handle goes to the end of the file in the host's append
    // mode, so that writers sharing the file never overwrite one another.
    DosResult set_append(uint16_t handle);
    // Puts what was written through to the host's disk.
    DosResult commit(uint16_t handle);
    DosResult delete_file(std::string_view path);
    DosResult rename(std::string_view from, std::string_view to);
    // Renames a file over another in one step, the host's atomic replace: the system's
    // own saves use it, so that a file of the name exists at every moment.
    DosResult replace_file(std::string_view from, std::string_view to);
    DosResult get_attributes(std::string_view path);  // value = attributes
    DosResult set_attributes(std::string_view path, uint16_t attributes);
    DosResult get_file_time(uint16_t handle, uint16_t& time, uint16_t& date);
    DosResult set_file_time(uint16_t handle, uint16_t time, uint16_t date);
    DosResult lock(uint16_t handle, uint32_t offset, uint32_t length);
    DosResult unlock(uint16_t handle, uint32_t offset, uint32_t length);
    DosResult set_handle_count(uint16_t count);
    uint16_t handle_count() const;

    // ---- device control (44h) ----
    DosResult device_info(uint16_t handle);  // value = information word
    DosResult set_device_info(uint16_t handle, uint16_t info);
    DosResult input_status(uint16_t handle);  // value FFh ready, 0 not
    DosResult output_status(uint16_t handle);
    DosResult removable(uint8_t drive);  // drive 0 = current; value 0 removable, 1 fixed
    void set_console(DosConsole console);
    const DosConsole& console() const;

    // ---- printer and serial lines as the BIOS reaches them (the LPTn and COMn host files) ----
    bool port_connected(bool printer, int unit) const;
    bool port_output(bool printer, int unit, const uint8_t* data, uint16_t count);
    // The next byte of a serial line's file, in order; -1 at its end or without a file.
    int serial_input(int unit);
    bool serial_input_ready(int unit);

    // ---- find (1Ah, 2Fh, 4Eh, 4Fh) ----
    FarPtr dta() const;
    void set_dta(FarPtr dta);
    DosResult find_first(std::string_view mask, uint16_t attributes);
    DosResult find_next();
    DosFindEntry found_entry();  // the entry in the current DTA

    // ---- date, time and the rest ----
    LocalDateTime date_time() const;
    DosResult set_date(int year, int month, int day);
    DosResult set_time(int hour, int minute, int second, int hundredths);
    bool break_checking() const;
    void set_break_checking(bool on);
    const DosExtendedError& last_error() const;
    // Ends the program: records the code and throws MachineStop.
    [[noreturn]] void terminate(uint8_t code);

    // ---- programs (4Bh, 4Dh, 31h) ----
    // Loads and runs a .COM or MZ .EXE file as a child process. `tail` is the
    // DOS command tail (length byte, text, CR); environment 0 inherits the
    // current one. On success value is the exit code with the termination
    // type in bits 8-9, as 4Dh gives it.
    DosResult exec(std::string_view path, const std::vector<uint8_t>& tail, uint16_t environment = 0);
    // 4B03h: the program's image at segment, an .EXE's relocations by `relocation`; nothing runs.
    DosResult load_overlay(std::string_view path, uint16_t segment, uint16_t relocation);
    bool in_child() const;
    // A break while a child runs goes to its own INT 23h handler when it hooked one.
    bool child_handles_break();
    // A variable of the current process's environment ("" when it has none).
    std::string environment_value(std::string_view name);
    // Ends the running child (type 0 normal, 3 resident keeping paragraphs);
    // with no child it ends the system as terminate does.
    [[noreturn]] void end_process(uint8_t code, uint8_t type, uint16_t keep_paragraphs);
    uint16_t take_exit_status();  // 4Dh: given once
    int exit_code() const;        // -1 while running

    void int21(Registers& regs);
    void int2f(Registers& regs);

private:
    struct Mcb {
        uint16_t segment;  // of the header
        uint8_t type;      // 'M' or 'Z'
        uint16_t owner;    // 0 free
        uint16_t size;     // paragraphs of data
    };
    Mcb read_mcb(uint16_t segment);
    void write_mcb(const Mcb& mcb);
    uint16_t first_mcb() const { return m_first_mcb; }
    // A damaged chain (a bad type, a block reaching past the top of memory or
    // back onto itself) ends every walk with error 7.
    enum class ChainStep { Next, End, Damaged };
    ChainStep chain_next(const Mcb& mcb, uint16_t& next);
    bool merge_free(uint16_t mcb_segment);
    DosResult allocate_in(uint16_t from, uint16_t to, uint16_t paragraphs, int fit);
    void build_arena();
    void build_psp();
    void attach_files();
    void int21_ioctl(Registers& regs);
    void int21_console(Registers& regs);
    void int21_extended_open(Registers& regs);
    void int21_exec(Registers& regs);
    void int21_misc(Registers& regs);
    void int21_country(Registers& regs);
    void int21_fcb(Registers& regs);
    void build_dos_tables();
    void release_owned_by(uint16_t psp, uint16_t keep);

    Machine& m_machine;
    uint16_t m_first_mcb = 0;
    uint16_t m_conventional_end_mcb = 0;  // the DOS block that spans the video area
    uint16_t m_umb_first_mcb = 0;
    uint16_t m_psp_segment = 0;
    uint16_t m_env_segment = 0;
    uint16_t m_code_segment = 0;
    uint16_t m_data_segment = 0;
    uint16_t m_strategy = 0;
    bool m_umb_linked = false;
    std::vector<uint16_t> m_parents;  // PSPs of the processes waiting for a child
    uint16_t m_last_exit = 0;
    std::unique_ptr<DosFileState> m_files;
};

}  // namespace lyn::machine
