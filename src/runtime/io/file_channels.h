// The channel table of a running program: channels 0 to 99, each closed, an
// open file with its buffered stream, or a device; the random-access slots with
// their field lists; and the byte-level channel I/O that text output and input
// build on.
//
//   channel n:  code      0 closed, kFile an open file (stream), < 0 a device
//               column    column counter of text output (kept by the text I/O family)
//               random    0, or 1..16: the slot with record length and field list
//
// Text output and input (PRINT #, INPUT #, LINE INPUT #, INPUT$, channels.h)
// reach the files of this table through its file hooks: a file channel's
// output code is its number; devices keep their negative codes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "machine/dos_stream.h"
#include "machine/far_ptr.h"

namespace lyn::runtime {
struct Run;
}

namespace lyn::runtime::io {

using machine::FarPtr;

inline constexpr int kChannels = 100;
inline constexpr int kRandomSlots = 16;
inline constexpr int kFieldsPerRecord = 21;
inline constexpr uint16_t kDefaultRecordLength = 128;
inline constexpr size_t kNameLimit = 240;       // OPEN, KILL, NAME, ... and FGATTR
inline constexpr size_t kShortNameLimit = 200;  // BSAVE, BLOAD, FILES, DIR

// 16-bit channel codes: what a channel holds and where text output goes.
namespace channel_code {
inline constexpr int16_t kClosed = 0;
inline constexpr int16_t kFile = 1;   // an open file: the channel's stream
inline constexpr int16_t kCon = -1;   // "CON:", the screen
inline constexpr int16_t kVid = -2;   // "VID:", the screen without control codes
inline constexpr int16_t kLpt1 = -3;  // "LPT1:" .. "LPT4:" are -3 .. -6
inline constexpr int16_t kCom1 = -7;  // "COM1:" .. "COM4:" are -7 .. -10
inline constexpr int16_t kMon = -11;  // "MON:", the 80 x 25 text page
}  // namespace channel_code

// One field of a random record: bound to a string variable's descriptor, or to memory.
struct FieldEntry {
    uint16_t width = 0;
    bool string = false;
    FarPtr target;  // the descriptor's address, or the memory address
};

struct RandomSlot {
    uint16_t record_length = 0;
    uint16_t width_sum = 0;
    uint8_t count = 0;
    std::array<FieldEntry, kFieldsPerRecord> fields{};
};

struct Channel {
    int16_t code = channel_code::kClosed;
    uint8_t column = 0;
    uint8_t random = 0;  // 0 not random, else slot number 1..16
    std::unique_ptr<machine::DosStream> stream;
};

class FileChannels {
public:
    explicit FileChannels(Run& run);
    ~FileChannels();
    FileChannels(const FileChannels&) = delete;
    FileChannels& operator=(const FileChannels&) = delete;

    // Channel n; 21 "Wrong File#" unless 0 <= n <= 99.
    Channel& channel(int32_t n);
    static bool valid(int32_t n) { return static_cast<uint32_t>(n) < kChannels; }
    bool is_file(int32_t n) const { return valid(n) && m_channels[static_cast<size_t>(n)].code == channel_code::kFile; }
    // The open file of channel n: 21 for a bad number, 24 when no file is open there.
    machine::DosStream& file(int32_t n);
    // The random slot of channel n, or 90 "Random I/O-Error".
    RandomSlot& random(int32_t n);

    // Stores an opened file or device in a closed channel (OPEN's last step).
    void put_file(int32_t n, std::unique_ptr<machine::DosStream> stream);
    void put_device(int32_t n, int16_t code);
    // Takes the lowest free random slot for the file of channel n (all in use: 90).
    void make_random(int32_t n, uint16_t record_length);

    // CLOSE #n: nothing for n outside 0..99 or a closed channel; a failing close raises.
    void close(int32_t n);
    // CLOSE, END: every channel closed, then the first close failure raised.
    void close_all();

    machine::Dos& dos() { return m_dos; }
    FarPtr own_dta() const { return m_dta; }
    // SHARE answered the multiplex call (asked once).
    bool share_installed();

