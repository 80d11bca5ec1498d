// DOS file handles over host files: the job file table and the system file
// table, open and create with SHARE's sharing rules, transfers, seeking,
// region locks, delete, rename, attributes and file times.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "machine/dos_file_state.h"
#include "machine/machine.h"
#include "machine/machine_stop.h"

namespace lyn::machine {

namespace {

// The open mode byte holds the access in bits 0-2 and the sharing mode in bits 4-6. Mode 0x42
// gives access 2 (read and write) and sharing 4 (nothing denied to others). Bit 7 takes part in
// neither value, and bit 3 is refused by open().
constexpr uint8_t kAccessMask = 0x07;
int access_of(uint8_t mode) { return mode & kAccessMask; }
int sharing_of(uint8_t mode) { return (mode >> 4) & 0x07; }
bool reads(int access) { return access == 0 || access == 2; }
bool writes(int access) { return access == 1 || access == 2; }
bool denies_read(int sharing) { return sharing == 1 || sharing == 3; }
bool denies_write(int sharing) { return sharing == 1 || sharing == 2; }

// SHARE's rule between two opens of one file by this process: compatibility
// mode goes with compatibility mode only; otherwise each open's sharing mode
// must allow the other's access.
bool sharing_conflict(uint8_t held, uint8_t wanted) {
    int hs = sharing_of(held), ws = sharing_of(wanted);
    if (hs == 0 && ws == 0) return false;
    if (hs == 0 || ws == 0) return true;
    int ha = access_of(held), wa = access_of(wanted);
    if ((denies_read(hs) && reads(wa)) || (denies_write(hs) && writes(wa))) return true;
    if ((denies_read(ws) && reads(ha)) || (denies_write(ws) && writes(ha))) return true;
    return false;
}

// Null means a handle past the table or a free one, and then index is left unset, so callers test
// the result before they use it. The pointer stays valid while other files open and close: the
// system file table gets its full size in attach_files() and entries are replaced in place.
OpenFile* file_of(DosFileState& s, uint16_t handle, int* index = nullptr) {
    if (handle >= s.handles.size() || s.handles[handle] == kFreeHandle) return nullptr;
    int i = s.handles[handle];
    if (index) *index = i;
    return &s.files[static_cast<size_t>(i)];
}

void mirror_handle(DosFileState& s, uint16_t handle) {
    // The PSP keeps the first 20 entries of the job file table.
    if (handle >= kDefaultHandles) return;
    // A segment times 16 is the linear address; the handle bytes start at offset 18h of the PSP.
    // Each change to a handle below 20 has to be followed by this call, or a program that reads
    // its own table sees old values.
    uint32_t psp = uint32_t{s.psp_segment} << 4;
    s.machine->memory().write8(psp + 0x18 + handle, s.handles[handle]);
}

// The lowest free handle wins, as in DOS. Programs redirect output by closing handle 1 and
// duplicating another, and count on getting 1 back.
int free_handle(DosFileState& s) {
    for (size_t h = 0; h < s.handles.size(); ++h)
        if (s.handles[h] == kFreeHandle) return static_cast<int>(h);
    return -1;
}

int free_file(DosFileState& s) {
    for (size_t i = 0; i < s.files.size(); ++i)
        if (s.files[i].refs == 0) return static_cast<int>(i);
    return -1;
}

// Files are compared by host device and inode, so the same file reached by two names is still
// found. Entries for DOS devices are skipped because their identity fields hold no host file.
bool open_anywhere(const DosFileState& s, dev_t dev, ino_t ino) {
    for (const auto& f : s.files)
        if (f.refs > 0 && f.device < 0 && f.dev == dev && f.ino == ino) return true;
    return false;
}

// A lock belongs to a system file entry, so handles made by duplicating one another share it and
// do not block each other. A second open of the same file has its own entry and is blocked.
bool region_locked_by_other(const DosFileState& s, int file, const OpenFile& f, uint64_t offset, uint64_t length) {
    if (length == 0) return false;
    for (const auto& lock : s.locks) {
        if (lock.file == file || lock.dev != f.dev || lock.ino != f.ino || lock.length == 0) continue;
        // Both ranges exclude their end. A transfer of 50 bytes at 100 beside a lock starting at
        // 150 does not overlap, since 150 < 150 is false; with 51 bytes it does. The sums are
        // 64-bit and do not wrap near 4 GB.
        if (offset < lock.offset + lock.length && lock.offset < offset + length) return true;
    }
    return false;
}

void stamp_and_close(DosFileState& s, OpenFile& f) {
    if (f.fd < 0) return;
    // A file only read keeps its host time. A written one gets the emulated machine's clock
    // instead of the host's, unless the program set a time itself, which then wins.
    if (f.written || f.time_set) {
        uint16_t time = f.time, date = f.date;
        if (!f.time_set) pack_local(s.machine->clock().now(), time, date);
        struct timespec times[2];
        times[0].tv_sec = 0;
        // The access time is left as the host has it; only the modification time is replaced.
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(unpack_date_time(time, date));
        // The stamp has to come after the last write and before the close: a later write would
        // move the time again, and the descriptor is gone afterwards.
        times[1].tv_nsec = 0;
        ::futimens(f.fd, times);
    }
    ::close(f.fd);
    f.fd = -1;
}

void release_file(DosFileState& s, int index) {
    OpenFile& f = s.files[static_cast<size_t>(index)];
    // Duplicated handles share the entry, so the file is closed, stamped and stripped of its locks
    // with the last of them.
    if (--f.refs > 0) return;
    stamp_and_close(s, f);
    // Locks name their owner by table index. One left behind would pass to whatever file takes
    // this entry next.
    std::erase_if(s.locks, [&](const RegionLock& lock) { return lock.file == index; });
    f = OpenFile{};
}

// Gives an open system file entry a handle.
DosResult bind_handle(DosFileState& s, OpenFile entry) {
    int h = free_handle(s);
    int i = free_file(s);
    if (h < 0 || i < 0) {
        if (entry.fd >= 0) ::close(entry.fd);
        return fail(s, dos_error::kTooManyOpenFiles);
    }
    entry.refs = 1;
    s.files[static_cast<size_t>(i)] = std::move(entry);
    // The index fits a byte and cannot be mistaken for the free mark FFh, as the system file table
    // has 100 entries.
    s.handles[static_cast<size_t>(h)] = static_cast<uint8_t>(i);
    mirror_handle(s, static_cast<uint16_t>(h));
    return succeed(s, static_cast<uint16_t>(h));
}

// Every open of a device makes an entry of its own with a fresh copy of the device information
// word. The descriptor stays -1, so releasing the entry closes nothing on the host.
OpenFile device_entry(int device, uint8_t mode, uint8_t drive) {
    OpenFile f;
    f.device = device;
    f.mode = mode;
    f.drive = drive;
    f.device_info = kDevices[device].info;
    f.dos_name = kDevices[device].name;
    return f;
}

uint16_t sharing_check(const DosFileState& s, const HostTarget& t, uint8_t mode) {
    for (const auto& f : s.files)
        if (f.refs > 0 && f.device < 0 && f.dev == t.info.dev && f.ino == t.info.ino && sharing_conflict(f.mode, mode))
            return dos_error::kSharingViolation;
    return 0;
}

DosResult open_host(DosFileState& s, const DosPath& p, const HostTarget& t, uint8_t mode, int flags) {
    // O_NOFOLLOW makes the open fail if the last component is a symbolic link, even one put there
    // after locate() looked. The permission bits count only when the flags include O_CREAT.
    int fd = ::open(t.path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return fail(s, host_error(errno));
    struct stat st {};
    // The type and identity are taken from the descriptor, not from the path, so they describe the
    // file really opened. Directories, pipes and other special files are turned away here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(s, dos_error::kAccessDenied);
    }
    OpenFile f;
    f.fd = fd;
    f.mode = mode;
    f.drive = p.drive;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    f.dos_name = canonical_name(p);
    return bind_handle(s, std::move(f));
}

DosResult create_file(DosFileState& s, std::string_view path, uint16_t attributes, bool must_be_new) {
    DosPath p;
    if (uint16_t e = parse_path(s, path, false, dos_error::kPathNotFound, p)) return fail(s, e);
    if (p.wildcards) return fail(s, dos_error::kPathNotFound);
    // Creating a device name just opens the device, before the attribute checks and even when the
    // file must be new.
    if (p.device >= 0) return bind_handle(s, device_entry(p.device, dos_open::kReadWrite, p.drive));
    if (attributes & (dos_attr::kVolume | dos_attr::kDirectory)) return fail(s, dos_error::kAccessDenied);
    if (p.parts.empty()) return fail(s, dos_error::kAccessDenied);
    HostTarget t;
    if (uint16_t e = locate(s, p, t)) return fail(s, e);
    if (t.exists) {
        if (must_be_new) return fail(s, dos_error::kFileExists);
        if (t.blocked || t.is_directory || !t.info.writable) return fail(s, dos_error::kAccessDenied);
        if (uint16_t e = sharing_check(s, t, dos_open::kReadWrite)) return fail(s, e);
    }
    // With must_be_new, O_EXCL lets the host make the final decision, so a file that appears after
    // the check above is not truncated.
    int flags = O_RDWR | O_CREAT | O_TRUNC | (must_be_new ? O_EXCL : 0);
    DosResult r = open_host(s, p, t, dos_open::kReadWrite, flags);
    if (!r.ok()) return r;
    OpenFile& f = s.files[s.handles[r.value]];
    // Creation counts as a write, so a file closed without any data still gets the emulated time.
    f.written = true;
    // Truncating an existing file keeps its inode, so the attribute bits of the old contents would
    // otherwise carry over.
    s.attribute_overlay.erase({f.dev, f.ino});
    uint8_t kept = static_cast<uint8_t>(attributes & (dos_attr::kHidden | dos_attr::kSystem | dos_attr::kArchive));
    // The archive bit alone is the plain case and needs no entry. No bits at all is a different
    // state, so a value of 0 is stored.
    if (kept != dos_attr::kArchive) s.attribute_overlay[{f.dev, f.ino}] = kept;
    // The handle stays writable; only later opens see the read-only file.
    if (attributes & dos_attr::kReadOnly) ::fchmod(f.fd, 0444);
    return r;
}

}  // namespace

// ==== Set-up ====

Dos::~Dos() {
    if (!m_files) return;
    // Walking the entries, not the handles, closes a descriptor once however many handles share
    // it.
    for (auto& f : m_files->files)
        if (f.fd >= 0) ::close(f.fd);
    close_devices(*m_files);
}

void Dos::attach_files() {
    m_files = std::make_unique<DosFileState>();
    auto& s = *m_files;
    s.machine = &m_machine;
    s.psp_segment = m_psp_segment;
    s.io_buffer.resize(0x10000);
    s.files.resize(kSystemFiles);
    // The tables, the machine pointer and the PSP segment must be in place before the first
    // bind_handle() below, which searches both tables and writes the handle into the PSP.
    s.handles.assign(kDefaultHandles, kFreeHandle);

    std::string root = m_machine.config().drive_c;
    std::error_code ec;
    if (root.empty()) root = std::filesystem::current_path(ec).string();
    char resolved[PATH_MAX];
    // The root is stored with its links resolved. If it cannot be resolved, for instance because
    // it does not exist yet, an absolute path tidied by text alone takes its place.
    if (::realpath(root.c_str(), resolved))
        root = resolved;
    else
        root = std::filesystem::absolute(root, ec).lexically_normal().string();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    s.drives[kDriveC].host_root = root;
    s.current_drive = kDriveC;

    // Handles 0-2 share one entry for CON, as DOS sets them up; then AUX and PRN.
    bind_handle(s, device_entry(kConDevice, dos_open::kReadWrite, kDriveC));
    for (uint16_t h = 1; h <= 2; ++h) {
        s.handles[h] = s.handles[0];
        s.files[s.handles[0]].refs++;
        mirror_handle(s, h);
    }
    // Handles come out in order because the lowest free one is taken: 0 to 2 are in use by now, so
    // AUX becomes 3 and PRN becomes 4.
    bind_handle(s, device_entry(kAuxDevice, dos_open::kReadWrite, kDriveC));
    bind_handle(s, device_entry(kPrnDevice, dos_open::kWrite, kDriveC));
    for (uint16_t h = 5; h < kDefaultHandles; ++h) mirror_handle(s, h);
    uint32_t psp = uint32_t{m_psp_segment} << 4;
    auto& mem = m_machine.memory();
    // The PSP records the table's size at 32h and a far pointer to it at 34h, offset before
    // segment: here 18h in the PSP itself.
    mem.write16(psp + 0x32, kDefaultHandles);
    mem.write16(psp + 0x34, 0x18);
    mem.write16(psp + 0x36, m_psp_segment);

    s.dta = {0x80, m_psp_segment};

    // Device headers, chained in table order, for the critical-error handler's BP:SI.
    for (int i = 0; i < kDeviceCount; ++i) {
        uint32_t at = (uint32_t{kDeviceHeaderSegment} << 4) + static_cast<uint32_t>(i) * kDeviceHeaderSize;
        bool last = i + 1 == kDeviceCount;
        // A header starts with the far pointer to the next one, and FFFF:FFFF ends the chain. CON
        // at 0060:0000 points to AUX at offset 18, which points to offset 36.
        mem.write16(at, last ? 0xFFFF : static_cast<uint16_t>((i + 1) * kDeviceHeaderSize));
        mem.write16(at + 2, last ? 0xFFFF : kDeviceHeaderSegment);
        mem.write16(at + 4, kDevices[i].header_attributes);
        char name[8];
        // The name field is eight bytes padded with blanks and has no terminating zero.
        std::memset(name, ' ', 8);
        std::memcpy(name, kDevices[i].name, std::strlen(kDevices[i].name));
        mem.write_block(at + 10, name, 8);
    }

    auto& ints = m_machine.interrupts();
    // Until the system installs its own, critical errors are answered "fail".
    ints.set_vector(0x24, ints.install_native([](Registers& r) { r.set_al(3); }));
    ints.set_vector(0x2F, ints.install_native([this](Registers& r) { int2f(r); }));
}

uint16_t Dos::handle_count() const { return static_cast<uint16_t>(m_files->handles.size()); }

DosResult Dos::set_handle_count(uint16_t count) {
    auto& s = *m_files;
    if (count > kMaxHandles) return fail(s, dos_error::kInsufficientMemory);
    // The table does not shrink below the 20 entries kept in the PSP, so a request for 10 gives
    // 20. Shrinking is refused while a handle that would be cut off is still open.
    size_t wanted = std::max<size_t>(count, kDefaultHandles);
    for (size_t h = wanted; h < s.handles.size(); ++h)
        if (s.handles[h] != kFreeHandle) return fail(s, dos_error::kTooManyOpenFiles);
    s.handles.resize(wanted, kFreeHandle);
    return succeed(s);
}

// ==== Open, create, close ====

DosResult Dos::open(std::string_view path, uint8_t mode) {
    auto& s = *m_files;
    // Besides unknown access and sharing values this refuses bit 3. The access must be 0 to 2 from
    // here on, as it indexes kFlags below.
    if (access_of(mode) > 2 || sharing_of(mode) > 4 || (mode & 0x08)) return fail(s, dos_error::kInvalidAccess);
    DosPath p;
    if (uint16_t e = parse_path(s, path, false, dos_error::kFileNotFound, p)) return fail(s, e);
    if (p.wildcards) return fail(s, dos_error::kFileNotFound);
    if (p.device >= 0) return bind_handle(s, device_entry(p.device, mode, p.drive));
    HostTarget t;
    if (uint16_t e = locate(s, p, t)) return fail(s, e);
    if (!t.exists) return fail(s, dos_error::kFileNotFound);
    if (t.blocked || t.is_directory) return fail(s, dos_error::kAccessDenied);
    // A read-only file refuses write access but opens for reading, which the FCB open uses as its
    // second try.
    if (!t.info.writable && writes(access_of(mode))) return fail(s, dos_error::kAccessDenied);
    if (uint16_t e = sharing_check(s, t, mode)) return fail(s, e);
    static constexpr int kFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    return open_host(s, p, t, mode, kFlags[access_of(mode)]);
}

DosResult Dos::create(std::string_view path, uint16_t attributes) {
    return create_file(*m_files, path, attributes, false);
}

DosResult Dos::create_new(std::string_view path, uint16_t attributes) {
    return create_file(*m_files, path, attributes, true);
}

// The path comes in as a directory and leaves with the new name added, but only on success. An
// empty path or one ending in a colon gets no backslash, so the file goes to the current
// directory.
DosResult Dos::create_temporary(std::string& path, uint16_t attributes) {
    auto& s = *m_files;
    std::string base = path;
    if (!base.empty() && base.back() != '\\' && base.back() != '/' && base.back() != ':') base += "\\";
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char name[16];
        // The counter keeps calls within the same hundredth of a second apart: multiplying by an
        // odd number modulo 2^32 gives different counters different results. Eight hex digits make
        // a valid name without an extension.
        uint32_t stamp =
            static_cast<uint32_t>(s.machine->clock().seconds_since_midnight() * 100) ^ (++s.temp_counter * 2654435761u);
        std::snprintf(name, sizeof name, "%08X", stamp);
        DosResult r = create_file(s, base + name, attributes, true);
        // Only a name already taken is worth another attempt; any other failure would repeat, so
        // it is returned at once.
        if (r.error == dos_error::kFileExists) continue;
        if (r.ok()) path = base + name;
        return r;
    }
    return fail(s, dos_error::kAccessDenied);
}

