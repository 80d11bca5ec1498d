// File names of program files and listings: extension rules, and the replacement of
// a file that keeps the old one until the new one is complete.
#include "progfile/file_names.h"

#include "machine/dos.h"
#include "machine/dos_stream.h"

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

namespace {

std::string temporary_name(std::string_view name) {
    size_t dot = extension_dot(name);
    std::string out(name.substr(0, dot));
    out += same_letters(name.substr(dot == std::string_view::npos ? name.size() : dot), ".$$$") ? ".$$_" : ".$$$";
    return out;
}

bool exists(machine::Dos& dos, std::string_view name, uint32_t& size) {
    machine::DosResult opened = dos.open(name, machine::dos_open::kRead);
    if (!opened.ok()) return false;
    size = 0;
    dos.seek(opened.value, 0, 2, size);
    dos.close(opened.value);
    return true;
}

// The old file becomes the backup when it is long enough; saving a .BAK file
// itself has none, the backup would be the file.
bool backs_up(machine::Dos& dos, std::string_view name, const std::string& backup_file) {
    uint32_t old_size = 0;
    return exists(dos, name, old_size) && old_size >= kBackupThresholdBytes && !same_letters(backup_file, name);
}

}  // namespace

bool save_replaces_backup(machine::Dos& dos, std::string_view name) {
    const std::string backup_file = backup_name(name);
    uint32_t backup_size = 0;
    return backs_up(dos, name, backup_file) && exists(dos, backup_file, backup_size);
}

bool write_replacing(machine::Dos& dos, std::string_view name, Backup backup,
                     const std::function<bool(machine::DosStream&)>& write) {
    const std::string temporary = temporary_name(name);
    dos.delete_file(temporary);  // left by a save that was killed
    bool written = false;
    {
        machine::DosStream out(dos);
        if (out.open(temporary, machine::DosStream::Mode::Write) != 0) return false;
        written = write(out);
        if (out.flush() != 0) written = false;
        if (written && !dos.commit(out.handle()).ok()) written = false;
        if (out.close() != 0) written = false;
    }
    if (!written) {
        dos.delete_file(temporary);
        return false;
    }
    const std::string backup_file = backup_name(name);
    uint32_t backup_size = 0;
    bool make = backs_up(dos, name, backup_file) && (backup == Backup::Make || !exists(dos, backup_file, backup_size));
    bool backed_up = make && dos.replace_file(name, backup_file).ok();
    if (!dos.replace_file(temporary, name).ok()) {
        if (backed_up) dos.rename(backup_file, name);
        dos.delete_file(temporary);
        return false;
    }
    return true;
}

}  // namespace lyn::progfile