    // Record numbers start at this base (OPTION with a second digit).
    int record_base = 0;
    int16_t field_channel = -1;   // the channel of the FIELD statement being run
    int16_t record_channel = -1;  // the channel of GET #, PUT #, RECORD #

private:
    Run& m_run;
    machine::Dos& m_dos;
    std::array<Channel, kChannels> m_channels;
    std::array<RandomSlot, kRandomSlots> m_slots{};
    uint16_t m_slots_in_use = 0;  // bit k: slot k + 1
    FarPtr m_dta;
    int8_t m_share = -1;  // -1 not asked, 0 missing, 1 installed
};

// The run's channel table, made on first use.
FileChannels& file_channels(Run& r);
// The run control's hook at END and when a run ends: every channel closed.
void close_all_files(Run& r);
// Before a run, after the variables are cleared: files closed and record base 0.
void reset_files(Run& r);

// ==== Byte I/O through a channel (files and devices) ====

// Channel n's bytes: to its file's stream or its device. 21 / 24 as for file();
// a write failure raises the negated DOS error.
void channel_write(Run& r, int32_t n, const uint8_t* bytes, size_t count);
// The next character from channel n; at the end of a file 62 "End of file", or
// -1 when end_gives_minus_one.
int channel_read_char(Run& r, int32_t n, bool end_gives_minus_one = false);
// Fills the text I/O layer's file hooks (channels.h) with this table.
void connect_file_channels();

// ==== Positions (functions give 0 for devices and closed channels) ====
int32_t file_loc(Run& r, int32_t n);
int32_t file_lof(Run& r, int32_t n);
// -1 at the end of the file, 0 otherwise; -2 for a number outside 0..99.
int32_t file_eof(Run& r, int32_t n);
// SEEK (negative: from the end) and RELSEEK on the file of channel n; devices ignore it.
void file_seek(Run& r, int32_t n, int32_t position, bool relative);

// ==== OPEN (file_open.cpp) ====

// The short form: mode letter code (I, O, A, U, R in either case), channel, name, record length.
void open_short(Run& r, int32_t mode_letter, int32_t n, std::string_view name, int32_t length);
// The long form: the packed mode byte (mode in bits 0-2, access 3-4, sharing 5-6).
void open_long(Run& r, int32_t mode_code, int32_t n, std::string_view name, int32_t length);
// The device code of a name starting with a device name, or 0.
int16_t device_code(std::string_view name);

// ==== Random records (file_records.cpp) ====
void field_start(Run& r, int32_t n);
void field_string(Run& r, int32_t width, FarPtr descriptor);
void field_memory(Run& r, int32_t width, FarPtr address);
void record_select(Run& r, int32_t n);
void record_position(Run& r, int32_t record);
void record_get(Run& r);
void record_put(Run& r);

// ==== Memory transfers (file_records.cpp) ====
void file_bput(Run& r, int32_t n, FarPtr address, uint32_t count);
void file_bget(Run& r, int32_t n, FarPtr address, uint32_t count);
void file_bsave(Run& r, std::string_view name, FarPtr address, uint32_t count);
void file_bload(Run& r, std::string_view name, FarPtr address);

// ==== Locks (file_records.cpp): 0 or the DOS error code; SHARE missing raises -99 ====
uint16_t file_lock(Run& r, int32_t n, uint32_t offset, uint32_t length, bool unlock);

// ==== Directories and names (file_directory.cpp) ====
// The name as DOS gets it: cut at a zero byte and at `limit` characters.
std::string dos_name(const uint8_t* chars, size_t length, size_t limit = kNameLimit);
void file_kill(Run& r, std::string_view name);
void file_rename(Run& r, std::string_view from, std::string_view to);
void file_mkdir(Run& r, std::string_view name);
void file_rmdir(Run& r, std::string_view name);
void file_chdir(Run& r, std::string_view name);
void file_chdrive(Run& r, int32_t drive);
int32_t file_dfree(Run& r, int32_t drive);
int32_t file_exist(Run& r, std::string_view name);
int32_t file_get_attributes(Run& r, std::string_view name);
int32_t file_set_attributes(Run& r, std::string_view name, int32_t attributes);
int32_t file_find_first(Run& r, std::string_view mask, int32_t attributes);
int32_t file_find_next(Run& r);
// FILES (long lines with size, time and date) and DIR (names only) on the current output.
void file_list(Run& r, std::string_view pattern, bool long_form);
void file_touch(Run& r, int32_t n);

}  // namespace lyn::runtime::io