DosResult Dos::close(uint16_t handle) {
    auto& s = *m_files;
    int index;
    if (!file_of(s, handle, &index)) return fail(s, dos_error::kInvalidHandle);
    // The handle is freed before the entry is released, and the entry itself lives on if a
    // duplicate still refers to it.
    s.handles[handle] = kFreeHandle;
    mirror_handle(s, handle);
    release_file(s, index);
    return succeed(s);
}

DosResult Dos::duplicate(uint16_t handle) {
    auto& s = *m_files;
    int index;
    if (!file_of(s, handle, &index)) return fail(s, dos_error::kInvalidHandle);
    int h = free_handle(s);
    if (h < 0) return fail(s, dos_error::kTooManyOpenFiles);
    s.handles[static_cast<size_t>(h)] = static_cast<uint8_t>(index);
    s.files[static_cast<size_t>(index)].refs++;
    mirror_handle(s, static_cast<uint16_t>(h));
    return succeed(s, static_cast<uint16_t>(h));
}

// An open target is closed first and then pointed at the source's entry, so both share one
// position, mode and set of locks. If they already were twins, the count goes from 2 to 3 and back
// to 2.
DosResult Dos::force_duplicate(uint16_t handle, uint16_t target) {
    auto& s = *m_files;
    int index;
    if (!file_of(s, handle, &index) || target >= s.handles.size()) return fail(s, dos_error::kInvalidHandle);
    if (target == handle) return succeed(s);
    s.files[static_cast<size_t>(index)].refs++;  // before the close, so that closing a twin keeps the entry
    if (file_of(s, target)) close(target);
    s.handles[target] = static_cast<uint8_t>(index);
    mirror_handle(s, target);
    return succeed(s);
}

