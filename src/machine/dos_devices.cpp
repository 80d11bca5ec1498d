// DOS character devices (CON, NUL, PRN/LPTn to host files, AUX/COMn to host
// files), device control (44h), the critical-error call-out (24h) and the
// multiplex interrupt (2Fh: SHARE check, idle call).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "machine/dos_file_state.h"
#include "machine/machine.h"
#include "machine/machine_stop.h"

namespace lyn::machine {

namespace {

// A handler that keeps answering "retry" is asked this many times at most, after which the error
// goes back to the program.
constexpr int kCriticalTries = 3;
// Critical-error codes (DI): DOS error = 19 + code.
constexpr uint8_t kCodeOutOfPaper = 0x09;
constexpr uint8_t kCodeWriteFault = 0x0A;

// Headers lie back to back, so a device's index in kDevices also gives its header's place: index 0
// is at offset 0, index 2 at twice kDeviceHeaderSize.
FarPtr device_header(int device) { return {static_cast<uint16_t>(device * kDeviceHeaderSize), kDeviceHeaderSegment}; }

// An empty name means the port is not connected. Any kind but Lpt is looked up among the COM
// files, so pass only printer and serial entries.
const std::string& port_file(const DosFileState& s, const DeviceEntry& d) {
    const auto& config = s.machine->config();
    return d.kind == DeviceKind::Lpt ? config.lpt_files[d.unit] : config.com_files[d.unit];
}

// Returned by reference so that port_write can keep the descriptor it opens for later writes. A
// negative value means not open yet.
int& port_fd(DosFileState& s, const DeviceEntry& d) {
    return d.kind == DeviceKind::Lpt ? s.lpt_fd[d.unit] : s.com_fd[d.unit];
}

// Printer and serial output append to a host file, opened at the first write.
bool port_write(DosFileState& s, const DeviceEntry& d, const uint8_t* data, uint16_t count) {
    const std::string& name = port_file(s, d);
    if (name.empty()) return false;
    int& fd = port_fd(s, d);
    // O_APPEND keeps what the file already holds. If the open fails the descriptor stays negative,
    // so the next write tries again.
    if (fd < 0) fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    size_t done = 0;
    // The host may take fewer bytes than asked, so the rest is sent in further rounds; an
    // interrupted call is simply repeated.
    while (done < count) {
        ssize_t n = ::write(fd, data + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool port_connected(const DosFileState& s, const DeviceEntry& d) { return !port_file(s, d).empty(); }

}  // namespace

// Returns 0 when the caller may treat the operation as done, otherwise the DOS error to report.
// drive_or_device is an index into kDevices when device is set and a drive number when it is not.
// Code 09h, for example, becomes error 19 + 9 = 28.
uint16_t critical_error(DosFileState& s, bool device, bool writing, uint8_t drive_or_device, uint8_t code,
                        const std::function<bool()>& retry) {
    auto& ints = s.machine->interrupts();
    uint16_t error = static_cast<uint16_t>(dos_error::kWriteProtect + code);
    for (int attempt = 0; attempt < kCriticalTries; ++attempt) {
        Registers r;
        // Fail and retry are always allowed; ignore only for character devices.
        uint8_t flags = static_cast<uint8_t>((writing ? 0x01 : 0x00) | 0x08 | 0x10);
        // A write to a device gives AH = 01h + 08h + 10h + 80h + 20h = B9h. A disk read with code
        // 02h gives 18h + 04h = 1Ch, and with another code 1Eh.
        if (device)
            flags |= 0x80 | 0x20;
        else
            flags |= static_cast<uint8_t>((code == 0x02 ? 2 : 3) << 1);  // directory or data area
        r.set_ah(flags);
        r.set_al(device ? 0 : drive_or_device);
        r.di = code;
        FarPtr header = device ? device_header(drive_or_device) : FarPtr{};
        r.bp = header.segment;
        r.si = header.offset;
        // Code this machine does not run cannot answer; DOS then takes it as "fail".
        uint8_t action = 3;
        if (ints.is_native(ints.vector(0x24))) {
            ints.raise(0x24, r);
            action = r.al();
        }
        switch (action) {
            // Ignoring was offered only for devices, so the same answer for a drive still ends in
            // the error.
            case 0:
                if (device) return 0;  // ignore: the transfer counts as done
                return error;
            case 1:
                // Only a successful retry gives 0. The "continue" belongs to the for loop, so a
                // failed retry uses up one attempt and the handler is asked again.
                if (retry && retry()) return 0;
                continue;
            case 2:
                // Abort ends the program, as DOS does after "Abort" at the prompt.
                s.exit_code = 2;
                // The exit code has to be stored first, because the throw leaves this function and
                // the guest code that called it. exec() puts the parent's state back on the way
                // and passes the exception on.
                throw MachineStop{2};
            default: return error;
        }
    }
    return error;
}

// Each descriptor goes back to -1 once closed, so a second call closes nothing and a later write
// or read opens its port again.
void close_devices(DosFileState& s) {
    for (int& fd : s.lpt_fd)
        if (fd >= 0) ::close(fd), fd = -1;
    for (int& fd : s.com_fd)
        if (fd >= 0) ::close(fd), fd = -1;
    for (int& fd : s.com_in_fd)
        if (fd >= 0) ::close(fd), fd = -1;
    // The bytes held back must go with their descriptors: a reopened input file starts from its
    // beginning, and an old byte would come out ahead of it.
    s.com_peek.fill(-1);
}

// Serial input is the port file read from its start, a byte at a time, in order.
int serial_read(DosFileState& s, int unit, bool consume) {
    // Gives the byte, or -1 when there is none: unit out of range, no file set, open or read
    // failed, or end of file.
    if (unit < 0 || unit > 3) return -1;
    auto u = static_cast<size_t>(unit);
    if (s.com_peek[u] < 0) {
        // Serial output appends to this same host file, but through a descriptor of its own, so
        // writing does not move the reading position.
        const std::string& name = s.machine->config().com_files[u];
        if (name.empty()) return -1;
        int& fd = s.com_in_fd[u];
        if (fd < 0) fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return -1;
        uint8_t byte = 0;
        ssize_t n;
        do n = ::read(fd, &byte, 1);
        while (n < 0 && errno == EINTR);
        // The descriptor stays open at end of file, so bytes added to the file later are found by
        // a later call.
        if (n != 1) return -1;
        s.com_peek[u] = byte;
    }
    int c = s.com_peek[u];
    // A look without consuming leaves the byte in com_peek. serial_input_ready() followed by
    // serial_input() therefore concerns one and the same byte.
    if (consume) s.com_peek[u] = -1;
    return c;
}

bool Dos::port_connected(bool printer, int unit) const {
    if (unit < 0 || unit > 3) return false;
    const auto& config = m_machine.config();
    return !(printer ? config.lpt_files : config.com_files)[unit].empty();
}

bool Dos::port_output(bool printer, int unit, const uint8_t* data, uint16_t count) {
    if (unit < 0 || unit > 3) return false;
    // The unit is added to the index of the first port, so the entries of each port kind must
    // stand together in kDevices in unit order. A failure comes back as false, without a critical
    // error.
    return port_write(*m_files, kDevices[device_index(printer ? "LPT1" : "COM1") + unit], data, count);
}

int Dos::serial_input(int unit) { return serial_read(*m_files, unit, true); }
bool Dos::serial_input_ready(int unit) { return serial_read(*m_files, unit, false) >= 0; }

// Console output without a write callback is dropped but still counted as written, so the program
// sees no error.
DosResult device_write(DosFileState& s, OpenFile& file, const uint8_t* data, uint16_t count) {
    const DeviceEntry& d = kDevices[file.device];
    switch (d.kind) {
        case DeviceKind::Con:
            if (s.console.write && count) s.console.write(data, count);
            return succeed(s, count);
        case DeviceKind::Nul:
        case DeviceKind::Clock: return succeed(s, count);
        case DeviceKind::Lpt:
        case DeviceKind::Com: {
            if (port_write(s, d, data, count)) return succeed(s, count);
            // An unconnected or failing port is a write fault (a printer: out of paper).
            uint8_t code = d.kind == DeviceKind::Lpt && !port_connected(s, d) ? kCodeOutOfPaper : kCodeWriteFault;
            auto again = [&] { return port_write(s, d, data, count); };
            // Zero stands for both "ignored" and "retried with success"; either way the program is
            // told that the full count was written.
            if (uint16_t e = critical_error(s, true, true, static_cast<uint8_t>(file.device), code, again))
                return fail(s, e);
            return succeed(s, count);
        }
    }
    return succeed(s, count);
}

// A handle is looked up in two steps: handles gives an index into files, and several handles may
// share one entry there.
DosResult Dos::device_info(uint16_t handle) {
    auto& s = *m_files;
    if (handle >= s.handles.size() || s.handles[handle] == kFreeHandle) return fail(s, dos_error::kInvalidHandle);
    const OpenFile& f = s.files[s.handles[handle]];
    if (f.device >= 0) return succeed(s, f.device_info);
    // A file: the drive in bits 0-5, bit 6 while it has not been written.
    return succeed(s, static_cast<uint16_t>(f.drive | (f.written ? 0 : 0x40)));
}

DosResult Dos::set_device_info(uint16_t handle, uint16_t info) {
    auto& s = *m_files;
    if (handle >= s.handles.size() || s.handles[handle] == kFreeHandle) return fail(s, dos_error::kInvalidHandle);
    OpenFile& f = s.files[s.handles[handle]];
    if (f.device < 0 || (info >> 8) != 0) return fail(s, dos_error::kInvalidFunction);
    // Only the low byte changes, and bit 7 stays set because it marks a device. With 80D3h stored,
    // setting 0020h gives 80A0h.
    f.device_info = static_cast<uint16_t>((f.device_info & 0xFF00) | (info & 0xFF) | 0x80);
    return succeed(s, f.device_info);
}

DosResult Dos::input_status(uint16_t handle) {
    auto& s = *m_files;
    if (handle >= s.handles.size() || s.handles[handle] == kFreeHandle) return fail(s, dos_error::kInvalidHandle);
    const OpenFile& f = s.files[s.handles[handle]];
    if (f.device < 0) {
        struct stat st {};
        if (::fstat(f.fd, &st) != 0) return fail(s, host_error(errno));
        // The size is asked of the host at each call, so a file that has grown since reads as
        // ready again.
        return succeed(s, f.position < static_cast<uint64_t>(st.st_size) ? 0xFF : 0x00);
    }
    switch (kDevices[f.device].kind) {
        case DeviceKind::Con: {
            if (s.console_pending.empty() && s.console.read) {
                // Asking the console takes the character out of it, so it is kept in
                // console_pending for the next read instead of being lost.
                int c = s.console.read(false);
                if (c >= 0) s.console_pending.push_back(c);
            }
            return succeed(s, s.console_pending.empty() ? 0x00 : 0xFF);
        }
        case DeviceKind::Nul:
        case DeviceKind::Clock: return succeed(s, 0xFF);
        case DeviceKind::Com: return succeed(s, serial_read(s, kDevices[f.device].unit, false) >= 0 ? 0xFF : 0x00);
        default: return succeed(s, 0x00);
    }
}

DosResult Dos::output_status(uint16_t handle) {
    auto& s = *m_files;
    if (handle >= s.handles.size() || s.handles[handle] == kFreeHandle) return fail(s, dos_error::kInvalidHandle);
    const OpenFile& f = s.files[s.handles[handle]];
    if (f.device < 0) return succeed(s, 0xFF);
    const DeviceEntry& d = kDevices[f.device];
    // The namespace is spelled out because inside the class the member port_connected hides the
    // free function. Ready means only that a host file is configured; nothing is opened here.
    if (d.kind == DeviceKind::Lpt || d.kind == DeviceKind::Com)
        return succeed(s, machine::port_connected(s, d) ? 0xFF : 0x00);
    return succeed(s, 0xFF);
}

DosResult Dos::removable(uint8_t drive) {
    auto& s = *m_files;
    // Drive 0 means the current one and 1 means A:, while the drive numbers used inside start at 0
    // for A:.
    uint8_t d = drive == 0 ? s.current_drive : static_cast<uint8_t>(drive - 1);
    if (!drive_present(d)) return fail(s, dos_error::kInvalidDrive);
    return succeed(s, 1);  // host directories are fixed disks
}

void Dos::set_console(DosConsole console) { m_files->console = std::move(console); }
const DosConsole& Dos::console() const { return m_files->console; }

void Dos::int21_ioctl(Registers& r) {
    // Sets carry from the result and tells the caller whether the value may go into the registers;
    // on failure the cases below leave their own result registers alone.
    auto answer = [&](const DosResult& res) {
        if (res.ok())
            r.set_carry(false);
        else
            r.fail(res.error);
        return res.ok();
    };
    switch (r.al()) {
        case 0x00: {
            auto res = device_info(r.bx);
            if (answer(res)) {
                r.dx = res.value;
                r.ax = res.value;
            }
            break;
        }
        case 0x01: {
            auto res = set_device_info(r.bx, r.dx);
            answer(res);
            break;
        }
        case 0x06: {
            auto res = input_status(r.bx);
            if (answer(res)) r.set_al(static_cast<uint8_t>(res.value));
            break;
        }
        case 0x07: {
            auto res = output_status(r.bx);
            if (answer(res)) r.set_al(static_cast<uint8_t>(res.value));
            break;
        }
        case 0x08: {
            auto res = removable(r.bl());
            if (answer(res)) r.ax = res.value;
            break;
        }
        case 0x09: {
            auto res = removable(r.bl());
            if (answer(res)) r.dx = 0;
            break;
        }  // local drive
        case 0x0A: {
            auto res = device_info(r.bx);
            // The mask also clears bit 15, which would mark the handle as remote.
            if (answer(res)) r.dx = res.value & 0x80;
            break;
        }  // local handle
        default:
            r.fail(dos_error::kInvalidFunction);
            m_files->last_error = {dos_error::kInvalidFunction, 7, 4, 1};
            break;
    }
}

// The whole of AX is compared, so other subfunctions reach the default and return with the
// registers as they came, which callers read as "not installed".
void Dos::int2f(Registers& r) {
    switch (r.ax) {
        case 0x1000: r.set_al(0xFF); break;  // SHARE is installed
        case 0x1680:
            // Give up the time slice.
            std::this_thread::yield();
            // Zero tells the program that the idle call is supported; a changed AL is its only
            // sign of that.
            r.set_al(0x00);
            break;
        default: break;
    }
}

}  // namespace lyn::machine
