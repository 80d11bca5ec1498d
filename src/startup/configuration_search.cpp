// Finding and reading ZAVUDEVI.CFG: through DOS in the current directory or beside
// the program, or a host file named on the command line.
#include <fstream>

#include "machine/machine.h"
#include "runtime/memory/dos_blocks.h"
#include "startup/configuration.h"

namespace lyn::startup {

namespace {

using machine::FarPtr;
using machine::Registers;

// A scratch block for the path and the read buffer, given back when done.
constexpr uint16_t kPathBytes = 256;
constexpr uint16_t kReadBytes = 512;

// Holds at most one DOS handle and does its work through interrupt 21h. The scratch block is split
// in two: the path in the first 256 bytes, the read buffer in the 512 after it. The block belongs
// to the caller, must hold all 768 bytes and must outlive the reader.
class DosFileReader {
public:
    DosFileReader(machine::Machine& m, FarPtr scratch) : m_machine(m), m_scratch(scratch) {}
    ~DosFileReader() { close(); }

    bool open(const std::string& path) {
        close();
        // The path needs a closing zero for DOS, so 255 characters is the longest that fits; 256
        // would push the zero into the read buffer.
        if (path.size() >= kPathBytes) return false;
        auto& mem = m_machine.memory();
        mem.write_block(m_scratch.linear(), path.data(), static_cast<uint32_t>(path.size()));
        mem.write8(m_scratch.linear() + static_cast<uint32_t>(path.size()), 0);
        Registers r;
        r.ax = 0x3D00;  // open, read access
        r.ds = m_scratch.segment;
        r.dx = m_scratch.offset;
        r.set_carry(true);  // a DOS without the function leaves it set
        m_machine.interrupts().raise(0x21, r);
        if (r.carry()) return false;
        m_handle = r.ax;
        m_open = true;
        return true;
    }

    // One call delivers at most 512 bytes however large the capacity, so a short count does not
    // mean the end of the file; only 0 does. DOS fills the scratch block first, and the bytes are
    // then copied out to the host buffer.
    size_t read(uint8_t* buffer, size_t capacity) {
        if (!m_open) return 0;
        Registers r;
        r.ax = 0x3F00;
        r.bx = m_handle;
        r.cx = static_cast<uint16_t>(std::min<size_t>(capacity, kReadBytes));
        FarPtr at = m_scratch + kPathBytes;
        r.ds = at.segment;
        r.dx = at.offset;
        r.set_carry(true);
        m_machine.interrupts().raise(0x21, r);
        // An unreadable rest ends the file quietly.
        if (r.carry() || r.ax == 0) return 0;
        // Capping the count at the size asked for keeps the copy within the caller's buffer.
        size_t n = std::min<size_t>(r.ax, r.cx);
        m_machine.memory().read_block(at.linear(), buffer, static_cast<uint32_t>(n));
        return n;
    }

    // Safe to repeat: open() calls it before taking a new handle and the destructor calls it
    // again. The flag tells whether a handle is held, since 0 is itself a valid DOS handle.
    void close() {
        if (!m_open) return;
        Registers r;
        r.ax = 0x3E00;
        r.bx = m_handle;
        m_machine.interrupts().raise(0x21, r);
        m_open = false;
    }

private:
    machine::Machine& m_machine;
    FarPtr m_scratch;
    uint16_t m_handle = 0;
    bool m_open = false;
};

// DOS answers with the major version in AL and the minor in AH, so 3.30 comes back as AX=1E03h and
// gives 3.
uint8_t dos_major_version(machine::Machine& m) {
    Registers r;
    r.ax = 0x3000;
    m.interrupts().raise(0x21, r);
    return r.al();
}

// A file that cannot be opened leaves the configuration as it was, without a message. gcount()
// reports the short last block, then 0 at the end.
void read_host_file(Configuration& config, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    apply_configuration_stream(config, [&](uint8_t* buffer, size_t capacity) {
        in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(capacity));
        return static_cast<size_t>(in.gcount());
    });
}

}  // namespace

void read_configuration(Configuration& config, machine::Machine& m, std::string_view program_path,
                        const std::string& host_file) {
    // A named host file replaces the DOS search altogether; nothing falls back to it when that
    // file cannot be opened.
    if (!host_file.empty()) return read_host_file(config, host_file);

    FarPtr scratch = runtime::memory::allocate_block(m, kPathBytes + kReadBytes);
    if (scratch.is_null()) return;
    {
        // The inner scope ends the reader, and so closes its handle, before the block it points
        // into is released.
        DosFileReader file(m, scratch);
        bool found = file.open(kConfigurationFileName);
        if (!found) {
            if (dos_major_version(m) >= 3) {
                // The cut keeps the backslash: C:\TOOLS\LYN.EXE gives C:\TOOLS\, ready for the
                // file name. A path without one gives an empty prefix.
                size_t cut = program_path.rfind('\\');
                std::string beside = cut == std::string_view::npos ? std::string() : std::string(program_path.substr(0, cut + 1));
                found = file.open(beside + kConfigurationFileName);
            } else {
                found = file.open(kConfigurationFileName);
            }
        }
        if (found) apply_configuration_stream(config, [&](uint8_t* b, size_t n) { return file.read(b, n); });
    }
    runtime::memory::release_block(m, scratch);
}

}  // namespace lyn::startup
