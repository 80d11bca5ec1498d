// Names and directories: KILL, NAME, MKDIR, RMDIR, CHDIR, CHDRIVE, DFREE, EXIST,
// the attribute and find functions, FILES and DIR listings, TOUCH.
#include <cstdio>
#include <vector>

#include "machine/machine.h"
#include "runtime/run_state.h"
#include "runtime/io/channels.h"
#include "runtime/io/file_channels.h"

namespace lyn::runtime::io {

namespace {

using machine::DosResult;

// Carries out file and directory statements as calls on the machine's DOS object. Most statements
// that return nothing pass their result to check_dos, which raises the DOS code negated, so code 2
// becomes error -2. The attribute and find functions hand a refusal back as a value instead.
// file_exist and file_list search through OwnDta so that the program's own find sequence survives,
// while file_find_first and file_find_next deliberately share the DTA the program has set.
void check_dos(DosResult res) {
    if (!res.ok()) raise_error(-static_cast<int>(res.error));
}

// The DOS refusal as a function result: high word all ones, low word the code.
int32_t refusal(uint16_t code) { return static_cast<int32_t>(0xFFFF0000u | code); }

// Runs a find with the program's own DTA in place and puts the program's back.
class OwnDta {
public:
    // The old DTA is read in the initializer list, before the body replaces it; the destructor
    // then restores it on every way out, exceptions included.
    explicit OwnDta(FileChannels& f) : m_dos(f.dos()), m_saved(f.dos().dta()) { m_dos.set_dta(f.own_dta()); }
    ~OwnDta() { m_dos.set_dta(m_saved); }
    // A copy would restore the DTA a second time, perhaps after the program had set another.
    OwnDta(const OwnDta&) = delete;
    OwnDta& operator=(const OwnDta&) = delete;

private:
    machine::Dos& m_dos;
    FarPtr m_saved;
};

// FILES: "*" for a directory, the name padded, the size, the time and the date.
std::string long_line(const machine::DosFindEntry& e) {
    char line[80];
    bool directory = e.attributes & machine::dos_attr::kDirectory;
    // Time packs hours, minutes and halved seconds into 5, 6 and 5 bits: 0x6C8F prints as
    // 13:36:30. The date prints day first, and its year counts from 1980.
    std::snprintf(line, sizeof line, "%c%-12s %10lu %02u:%02u:%02u %02u.%02u.%04u\r\n", directory ? '*' : ' ',
                  e.name.c_str(), static_cast<unsigned long>(e.size), (e.time >> 11) & 31u, (e.time >> 5) & 63u,
                  (e.time & 31u) * 2, e.date & 31u, (e.date >> 5) & 15u, ((e.date >> 9) & 127u) + 1980);
    return line;
}

}  // namespace

std::string dos_name(const uint8_t* chars, size_t length, size_t limit) {
    std::string name;
    for (size_t k = 0; k < length && k < limit && chars[k] != 0; ++k) name.push_back(static_cast<char>(chars[k]));
    return name;
}

void file_kill(Run& r, std::string_view name) { check_dos(r.machine.dos().delete_file(name)); }
void file_rename(Run& r, std::string_view from, std::string_view to) { check_dos(r.machine.dos().rename(from, to)); }
void file_mkdir(Run& r, std::string_view name) { check_dos(r.machine.dos().make_directory(name)); }
void file_rmdir(Run& r, std::string_view name) { check_dos(r.machine.dos().remove_directory(name)); }
void file_chdir(Run& r, std::string_view name) { check_dos(r.machine.dos().change_directory(name)); }

void file_chdrive(Run& r, int32_t drive) {
    // CHDRIVE "D" passes the letter's code.
    if (drive >= 'A') drive = (drive & ~0x20) - 'A' + 1;
    // A lower-case "c" (99) has become 67 - 65 + 1 = 3 by now and goes to DOS as drive 2, counted
    // from 0. Numbers outside 1 to 26 are ignored without an error.
    if (drive < 1 || drive > 26) return;
    r.machine.dos().set_current_drive(static_cast<uint8_t>(drive - 1));
}

int32_t file_dfree(Run& r, int32_t drive) {
    // Unlike file_chdrive, 0 is accepted and the number is passed on unshifted. A bad number or a
    // DOS refusal gives 0 free bytes, not an error.
    if (drive < 0 || drive > 26) return 0;
    machine::DosDiskFree free;
    if (!r.machine.dos().disk_free(static_cast<uint8_t>(drive), free).ok()) return 0;
    return static_cast<int32_t>(free.free_bytes());
}

int32_t file_exist(Run& r, std::string_view name) {
    FileChannels& f = file_channels(r);
    OwnDta dta(f);
    // Read-only, hidden and system files count as existing. The directory attribute is not asked
    // for, so the name of a directory alone does not match.
    return f.dos().find_first(name,
                              machine::dos_attr::kReadOnly | machine::dos_attr::kHidden | machine::dos_attr::kSystem)
                   .ok()
               ? -1
               : 0;
}

int32_t file_get_attributes(Run& r, std::string_view name) {
    DosResult res = r.machine.dos().get_attributes(name);
    // A refusal is always negative: code 2 comes back as 0xFFFF0002, which is -65534.
    return res.ok() ? res.value : refusal(res.error);
}

int32_t file_set_attributes(Run& r, std::string_view name, int32_t attributes) {
    DosResult res = r.machine.dos().set_attributes(name, static_cast<uint16_t>(attributes));
    return res.ok() ? 0 : refusal(res.error);
}

int32_t file_find_first(Run& r, std::string_view mask, int32_t attributes) {
    // No OwnDta here: the entry found must land in the program's DTA, where the program reads it
    // and file_find_next picks up the search.
    DosResult res = r.machine.dos().find_first(mask, static_cast<uint16_t>(attributes));
    return res.ok() ? 0 : refusal(res.error);
}

int32_t file_find_next(Run& r) {
    DosResult res = r.machine.dos().find_next();
    return res.ok() ? 0 : refusal(res.error);
}

void file_list(Run& r, std::string_view pattern, bool long_form) {
    FileChannels& f = file_channels(r);
    std::string mask(pattern.substr(0, kShortNameLimit));
    // "" becomes "*.*" and "C:" becomes "C:*.*"; a directory name without a trailing backslash
    // stays as it is and is matched as a name.
    if (mask.empty() || mask.back() == ':' || mask.back() == '\\') mask += "*.*";
    // Gathered first, so that the program's DTA is back in place before any output.
    std::vector<machine::DosFindEntry> entries;
    {
        OwnDta dta(f);
        uint16_t attributes = long_form ? machine::dos_attr::kReadOnly | machine::dos_attr::kDirectory : 0;
        // Any refusal ends the loop, so a mask that matches nothing lists nothing and raises no
        // error.
        for (DosResult res = f.dos().find_first(mask, attributes); res.ok(); res = f.dos().find_next())
            entries.push_back(f.dos().found_entry());
    }
    for (const machine::DosFindEntry& e : entries) write_text(r, long_form ? long_line(e) : e.name + "\r\n");
}

void file_touch(Run& r, int32_t n) {
    FileChannels& f = file_channels(r);
    if (!f.is_file(n)) return;
    machine::DosStream& s = f.file(n);
    // Buffered bytes go out before the stamp, since writing them later could change the file's
    // time again. If that fails, the error is dropped and the time left alone.
    if (s.flush()) {
        s.clear_error();
        return;
    }
    machine::LocalDateTime now = f.dos().date_time();
    auto time = static_cast<uint16_t>((now.hour << 11) | (now.minute << 5) | (now.second / 2));
    // 15 March 2024 packs as (44 << 9) | (3 << 5) | 15 = 0x586F.
    auto date = static_cast<uint16_t>(((now.year - 1980) << 9) | (now.month << 5) | now.day);
    f.dos().set_file_time(s.handle(), time, date);
}

}  // namespace lyn::runtime::io