// ==== Transfers ====

DosResult Dos::read(uint16_t handle, void* out, uint16_t count) {
    auto& s = *m_files;
    int index;
    OpenFile* f = file_of(s, handle, &index);
    if (!f) return fail(s, dos_error::kInvalidHandle);
    if (!reads(access_of(f->mode))) return fail(s, dos_error::kAccessDenied);
    if (f->device >= 0) return device_read(s, *f, static_cast<uint8_t*>(out), count);
    if (region_locked_by_other(s, index, *f, f->position, count)) return fail(s, dos_error::kLockViolation);
    ssize_t n;
    auto attempt = [&] {
        // The position lives in the entry and goes to pread() each time, so duplicated handles
        // move together. At the end of the file this gives 0 bytes, which is a success with value
        // 0.
        do n = ::pread(f->fd, out, count, f->position);
        while (n < 0 && errno == EINTR);
        return n >= 0;
    };
    if (!attempt()) {
        if (errno != EIO) return fail(s, host_error(errno));
        // The handler may call attempt again, which sets n anew through its capture. A zero result
        // means that a retry worked, so n holds a valid count below.
        if (uint16_t e = critical_error(s, false, false, f->drive, 0x0B, attempt)) return fail(s, e);
    }
    f->position += static_cast<uint32_t>(n);
    return succeed(s, static_cast<uint16_t>(n));
}

