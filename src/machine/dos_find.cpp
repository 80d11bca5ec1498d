// DOS find first / find next over host directories, with the DTA layout:
//
//   00h  drive (1 = A)            15h  attribute of the entry found
//   01h  11-byte name template    16h  file time (packed)
//   0Ch  search attributes        18h  file date (packed)
//   0Dh  index of the next entry  1Ah  file size (32-bit)
//   0Fh  search slot              1Eh  name, 13 bytes, zero-terminated
//   11h  slot generation (32-bit)
//
// The directory is read once at find first into a slot; find next walks it.
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "machine/dos_file_state.h"
#include "machine/machine.h"

namespace lyn::machine {

namespace {

// An entry carrying one of these bits is returned only if the search asked for that bit. The check
// in advance works bit by bit, so a hidden system file needs both hidden and system in the search
// attributes. Other attribute bits never keep an entry out.
constexpr uint8_t kNeedsAsking = dos_attr::kHidden | dos_attr::kSystem | dos_attr::kDirectory;

// Spreads a name over the fixed 8+3 layout that templates use, padded with blanks and with no
// terminator: "README.TXT" becomes "README  TXT". Characters beyond 8 or 3 are dropped.
void fcb_form(std::string_view name, char out[11]) {
    std::memset(out, ' ', 11);
    // The dots here are the name itself, not a separator. Splitting "." at its dot would leave
    // eleven blanks.
    if (name == "." || name == "..") {
        std::memcpy(out, name.data(), name.size());
        return;
    }
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    for (size_t i = 0; i < base.size() && i < 8; ++i) out[i] = base[i];
    for (size_t i = 0; i < ext.size() && i < 3; ++i) out[8 + i] = ext[i];
}

struct Listed {
    std::string host_name;
    DosFindEntry entry;
};

DosFindEntry entry_for(DosFileState& s, const std::string& dos_name, const struct stat& st) {
    HostTarget t;
    t.exists = true;
    t.is_directory = S_ISDIR(st.st_mode);
    t.info.dev = st.st_dev;
    t.info.ino = st.st_ino;
    t.info.writable = (st.st_mode & S_IWUSR) != 0;
    DosFindEntry e;
    e.attributes = file_attributes(s, t);
    pack_date_time(st.st_mtime, e.time, e.date);
    e.size =
        t.is_directory ? 0 : static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), 0xFFFFFFFFu));
    e.name = dos_name;
    return e;
}

// The entries DOS can see: 8.3 names in upper case, aliases of the others, links only inside the drive.
std::vector<DosFindEntry> list_directory(DosFileState& s, uint8_t drive, const std::string& dir, bool is_root) {
    std::vector<Listed> listed;
    for (const DirectoryName& name : directory_names(dir)) {
        std::string host = dir + "/" + name.host;
        struct stat st {};
        if (::lstat(host.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            char resolved[PATH_MAX];
            if (!::realpath(host.c_str(), resolved) || !within_root(s.drives[drive].host_root, resolved)) continue;
            if (::stat(resolved, &st) != 0) continue;
        }
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
        listed.push_back({name.host, entry_for(s, name.dos, st)});
    }
    // Sorted by name; of names that differ only in case the one a lookup finds stays.
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        return a.entry.name != b.entry.name ? a.entry.name < b.entry.name : a.host_name < b.host_name;
    });
    std::vector<DosFindEntry> entries;
    if (!is_root) {
        struct stat st {};
        if (::stat(dir.c_str(), &st) == 0) {
            entries.push_back(entry_for(s, ".", st));
            entries.push_back(entry_for(s, "..", st));
        }
    }
    for (size_t i = 0; i < listed.size(); ++i)
        if (i == 0 || listed[i].entry.name != listed[i - 1].entry.name) entries.push_back(std::move(listed[i].entry));
    return entries;
}

void write_found(Machine& machine, FarPtr dta, const DosFindEntry& e) {
    auto& mem = machine.memory();
    mem.write8(dta + 0x15, e.attributes);
    mem.write16(dta + 0x16, e.time);
    mem.write16(dta + 0x18, e.date);
    mem.write32(dta + 0x1A, e.size);
    char name[13] = {};
    // The buffer starts zeroed and at most 12 characters are copied, enough for 8.3 with its dot,
    // so the thirteenth byte stays the terminator.
    std::memcpy(name, e.name.data(), std::min<size_t>(e.name.size(), 12));
    mem.write_block((dta + 0x1E).linear(), name, 13);
}

