// The expanded-memory manager on interrupt 67h: handles of 16 KB logical pages
// kept in host memory, and a page frame of four physical pages through which
// programs see them.
//
//   C000:0000  physical page 0    C400:0000  page 1    C800  page 2    CC00  page 3
//   F100:000A  "EMMXXXX0", the device name beside the 67h entry point
//
// The frame is plain RAM: mapping a page copies the frame's old contents back
// to the page that was there and the new page's contents in, so every access
// in between is an ordinary memory access.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/registers.h"

namespace lyn::machine {

class Machine;

namespace ems_status {
inline constexpr uint8_t kOk = 0x00;
inline constexpr uint8_t kSoftwareFault = 0x80;
inline constexpr uint8_t kInvalidHandle = 0x83;
inline constexpr uint8_t kUnknownFunction = 0x84;
inline constexpr uint8_t kNoMoreHandles = 0x85;
inline constexpr uint8_t kMoreThanTotal = 0x87;
inline constexpr uint8_t kMoreThanFree = 0x88;
inline constexpr uint8_t kZeroPages = 0x89;
inline constexpr uint8_t kLogicalPageRange = 0x8A;
inline constexpr uint8_t kPhysicalPageRange = 0x8B;
}  // namespace ems_status

class EmsManager {
public:
    static constexpr uint16_t kFrameSegment = 0xC000;
    static constexpr uint16_t kDriverSegment = 0xF100;
    static constexpr uint16_t kDeviceNameOffset = 10;
    static constexpr uint32_t kPageBytes = 16384;
    static constexpr int kPhysicalPages = 4;
    static constexpr int kMaxHandles = 255;  // handle 0 belongs to the operating system
    static constexpr uint8_t kVersion = 0x40;

    explicit EmsManager(Machine& machine);
    // Installs the manager with `size_kb` of expanded memory; 0 installs nothing
    // and leaves 67h at the shared IRET. Call before the ROM is protected.
    void attach(uint32_t size_kb);

    void int67(Registers& regs);

    bool installed() const { return m_total_pages != 0; }
    uint16_t total_pages() const { return m_total_pages; }
    uint16_t free_pages() const;
    uint16_t handle_count() const;

    // The services as named calls; each returns an EMS status (0 is success).
    uint8_t allocate(uint16_t pages, uint16_t& handle);
    uint8_t map(uint8_t physical_page, uint16_t logical_page, uint16_t handle);
    uint8_t release(uint16_t handle);
    uint8_t handle_pages(uint16_t handle, uint16_t& pages) const;

    // Keeping pages beyond this machine's life: every open handle with its pages
    // goes into a host file, and a later machine takes them up under the same
    // handle numbers. False when the file cannot be written or read, or a
    // handle number is taken or the pages do not fit (then nothing changes).
    bool save_handles(const std::string& host_path);
    bool take_up_handles(const std::string& host_path);

private:
    struct Handle {
        bool open = false;
        std::vector<uint8_t> bytes;  // pages x 16 KB
        uint16_t pages() const { return static_cast<uint16_t>(bytes.size() / kPageBytes); }
    };
    struct Mapping {
        uint16_t handle = 0;
        uint16_t page = 0;
        bool mapped = false;
    };

    uint8_t* frame(int physical_page);
    void flush(int physical_page);
    void flush_all();

    Machine& m_machine;
    uint16_t m_total_pages = 0;
    std::array<Handle, kMaxHandles + 1> m_handles{};
    std::array<Mapping, kPhysicalPages> m_frame{};
};

}  // namespace lyn::machine