DosResult Dos::write(uint16_t handle, const void* data, uint16_t count) {
    auto& s = *m_files;
    int index;
    OpenFile* f = file_of(s, handle, &index);
    if (!f) return fail(s, dos_error::kInvalidHandle);
    if (!writes(access_of(f->mode))) return fail(s, dos_error::kAccessDenied);
    if (f->device >= 0) return device_write(s, *f, static_cast<const uint8_t*>(data), count);
    if (region_locked_by_other(s, index, *f, f->position, count)) return fail(s, dos_error::kLockViolation);
    // Set before the zero-length case, so a file that is only cut or extended is stamped at close
    // too.
    f->written = true;
    if (count == 0) {
        // Writing zero bytes sets the file's size to the current position, cutting it or extending
        // it.
        if (::ftruncate(f->fd, f->position) != 0) return fail(s, host_error(errno));
        return succeed(s, 0);
    }
    // A FAT file ends below 4 GB.
    uint32_t room = 0xFFFFFFFFu - f->position;
    uint16_t wanted = static_cast<uint16_t>(std::min<uint32_t>(count, room));
    ssize_t n;
    auto attempt = [&] {
        do n = f->append ? ::write(f->fd, data, wanted) : ::pwrite(f->fd, data, wanted, f->position);
        while (n < 0 && errno == EINTR);
        // A full disk ends the attempt without calling the critical-error handler. It leaves n at
        // -1, which is turned into a count of 0 further down.
        return n >= 0 || errno == ENOSPC;
    };
    if (!attempt()) {
        if (errno == EROFS) {
            if (uint16_t e = critical_error(s, false, true, f->drive, 0x00, attempt)) return fail(s, e);
        } else if (errno == EIO) {
            if (uint16_t e = critical_error(s, false, true, f->drive, 0x0A, attempt)) return fail(s, e);
        } else {
            return fail(s, host_error(errno));
        }
    }
    // A full disk is a short count, not an error.
    if (n < 0) n = 0;
    if (f->append) {
        // In append mode the host picks the place, and write() moves the host's own offset to just
        // after the data. Reading that offset back tells where the next access starts.
        off_t end = ::lseek(f->fd, 0, SEEK_CUR);
        if (end >= 0) f->position = static_cast<uint32_t>(std::min<off_t>(end, 0xFFFFFFFF));
    } else {
        f->position += static_cast<uint32_t>(n);
    }
    return succeed(s, static_cast<uint16_t>(n));
}

