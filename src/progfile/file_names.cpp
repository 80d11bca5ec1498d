// File names of program files and listings: extension rules and the BAK backup.
#include "progfile/file_names.h"

#include "machine/dos.h"

namespace lyn::progfile {

namespace {

// Position of the extension's dot in the last path component, or npos.
size_t extension_dot(std::string_view name) {
    size_t pos = name.find_last_of(".:\\/");
    if (pos == std::string_view::npos || name[pos] != '.') return std::string_view::npos;
    return pos;
}

bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::string prepare_file_name(std::string_view name, std::string_view wanted) {
    std::string out(name);
    size_t dot = extension_dot(name);
    if (dot == std::string_view::npos) {
        out += '.';
        out += wanted;
        return out;
    }
    std::string_view ext = name.substr(dot + 1);
    if (same_letters(ext, wanted)) return out;
    bool swap = (same_letters(ext, kProgramExtension) && same_letters(wanted, kListingExtension)) ||
                (same_letters(ext, kListingExtension) && same_letters(wanted, kProgramExtension));
    if (swap) out.replace(dot + 1, std::string::npos, wanted);
    return out;
}

std::string backup_name(std::string_view name) {
    size_t dot = extension_dot(name);
    std::string out(name.substr(0, dot));
    out += ".BAK";
    return out;
}

void make_backup(machine::Dos& dos, std::string_view name) {
    machine::DosResult opened = dos.open(name, machine::dos_open::kRead);
    if (!opened.ok()) return;
    uint32_t size = 0;
    dos.seek(opened.value, 0, 2, size);
    dos.close(opened.value);
    if (size < kBackupThresholdBytes) return;
    std::string backup = backup_name(name);
    // Saving a .BAK file itself: deleting the backup would delete the file.
    if (same_letters(backup, name)) return;
    dos.delete_file(backup);
    dos.rename(name, backup);
}

}  // namespace lyn::progfile
