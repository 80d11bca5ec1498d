// The file selector: a dialog of 41 x 22 cells (on the graphics screen cells
// of 8 pixels by the character height, with framed fields) that lists a
// directory (subdirectories first, then the files matching a mask) through
// DOS find first/next, lets the user change drive, directory and mask, type
// an 8.3 name, and confirm or cancel.
//
//   element  column, row, width, height   contents
//      0      0,  0, 41, 22   the box, title centred in its top line
//      1      1,  2, 39,  3   drive and path
//      2      1,  6,  7,  3   "#": list the drives
//      3      8,  6,  7,  3   backslash: the root directory
//      4     15,  6,  7,  3   "..": the parent directory
//      5     23,  6, 17,  3   the mask
//      6      1,  9, 21, 12   the entries, 10 visible, scroll bar at the right
//      7     23, 12, 17,  3   the name
//      8     23, 15, 17,  3   "Ok"
//      9     23, 18, 17,  3   "Cancel"
#pragma once
#include <string>
#include <string_view>

#include "gui/dialog_context.h"

namespace lyn::gui {

struct FileSelection {
    std::string directory;  // "C:\DIR" (the root: "C:\"), upper-case
    std::string name;       // "NAME.EXT"; empty when the user cancelled
    bool cancelled() const { return name.empty(); }
    // The directory and the name joined by one backslash.
    std::string path() const;
};

inline constexpr const char* kFileSelectTitle = " Fileselect ";
inline constexpr int kFileSelectMaxEntries = 500;

// search: a directory ending in a backslash (or nothing, or a drive) and a
// mask, such as "C:\PROGS\*.LYN". A directory that does not exist gives the
// current one. Returns 1 when the work buffer cannot be had from DOS (nothing
// shown, out untouched), else 0. DOS's current drive, directory and disk
// transfer address are as they were afterwards.
int file_select(const DialogContext& context, std::string_view title, std::string_view search,
                std::string_view proposed_name, FileSelection& out);

}  // namespace lyn::gui