DosResult Dos::commit(uint16_t handle) {
    auto& s = *m_files;
    OpenFile* f = file_of(s, handle);
    if (!f) return fail(s, dos_error::kInvalidHandle);
    // EINVAL means the host object does not support syncing, which leaves nothing to report to the
    // program.
    if (f->device < 0 && ::fsync(f->fd) != 0 && errno != EINVAL) return fail(s, host_error(errno));
    return succeed(s);
}

DosResult Dos::set_append(uint16_t handle) {
    auto& s = *m_files;
    OpenFile* f = file_of(s, handle);
    if (!f) return fail(s, dos_error::kInvalidHandle);
    if (f->device >= 0) return succeed(s);
    int flags = ::fcntl(f->fd, F_GETFL);
    if (flags < 0 || ::fcntl(f->fd, F_SETFL, flags | O_APPEND) != 0) return fail(s, host_error(errno));
    // The host offset is moved too, not just the entry's position, because append writes read
    // their new position from it.
    off_t end = ::lseek(f->fd, 0, SEEK_END);
    if (end >= 0) f->position = static_cast<uint32_t>(std::min<off_t>(end, 0xFFFFFFFF));
    f->append = true;
    return succeed(s);
}

DosResult Dos::seek(uint16_t handle, int32_t offset, uint8_t whence, uint32_t& position) {
    auto& s = *m_files;
    OpenFile* f = file_of(s, handle);
    if (!f) return fail(s, dos_error::kInvalidHandle);
    if (whence > 2) return fail(s, dos_error::kInvalidFunction);
    if (f->device >= 0) {
        position = 0;
        return succeed(s);
    }
    // The sum is done in 64 bits so that it cannot wrap. From position 100, an offset of -150 with
    // whence 1 gives -50 and is refused, leaving the old position in place.
    int64_t base = 0;
    if (whence == 1) base = f->position;
    if (whence == 2) {
        struct stat st {};
        if (::fstat(f->fd, &st) != 0) return fail(s, host_error(errno));
        base = st.st_size;
    }
    int64_t target = base + offset;
    // DOS would take a position before the start and fail later; refusing it here
    // keeps a later write from growing the file to 4 GB.
    if (target < 0 || target > 0xFFFFFFFFll) return fail(s, dos_error::kSeekError);
    // A position past the end is where the next write grows the file to: past what
    // the drive can hold, the file could never be written there.
    struct stat st {};
    if (::fstat(f->fd, &st) == 0 && target > st.st_size) {
        DosDiskFree space;
        // The drive is passed one higher than it is stored: C, stored as 2, goes in as 3. If the
        // free space query fails, the limit is not applied.
        if (disk_free(static_cast<uint8_t>(f->drive + 1), space).ok() &&
            target > int64_t{space.total_clusters} * space.sectors_per_cluster * space.bytes_per_sector)
            return fail(s, dos_error::kDiskFull);
    }
    f->position = static_cast<uint32_t>(target);
    position = f->position;
    // The result value has only the low 16 bits; position carries the full number. At 0x12345 the
    // value is 0x2345.
    return succeed(s, static_cast<uint16_t>(position));
}

