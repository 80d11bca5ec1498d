// The tokenized program file (.LYN): a binary image of the names table and of
// every code block, token words written as token numbers.
//
//   header   "LYN-BASIC MS-DOS" 1A 01 01 01      (first byte CC: run-only)
//   22 x     'N' 'A'+kind  count  size  size bytes of the kind's name list
//   "DT"     26 default kinds, A to Z            (full files only)
//   per block:
//            'P' 'R'|'S'  L  A  B                 ('S': folded)
//            A bytes token area (token numbers)
//            B bytes text area                    (B = 0 in a run-only file)
//            L > 0: L + 1 entries {token offset, text offset, class word},
//                   offsets relative to the block's first line
//   "EP"
//
// All words little-endian. Anything but "PR"/"PS" where a block may start ends the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "progfile/program.h"

namespace lyn::progfile {

inline constexpr size_t kHeaderBytes = 20;
inline constexpr uint8_t kHeader[kHeaderBytes] = {'L', 'Y', 'N', '-', 'B', 'A', 'S',  'I',  'C',  ' ',
                                                  'M', 'S', '-', 'D', 'O', 'S', 0x1A, 0x01, 0x01, 0x01};
inline constexpr uint8_t kRunOnlyBit = 0x80;
// Through this the writer converts token words.
inline constexpr size_t kTokenBufferBytes = 400;

// The load's answer to its caller.
enum class LoadStatus : uint8_t {
    loaded = 0,
    cannot_open = 1,    // nothing changed
    not_a_program = 2,  // the header differs; nothing changed
    damaged = 3,        // truncated or inconsistent; the program has been cleared
};

// A name-table section that does not begin with its two letters: the file is
// closed and the program cleared; the editor restarts with the empty program.
struct LoadRestart {};

// "File I/O Error", "No LYN-BASIC PC", or empty for a load that worked.
std::string_view load_status_message(LoadStatus status);

// True when the bytes begin with the header (run-only or not).
bool is_program_file_header(const uint8_t* bytes, size_t count);

// Both prepare the name with .LYN and back up; true when the file was
// created, written and closed without error.
bool save_program(Program& program, std::string_view name);
bool save_run_only(Program& program, std::string_view name);

// Replaces the program with the file's. Sets program.run_only; running a
// run-only program is the caller's business. Throws LoadRestart (damaged name
// section) and lets run-time errors of the store (out of memory) through, in
// both cases with the file closed and the program cleared.
LoadStatus load_program(Program& program, std::string_view name);

}  // namespace lyn::progfile
