// Interrupt 21h: one line per function, each calling a named service.
#include "machine/dos.h"
#include "machine/dos_file_state.h"
#include "machine/machine.h"

namespace lyn::machine {

namespace {
constexpr size_t kPathMax = 127;

// On failure BX takes result.largest along with the error, because callers of 48h and 4Ah look
// there for the largest block they could have had. Results built by fail() carry 0 in that field,
// so BX becomes 0 for them; use answer_file where BX has to survive a failure.
void answer(Registers& r, const DosResult& result) {
    if (result.ok()) {
        r.ax = result.value;
        r.set_carry(false);
    } else {
        r.bx = result.largest;
        r.fail(result.error);
    }
}

// The same, for calls whose other registers stay as they were on failure.
bool answer_file(Registers& r, const DosResult& result) {
    if (result.ok()) {
        r.set_carry(false);
        return true;
    }
    r.fail(result.error);
    return false;
}
}  // namespace

void Dos::int21(Registers& r) {
    auto path = [&](uint16_t offset, uint16_t segment) { return read_asciiz(m_machine, {offset, segment}, kPathMax); };
    auto& s = *m_files;
    switch (r.ah()) {
        case 0x00: end_process(0, 0, 0);
        case 0x01:
        case 0x02:
        case 0x06:
        case 0x07:
        case 0x08:
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C: int21_console(r); break;
        case 0x0D: r.set_carry(false); break;  // disk reset: nothing is cached
        case 0x0E: r.set_al(static_cast<uint8_t>(set_current_drive(r.dl()).value)); break;
        case 0x0F:
        case 0x10:
        case 0x13:
        case 0x14:
        case 0x15:
        case 0x16:
        case 0x21:
        case 0x22:
        case 0x23:
        case 0x24: int21_fcb(r); break;
        case 0x19: r.set_al(current_drive()); break;
        case 0x1A: set_dta({r.dx, r.ds}); break;
        case 0x25: m_machine.interrupts().set_vector(r.al(), {r.dx, r.ds}); break;
        case 0x2A: {
            auto now = date_time();
            r.cx = static_cast<uint16_t>(now.year);
            r.set_dh(static_cast<uint8_t>(now.month));
            r.set_dl(static_cast<uint8_t>(now.day));
            r.set_al(static_cast<uint8_t>(now.weekday));
            break;
        }
        case 0x2B: r.set_al(set_date(r.cx, r.dh(), r.dl()).ok() ? 0x00 : 0xFF); break;
        case 0x2C: {
            auto now = date_time();
            r.set_ch(static_cast<uint8_t>(now.hour));
            r.set_cl(static_cast<uint8_t>(now.minute));
            r.set_dh(static_cast<uint8_t>(now.second));
            r.set_dl(static_cast<uint8_t>(now.hundredths));
            break;
        }
        case 0x2D: r.set_al(set_time(r.ch(), r.cl(), r.dh(), r.dl()).ok() ? 0x00 : 0xFF); break;
        case 0x2E: break;  // verify flag: writes are not verified
        case 0x2F:
            r.es = dta().segment;
            r.bx = dta().offset;
            break;
        case 0x30:
            r.set_al(version_major());
            r.set_ah(version_minor());
            r.bx = 0;
            r.cx = 0;
            break;
        case 0x33:
            switch (r.al()) {
                case 0x00: r.set_dl(break_checking() ? 1 : 0); break;
                case 0x01: set_break_checking(r.dl() != 0); break;
                case 0x05: r.set_dl(kDriveC + 1); break;  // booted from C:
                case 0x06:
                    r.set_bl(version_major());
                    r.set_bh(version_minor());
                    r.dx = 0;
                    break;
                default: r.set_al(0xFF); break;
            }
            break;
        case 0x35: {
            FarPtr v = m_machine.interrupts().vector(r.al());
            r.es = v.segment;
            r.bx = v.offset;
            break;
        }
        case 0x36: {
            DosDiskFree free;
            if (!disk_free(r.dl(), free).ok()) {
                r.ax = 0xFFFF;
                break;
            }
            r.ax = free.sectors_per_cluster;
            r.bx = free.free_clusters;
            r.cx = free.bytes_per_sector;
            r.dx = free.total_clusters;
            break;
        }
        case 0x39: answer(r, make_directory(path(r.dx, r.ds))); break;
        case 0x3A: answer(r, remove_directory(path(r.dx, r.ds))); break;
        case 0x3B: answer(r, change_directory(path(r.dx, r.ds))); break;
        case 0x3C: answer(r, create(path(r.dx, r.ds), r.cx)); break;
        case 0x3D: answer(r, open(path(r.dx, r.ds), r.al())); break;
        case 0x3E: answer(r, close(r.bx)); break;
        case 0x3F: {
            auto res = read(r.bx, s.io_buffer.data(), r.cx);
            if (res.ok()) m_machine.memory().write_block(FarPtr{r.dx, r.ds}.linear(), s.io_buffer.data(), res.value);
            answer(r, res);
            break;
        }
        case 0x40: {
            m_machine.memory().read_block(FarPtr{r.dx, r.ds}.linear(), s.io_buffer.data(), r.cx);
            answer(r, write(r.bx, s.io_buffer.data(), r.cx));
            break;
        }
        case 0x41: answer(r, delete_file(path(r.dx, r.ds))); break;
        case 0x42: {
            uint32_t position = 0;
            auto offset = static_cast<int32_t>((uint32_t{r.cx} << 16) | r.dx);
            if (answer_file(r, seek(r.bx, offset, r.al(), position))) {
                r.ax = static_cast<uint16_t>(position);
                r.dx = static_cast<uint16_t>(position >> 16);
            }
            break;
        }
        case 0x43:
            if (r.al() == 0x00) {
                auto res = get_attributes(path(r.dx, r.ds));
                if (answer_file(r, res)) {
                    r.cx = res.value;
                    r.ax = res.value;
                }
            } else if (r.al() == 0x01) {
                answer(r, set_attributes(path(r.dx, r.ds), r.cx));
            } else {
                answer(r, fail(s, dos_error::kInvalidFunction));
            }
            break;
        case 0x44: int21_ioctl(r); break;
        case 0x45: answer(r, duplicate(r.bx)); break;
        case 0x46: answer(r, force_duplicate(r.bx, r.cx)); break;
        case 0x47: {
            std::string cwd;
            if (answer_file(r, current_directory(r.dl(), cwd))) {
                write_asciiz(m_machine, {r.si, r.ds}, cwd);
                r.ax = 0x0100;
            }
            break;
        }
        case 0x4C: end_process(r.al(), 0, 0);
        case 0x31: end_process(r.al(), 3, r.dx);
        case 0x4B: int21_exec(r); break;
        case 0x29:
        case 0x34:
        case 0x37:
        case 0x38:
        case 0x52:
        case 0x65: int21_misc(r); break;
        case 0x4D:
            r.ax = take_exit_status();
            r.set_carry(false);
            break;
        case 0x50: m_psp_segment = r.bx; break;
        case 0x4E: answer(r, find_first(path(r.dx, r.ds), r.cx)); break;
        case 0x4F: answer(r, find_next()); break;
        case 0x54: r.set_al(0); break;
        case 0x56: answer(r, rename(path(r.dx, r.ds), path(r.di, r.es))); break;
        case 0x57: {
            uint16_t time = r.cx, date = r.dx;
            if (r.al() == 0x00) {
                if (answer_file(r, get_file_time(r.bx, time, date))) {
                    r.cx = time;
                    r.dx = date;
                }
            } else if (r.al() == 0x01) {
                answer_file(r, set_file_time(r.bx, time, date));
            } else {
                answer(r, fail(s, dos_error::kInvalidFunction));
            }
            break;
        }
        case 0x59: {
            const auto& e = last_error();
            r.ax = e.code;
            r.set_bh(e.error_class);
            r.set_bl(e.action);
            r.set_ch(e.locus);
            break;
        }
        case 0x5A: {
            std::string dir = path(r.dx, r.ds);
            auto res = create_temporary(dir, r.cx);
            if (res.ok()) write_asciiz(m_machine, {r.dx, r.ds}, dir);
            answer(r, res);
            break;
        }
        case 0x5B: answer(r, create_new(path(r.dx, r.ds), r.cx)); break;
        case 0x5C: {
            uint32_t offset = (uint32_t{r.cx} << 16) | r.dx, length = (uint32_t{r.si} << 16) | r.di;
            if (r.al() == 0x00)
                answer(r, lock(r.bx, offset, length));
            else if (r.al() == 0x01)
                answer(r, unlock(r.bx, offset, length));
            else
                answer(r, fail(s, dos_error::kInvalidFunction));
            break;
        }
        case 0x60: {
            std::string name;
            auto res = truename(path(r.si, r.ds), name);
            if (res.ok()) write_asciiz(m_machine, {r.di, r.es}, name);
            answer(r, res);
            break;
        }
        case 0x67: answer(r, set_handle_count(r.bx)); break;
        case 0x68: answer(r, device_info(r.bx).ok() ? succeed(s) : fail(s, dos_error::kInvalidHandle)); break;
        case 0x6C: int21_extended_open(r); break;
        case 0x48: answer(r, allocate(r.bx)); break;
        case 0x49: {
            auto res = release(r.es);
            answer(r, res);
            break;
        }
        case 0x4A: {
            auto res = resize(r.es, r.bx);
            if (res.ok()) res.value = r.ax;
            answer(r, res);
            break;
        }
        case 0x51:
        case 0x62: r.bx = m_psp_segment; break;
        case 0x58:
            switch (r.al()) {
                case 0x00:
                    r.ax = m_strategy;
                    r.set_carry(false);
                    break;
                case 0x01: answer(r, set_allocation_strategy(r.bx)); break;
                case 0x02:
                    r.set_al(m_umb_linked ? 1 : 0);
                    r.set_carry(false);
                    break;
                case 0x03: answer(r, set_umb_link(r.bx != 0)); break;
                default: r.fail(dos_error::kInvalidFunction); break;
            }
            break;
        default: r.fail(dos_error::kInvalidFunction); break;
    }
}

// 6Ch: open or create by action code, in the mode asked for.
void Dos::int21_extended_open(Registers& r) {
    auto& s = *m_files;
    std::string name = read_asciiz(m_machine, {r.si, r.ds}, kPathMax);
    // BL has to be read before any answer call, since a failing answer overwrites BX.
    uint8_t mode = r.bl();
    // The low digit of DL says what to do with a file that exists (0 fail, 1 open, 2 replace), the
    // high digit what to do when there is none (0 fail, 1 create). DL = 12h therefore replaces or
    // creates, and 01h opens existing files only.
    uint8_t if_exists = r.dl() & 0x0F, if_absent = r.dl() >> 4;
    // The attribute lookup serves as the existence test. Only "file not found" counts as absent;
    // any other error, such as a missing directory, ends the call before something is created.
    DosResult attributes = get_attributes(name);
    bool exists = attributes.ok();
    if (!exists && attributes.error != dos_error::kFileNotFound) return answer(r, attributes);
    uint16_t status = 1;
    if (exists) {
        if (if_exists == 0) return answer(r, fail(s, dos_error::kFileExists));
        if (if_exists == 2) {
            DosResult made = create(name, r.cx);
            if (!made.ok()) return answer(r, made);
            // create has no parameter for the access mode, so its handle is closed at once and the
            // file is opened again below in the mode asked for.
            close(made.value);
            status = 3;
        } else if (if_exists != 1) {
            return answer(r, fail(s, dos_error::kInvalidFunction));
        }
    } else {
        if (if_absent != 1) return answer(r, fail(s, dos_error::kFileNotFound));
        // create_new rather than create, so that a file which has appeared since the lookup above
        // is not meant to be replaced.
        DosResult made = create_new(name, r.cx);
        if (!made.ok()) return answer(r, made);
        close(made.value);
        status = 2;
    }
    // The mask clears bit 3 of the mode and passes the other bits on: 4Ah becomes 42h.
    DosResult opened = open(name, mode & 0xF7);
    answer(r, opened);
    // CX tells the caller what happened: 1 opened, 2 created, 3 replaced. It held the attributes
    // for the new file until now, so it may be overwritten only here, and a failed open leaves it
    // alone.
    if (opened.ok()) r.cx = status;
}

}  // namespace lyn::machine