// ==== Locks ====

DosResult Dos::lock(uint16_t handle, uint32_t offset, uint32_t length) {
    auto& s = *m_files;
    int index;
    OpenFile* f = file_of(s, handle, &index);
    if (!f) return fail(s, dos_error::kInvalidHandle);
    if (f->device >= 0) return fail(s, dos_error::kInvalidFunction);
    uint64_t start = offset, end = uint64_t{offset} + length;
    // SHARE keeps locked regions apart, whoever holds them.
    for (const auto& lock : s.locks) {
        if (lock.dev != f->dev || lock.ino != f->ino) continue;
        // A zero-length lock overlaps nothing, but it is still recorded below so that the matching
        // unlock finds it.
        if (length == 0 || lock.length == 0) continue;
        if (start < lock.offset + lock.length && lock.offset < end) return fail(s, dos_error::kLockViolation);
    }
    s.locks.push_back({index, f->dev, f->ino, start, length});
    return succeed(s);
}

DosResult Dos::unlock(uint16_t handle, uint32_t offset, uint32_t length) {
    auto& s = *m_files;
    int index;
    OpenFile* f = file_of(s, handle, &index);
    if (!f) return fail(s, dos_error::kInvalidHandle);
    // Only the exact region can be released, and only through the entry that locked it. After a
    // lock of 100 bytes at 0, an unlock of 50 bytes at 0 fails.
    auto it = std::find_if(s.locks.begin(), s.locks.end(), [&](const RegionLock& lock) {
        return lock.file == index && lock.offset == offset && lock.length == length;
    });
    if (it == s.locks.end()) return fail(s, dos_error::kLockViolation);
    s.locks.erase(it);
    return succeed(s);
}