// Moves the search in the DTA on to its next match.
DosResult advance(DosFileState& s) {
    auto& mem = s.machine->memory();
    FarPtr dta = s.dta;
    uint16_t slot_index = mem.read16(dta + 0x0F);
    uint32_t generation = mem.read32(dta + 0x11);
    // These values come from emulated memory, which the program can change, so the slot number is
    // range-checked before it is used as an index. Generation 0 marks a free slot, and a mismatch
    // means the slot has since gone to another search.
    if (slot_index >= kFindSlots || generation == 0 || s.find_slots[slot_index].generation != generation)
        return fail(s, dos_error::kNoMoreFiles);
    FindSlot& slot = s.find_slots[slot_index];
    slot.last_use = ++s.find_clock;
    char tmpl[11];
    mem.read_block((dta + 1).linear(), tmpl, 11);
    uint8_t wanted = mem.read8(dta + 0x0C);
    for (uint16_t i = mem.read16(dta + 0x0D); i < slot.entries.size(); ++i) {
        const DosFindEntry& e = slot.entries[i];
        if (e.attributes & kNeedsAsking & ~wanted) continue;
        if (!template_matches(tmpl, e.name)) continue;
        // The position is kept in the DTA and not in the slot, pointing one past the match so that
        // the next call resumes there.
        mem.write16(dta + 0x0D, static_cast<uint16_t>(i + 1));
        write_found(*s.machine, dta, e);
        return succeed(s);
    }
    // An exhausted search frees its slot at once. Clearing the generation in the DTA as well makes
    // further find next calls fail at the check above.
    slot.generation = 0;
    slot.entries.clear();
    mem.write32(dta + 0x11, 0);
    return fail(s, dos_error::kNoMoreFiles);
}

}  // namespace

void make_template(std::string_view mask, char out[11]) {
    std::memset(out, ' ', 11);
    size_t dot = mask.find('.');
    std::string_view parts[2] = {mask.substr(0, dot),
                                 dot == std::string_view::npos ? std::string_view{} : mask.substr(dot + 1)};
    const int widths[2] = {8, 3};
    int at = 0;
    for (int p = 0; p < 2; ++p) {
        int i = 0;
        for (char c : parts[p]) {
            if (i >= widths[p]) break;
            if (c == '*') {
                while (i < widths[p]) out[at + i++] = '?';
                break;
            }
            out[at + i++] = c;
        }
        at += widths[p];
    }
}

// A question mark also matches padding, so "A?.TXT" finds "A.TXT".
bool template_matches(const char tmpl[11], std::string_view name) {
    char fcb[11];
    fcb_form(name, fcb);
    for (int i = 0; i < 11; ++i)
        if (tmpl[i] != '?' && tmpl[i] != fcb[i]) return false;
    return true;
}

FarPtr Dos::dta() const { return m_files->dta; }
// Find next continues whichever search the current DTA describes, so a program can interleave
// searches by switching DTAs.
void Dos::set_dta(FarPtr dta) { m_files->dta = dta; }

DosResult Dos::find_first(std::string_view mask, uint16_t attributes) {
    auto& s = *m_files;
    auto& mem = m_machine.memory();
    DosPath p;
    if (uint16_t e = parse_path(s, mask, true, dos_error::kFileNotFound, p)) return fail(s, e);
    if (p.parts.empty() || (attributes & 0xFF) == dos_attr::kVolume) return fail(s, dos_error::kNoMoreFiles);
    FarPtr dta = s.dta;
    std::vector<DosFindEntry> entries;
    std::string name = p.parts.back();
    if (p.device >= 0) {
        // A device is found in any directory, as DOS finds it.
        DosFindEntry e;
        e.name = name;
        pack_local(m_machine.clock().now(), e.time, e.date);
        entries.push_back(e);
    } else {
        DosPath dir = p;
        dir.parts.pop_back();
        HostTarget t;
        if (uint16_t e = locate(s, dir, t)) return fail(s, e);
        if (!t.exists || t.blocked || !t.is_directory) return fail(s, dos_error::kPathNotFound);
        entries = list_directory(s, p.drive, t.path, t.is_root);
    }
    // The least recently used slot takes the new search.
    size_t chosen = 0;
    for (size_t i = 0; i < static_cast<size_t>(kFindSlots); ++i) {
        if (s.find_slots[i].generation == 0) {
            chosen = i;
            break;
        }
        if (s.find_slots[i].last_use < s.find_slots[chosen].last_use) chosen = i;
    }
    FindSlot& slot = s.find_slots[chosen];
    slot.generation = s.next_generation++;
    if (s.next_generation == 0) s.next_generation = 1;
    slot.entries = std::move(entries);
    char tmpl[11];
    make_template(name, tmpl);
    mem.write8(dta, static_cast<uint8_t>(p.drive + 1));
    mem.write_block((dta + 1).linear(), tmpl, 11);
    mem.write8(dta + 0x0C, static_cast<uint8_t>(attributes));
    mem.write16(dta + 0x0D, 0);
    mem.write16(dta + 0x0F, static_cast<uint16_t>(chosen));
    mem.write32(dta + 0x11, slot.generation);
    return advance(s);
}

DosResult Dos::find_next() { return advance(*m_files); }

// Reads the result back from the current DTA, not from the slot, so it reflects what emulated
// memory holds now.
DosFindEntry Dos::found_entry() {
    auto& mem = m_machine.memory();
    FarPtr dta = m_files->dta;
    DosFindEntry e;
    e.attributes = mem.read8(dta + 0x15);
    e.time = mem.read16(dta + 0x16);
    e.date = mem.read16(dta + 0x18);
    e.size = mem.read32(dta + 0x1A);
    for (uint16_t i = 0; i < 13; ++i) {
        char c = static_cast<char>(mem.read8(dta + static_cast<uint16_t>(0x1E + i)));
        if (c == 0) break;
        e.name.push_back(c);
    }
    return e;
}

}  // namespace lyn::machine
