// Text listings (.LST): writing the display texts of lines, merging a text
// file through the tokenizer, and the line walk that listings and printing share.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "progfile/program.h"

namespace lyn::progfile {

class LineSource;

inline constexpr int kMergeLineChars = 240;  // after tab expansion
inline constexpr int kMergeReadChars = 249;  // read of one text line
inline constexpr int kTabWidth = 8;
inline constexpr char kEndOfText = 0x1A;

// One line of the program as listings see it.
struct DisplayLine {
    uint16_t line;  // 0-based
    int block;
    bool folded_head;       // first line of a folded block
    uint16_t block_lines;   // lines of its block
    std::string_view text;  // display text, trailing blanks removed
};

// Calls `visit` for lines first .. end-1 (end is clamped to the total); stops when it returns false.
void for_each_display_line(Program& program, uint16_t first, uint16_t end,
                           const std::function<bool(const DisplayLine&)>& visit);

// Writes lines first .. end-1 with CR LF line ends, after the backup. False
// when the file could not be created or written (callers stay silent).
bool write_listing(Program& program, std::string_view name, uint16_t first, uint16_t end);

struct MergeSeams {
    // About 18 times a second: the program line being inserted (the editor's status line).
    std::function<void(uint16_t line)> progress;
    // Each text line that failed the syntax check, counted from 1.
    std::function<void(uint32_t text_line)> syntax_error;
};

// Turns the bytes of a listing file into the machine's characters. The process
// entry installs one, since how text files are encoded is the host's business;
// without one the lines are read through DOS as they are.
using ListingDecoder = std::function<std::string(std::string_view bytes)>;
void set_listing_decoder(ListingDecoder decoder);

// Inserts the lines of a text file before the current line; the current line
// ends after them. False when the file cannot be opened (nothing changes).
bool merge_listing(Program& program, LineSource& source, std::string_view name, const MergeSeams& seams = {});

// The merge's preparation of one raw text line: tabs expanded, cut at 240, the
// CR before the line end dropped, trailing blanks removed. Returns the length.
int prepare_merge_line(std::string_view raw, char* out /* kMergeLineChars */);

}  // namespace lyn::progfile