// ==== Names in directories ====

DosResult Dos::delete_file(std::string_view path) {
    auto& s = *m_files;
    DosPath p;
    if (uint16_t e = parse_path(s, path, false, dos_error::kFileNotFound, p)) return fail(s, e);
    if (p.wildcards) return fail(s, dos_error::kFileNotFound);
    if (p.device >= 0) return fail(s, dos_error::kAccessDenied);
    HostTarget t;
    if (uint16_t e = locate(s, p, t)) return fail(s, e);
    if (!t.exists) return fail(s, dos_error::kFileNotFound);
    if (t.blocked || t.is_directory || t.is_root || !t.info.writable) return fail(s, dos_error::kAccessDenied);
    // With SHARE loaded an open file cannot be deleted.
    if (open_anywhere(s, t.info.dev, t.info.ino)) return fail(s, dos_error::kAccessDenied);
    if (::unlink(t.path.c_str()) != 0) return fail(s, host_error(errno));
    // The host may give the inode number to a new file, which would then inherit the deleted
    // file's attribute bits.
    s.attribute_overlay.erase({t.info.dev, t.info.ino});
    return succeed(s);
}

// Unlike rename(), this accepts an existing target, which the host replaces in one step. Neither
// file may be open, and directories are refused on both sides.
DosResult Dos::replace_file(std::string_view from, std::string_view to) {
    auto& s = *m_files;
    DosPath a, b;
    if (uint16_t e = parse_path(s, from, false, dos_error::kFileNotFound, a)) return fail(s, e);
    if (uint16_t e = parse_path(s, to, false, dos_error::kPathNotFound, b)) return fail(s, e);
    if (a.wildcards || b.wildcards || a.device >= 0 || b.device >= 0 || b.parts.empty())
        return fail(s, dos_error::kAccessDenied);
    if (a.drive != b.drive) return fail(s, dos_error::kNotSameDevice);
    HostTarget ta, tb;
    if (uint16_t e = locate(s, a, ta)) return fail(s, e);
    if (!ta.exists) return fail(s, dos_error::kFileNotFound);
    if (ta.blocked || ta.is_root || ta.is_directory) return fail(s, dos_error::kAccessDenied);
    if (uint16_t e = locate(s, b, tb)) return fail(s, e);
    if (tb.exists && (tb.blocked || tb.is_directory || open_anywhere(s, tb.info.dev, tb.info.ino)))
        return fail(s, dos_error::kAccessDenied);
    if (open_anywhere(s, ta.info.dev, ta.info.ino)) return fail(s, dos_error::kAccessDenied);
    if (::rename(ta.path.c_str(), tb.path.c_str()) != 0) return fail(s, host_error(errno));
    return succeed(s);
}

DosResult Dos::rename(std::string_view from, std::string_view to) {
    auto& s = *m_files;
    DosPath a, b;
    if (uint16_t e = parse_path(s, from, false, dos_error::kFileNotFound, a)) return fail(s, e);
    if (uint16_t e = parse_path(s, to, false, dos_error::kPathNotFound, b)) return fail(s, e);
    if (a.wildcards) return fail(s, dos_error::kFileNotFound);
    if (b.wildcards) return fail(s, dos_error::kPathNotFound);
    if (a.device >= 0 || b.device >= 0) return fail(s, dos_error::kAccessDenied);
    if (a.drive != b.drive) return fail(s, dos_error::kNotSameDevice);
    HostTarget ta, tb;
    if (uint16_t e = locate(s, a, ta)) return fail(s, e);
    if (!ta.exists) return fail(s, dos_error::kFileNotFound);
    if (ta.blocked || ta.is_root) return fail(s, dos_error::kAccessDenied);
    if (uint16_t e = locate(s, b, tb)) return fail(s, e);
    if (tb.exists || b.parts.empty()) return fail(s, dos_error::kAccessDenied);
    // Both component lists are non-empty by now, as the root is excluded above, so stepping back
    // from the end is valid. C:\A\B may become C:\A\D, but not C:\D, where the depths 2 and 1
    // differ.
    if (ta.is_directory) {
        // A directory keeps its parent: DOS renames directories but does not move them.
        if (a.parts.size() != b.parts.size() || !std::equal(a.parts.begin(), a.parts.end() - 1, b.parts.begin()))
            return fail(s, dos_error::kAccessDenied);
    }
    if (!ta.is_directory && open_anywhere(s, ta.info.dev, ta.info.ino)) return fail(s, dos_error::kAccessDenied);
    // The flag makes the host refuse an existing target, which covers a file that appeared after
    // the check above.
    if (::renameat2(AT_FDCWD, ta.path.c_str(), AT_FDCWD, tb.path.c_str(), RENAME_NOREPLACE) != 0)
        return fail(s, host_error(errno));
    return succeed(s);
}

DosResult Dos::get_attributes(std::string_view path) {
    auto& s = *m_files;
    DosPath p;
    if (uint16_t e = parse_path(s, path, false, dos_error::kFileNotFound, p)) return fail(s, e);
    if (p.wildcards) return fail(s, dos_error::kFileNotFound);
    if (p.device >= 0) return succeed(s, 0);
    HostTarget t;
    if (uint16_t e = locate(s, p, t)) return fail(s, e);
    // An entry that exists but cannot be reached is reported as missing here, whereas open()
    // answers access denied.
    if (!t.exists || t.blocked) return fail(s, dos_error::kFileNotFound);
    return succeed(s, file_attributes(s, t));
}

DosResult Dos::set_attributes(std::string_view path, uint16_t attributes) {
    auto& s = *m_files;
    if (attributes & (dos_attr::kVolume | dos_attr::kDirectory)) return fail(s, dos_error::kAccessDenied);
    DosPath p;
    if (uint16_t e = parse_path(s, path, false, dos_error::kFileNotFound, p)) return fail(s, e);
    if (p.wildcards) return fail(s, dos_error::kFileNotFound);
    if (p.device >= 0) return fail(s, dos_error::kAccessDenied);
    HostTarget t;
    if (uint16_t e = locate(s, p, t)) return fail(s, e);
    if (!t.exists || t.blocked) return fail(s, dos_error::kFileNotFound);
    if (t.is_root) return fail(s, dos_error::kAccessDenied);
    uint8_t kept = static_cast<uint8_t>(attributes & (dos_attr::kHidden | dos_attr::kSystem | dos_attr::kArchive));
    if (t.is_directory) {
        // A read-only directory still takes new files under DOS, so its host mode stays.
        kept = static_cast<uint8_t>(attributes &
                                    (dos_attr::kReadOnly | dos_attr::kHidden | dos_attr::kSystem | dos_attr::kArchive));
        // For a directory the default is no bits at all, so an entry is kept only for a non-zero
        // value; for files below, the default is the archive bit.
        if (kept)
            s.attribute_overlay[{t.info.dev, t.info.ino}] = kept;
        else
            s.attribute_overlay.erase({t.info.dev, t.info.ino});
        return succeed(s);
    }
    struct stat st {};
    if (::stat(t.path.c_str(), &st) != 0) return fail(s, host_error(errno));
    mode_t mode = st.st_mode & 07777;
    // Read-only removes write permission for owner, group and others, while clearing it gives it
    // back to the owner only. Mode 0664 becomes 0444 and then 0644.
    mode = (attributes & dos_attr::kReadOnly) ? (mode & ~mode_t{0222}) : (mode | S_IWUSR);
    if (::chmod(t.path.c_str(), mode) != 0) return fail(s, host_error(errno));
    if (kept == dos_attr::kArchive)
        s.attribute_overlay.erase({t.info.dev, t.info.ino});
    else
        s.attribute_overlay[{t.info.dev, t.info.ino}] = kept;
    return succeed(s);
}

DosResult Dos::get_file_time(uint16_t handle, uint16_t& time, uint16_t& date) {
    auto& s = *m_files;
    OpenFile* f = file_of(s, handle);
    if (!f) return fail(s, dos_error::kInvalidHandle);
    if (f->device >= 0) {
        pack_local(m_machine.clock().now(), time, date);
        return succeed(s);
    }
    // A time set through this entry reaches the host file only at close, so until then it is
    // answered from here. Duplicated handles see it as well.
    if (f->time_set) {
        time = f->time;
        date = f->date;
        return succeed(s);
    }
    struct stat st {};
    if (::fstat(f->fd, &st) != 0) return fail(s, host_error(errno));
    pack_date_time(st.st_mtime, time, date);
    return succeed(s);
}

DosResult Dos::set_file_time(uint16_t handle, uint16_t time, uint16_t date) {
    auto& s = *m_files;
    OpenFile* f = file_of(s, handle);
    if (!f) return fail(s, dos_error::kInvalidHandle);
    if (f->device >= 0) return succeed(s);
    // Kept to the close, where DOS writes the directory entry; later writes do not override it.
    f->time_set = true;
    f->time = time;
    f->date = date;
    return succeed(s);
}

}  // namespace lyn::machine
