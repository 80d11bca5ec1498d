// The expanded-memory manager: interrupt 67h, handles, the page frame and
// the host file that keeps handles from one machine to the next.
#include "machine/ems_manager.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "machine/machine.h"

namespace lyn::machine {

namespace {
// Gives programs more memory than they can address directly, by copying 16 KB pages between
// vectors in host memory and a four-page window in machine memory. attach() installs the
// interrupt, int67() turns register calls into allocate(), map(), release() and handle_pages(),
// and save_handles() and take_up_handles() carry pages over to another machine. While a page is
// mapped, the copy in the frame is the current one and the handle's bytes may be stale, so code
// that needs those bytes up to date must flush first.
constexpr char kDeviceName[8] = {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};
constexpr char kKeptSignature[8] = {'L', 'Y', 'N', 'E', 'M', 'M', '1', 0};
// LIM 4.0 maps at most 2,048 pages per handle (32 MB); beyond that a size is cut.
constexpr uint32_t kMaxTotalPages = 2048;
}  // namespace

EmsManager::EmsManager(Machine& machine) : m_machine(machine) {}

void EmsManager::attach(uint32_t size_kb) {
    // Sizes round down to whole pages: 1000 KB gives 62, and less than 16 KB installs nothing, so
    // installed() stays false.
    uint32_t pages = std::min(size_kb / 16, kMaxTotalPages);
    if (pages == 0) return;
    m_total_pages = static_cast<uint16_t>(pages);
    m_handles[0].open = true;  // the operating system's handle, without pages
    auto& ints = m_machine.interrupts();
    FarPtr stub = ints.install_native([this](Registers& r) { int67(r); });
    // The entry point is addressed through the driver segment, so that the
    // device name sits at offset 10 of the vector's segment as programs look for it.
    uint32_t stub_linear = stub.linear();
    uint32_t driver_linear = uint32_t{kDriverSegment} << 4;
    // The stub must lie within the 64 KB that start at the driver segment for the 16-bit offset to
    // hold: a stub at linear F1800 becomes F100:0800.
    ints.set_vector(0x67, {static_cast<uint16_t>(stub_linear - driver_linear), kDriverSegment});
    m_machine.memory().write_block(driver_linear + kDeviceNameOffset, kDeviceName, sizeof kDeviceName);
}

// The sum is taken anew from the open handles, so allocate() and release() have no counter to keep
// in step. It does not exceed the total, since allocate() and take_up_handles() check against this
// value before they add pages.
uint16_t EmsManager::free_pages() const {
    uint32_t used = 0;
    for (const Handle& h : m_handles)
        if (h.open) used += h.pages();
    return static_cast<uint16_t>(m_total_pages - used);
}

uint16_t EmsManager::handle_count() const {
    return static_cast<uint16_t>(
        std::count_if(m_handles.begin(), m_handles.end(), [](const Handle& h) { return h.open; }));
}

uint8_t* EmsManager::frame(int physical_page) {
    return m_machine.memory().raw((uint32_t{kFrameSegment} << 4) + static_cast<uint32_t>(physical_page) * kPageBytes);
}

// Programs write to the frame directly, so this is where their changes reach the handle. The
// mapping stays in force.
void EmsManager::flush(int physical_page) {
    Mapping& m = m_frame[static_cast<size_t>(physical_page)];
    if (!m.mapped) return;
    std::memcpy(m_handles[m.handle].bytes.data() + size_t{m.page} * kPageBytes, frame(physical_page), kPageBytes);
}

void EmsManager::flush_all() {
    for (int p = 0; p < kPhysicalPages; ++p) flush(p);
}

uint8_t EmsManager::allocate(uint16_t pages, uint16_t& handle) {
    if (pages == 0) return ems_status::kZeroPages;
    // Checked before the free count, to tell a request that can never fit from one that may fit
    // after a release: with 64 pages in total and 10 free, 100 fails here and 20 on the next test.
    if (pages > m_total_pages) return ems_status::kMoreThanTotal;
    if (pages > free_pages()) return ems_status::kMoreThanFree;
    for (uint16_t h = 1; h <= kMaxHandles; ++h) {
        if (m_handles[h].open) continue;
        m_handles[h].open = true;
        m_handles[h].bytes.assign(size_t{pages} * kPageBytes, 0);
        handle = h;
        return ems_status::kOk;
    }
    return ems_status::kNoMoreHandles;
}

uint8_t EmsManager::map(uint8_t physical_page, uint16_t logical_page, uint16_t handle) {
    if (handle > kMaxHandles || !m_handles[handle].open) return ems_status::kInvalidHandle;
    if (physical_page >= kPhysicalPages) return ems_status::kPhysicalPageRange;
    if (logical_page != 0xFFFF && logical_page >= m_handles[handle].pages()) return ems_status::kLogicalPageRange;
    Mapping& m = m_frame[physical_page];
    if (m.mapped && m.handle == handle && m.page == logical_page) return ems_status::kOk;
    // Must come before mapped is cleared, as flush() skips an unmapped page, and before the frame
    // is overwritten, or the old page would lose its changes.
    flush(physical_page);
    m.mapped = false;
    if (logical_page == 0xFFFF) return ems_status::kOk;  // unmapped: the frame keeps what it shows
    // A page shown in another physical page too: that copy is the current one.
    for (int p = 0; p < kPhysicalPages; ++p) {
        const Mapping& other = m_frame[static_cast<size_t>(p)];
        if (p != physical_page && other.mapped && other.handle == handle && other.page == logical_page) flush(p);
    }
    std::memcpy(frame(physical_page), m_handles[handle].bytes.data() + size_t{logical_page} * kPageBytes, kPageBytes);
    m = {handle, logical_page, true};
    return ems_status::kOk;
}

uint8_t EmsManager::release(uint16_t handle) {
    if (handle == 0 || handle > kMaxHandles || !m_handles[handle].open) return ems_status::kInvalidHandle;
    // Cleared without a flush because the contents are given up; a mapping left in place would
    // make a later flush() write into the emptied vector.
    for (Mapping& m : m_frame)
        if (m.mapped && m.handle == handle) m.mapped = false;
    m_handles[handle].open = false;
    m_handles[handle].bytes.clear();
    m_handles[handle].bytes.shrink_to_fit();
    return ems_status::kOk;
}

uint8_t EmsManager::handle_pages(uint16_t handle, uint16_t& pages) const {
    if (handle > kMaxHandles || !m_handles[handle].open) return ems_status::kInvalidHandle;
    pages = m_handles[handle].pages();
    return ems_status::kOk;
}

void EmsManager::int67(Registers& regs) {
    uint8_t status = ems_status::kOk;
    switch (regs.ah()) {
        case 0x40: break;  // status
        case 0x41: regs.bx = kFrameSegment; break;
        case 0x42:
            regs.bx = free_pages();
            regs.dx = m_total_pages;
            break;
        case 0x43: {
            uint16_t handle = 0;
            status = allocate(regs.bx, handle);
            // On failure DX keeps the caller's value, and only AH changes.
            if (status == ems_status::kOk) regs.dx = handle;
            break;
        }
        case 0x44: status = map(regs.al(), regs.bx, regs.dx); break;
        case 0x45: status = release(regs.dx); break;
        case 0x46: regs.set_al(kVersion); break;
        case 0x4B: regs.bx = handle_count(); break;
        case 0x4C: {
            uint16_t pages = 0;
            status = handle_pages(regs.dx, pages);
            if (status == ems_status::kOk) regs.bx = pages;
            break;
        }
        default: status = ems_status::kUnknownFunction; break;
    }
    regs.set_ah(status);
}

// ---- keeping handles in a host file ----
//
//   8 bytes signature, 16-bit handle count, then per handle:
//   16-bit handle number, 16-bit page count, the pages' bytes

bool EmsManager::save_handles(const std::string& host_path) {
    flush_all();
    std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    auto put16 = [&out](uint16_t v) {
        const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
        out.write(b, 2);
    };
    out.write(kKeptSignature, sizeof kKeptSignature);
    // Handle 0, opened by attach(), has no pages to keep and is left out of the count.
    put16(static_cast<uint16_t>(handle_count() - 1));
    for (uint16_t h = 1; h <= kMaxHandles; ++h) {
        if (!m_handles[h].open) continue;
        put16(h);
        put16(m_handles[h].pages());
        out.write(reinterpret_cast<const char*>(m_handles[h].bytes.data()),
                  static_cast<std::streamsize>(m_handles[h].bytes.size()));
    }
    // Closing writes out what the stream still holds, so the test after it also covers a failure
    // at that point.
    out.close();
    return static_cast<bool>(out);
}

bool EmsManager::take_up_handles(const std::string& host_path) {
    std::ifstream in(host_path, std::ios::binary);
    if (!in || !installed()) return false;
    auto get16 = [&in](uint16_t& v) {
        unsigned char b[2];
        if (!in.read(reinterpret_cast<char*>(b), 2)) return false;
        v = static_cast<uint16_t>(b[0] | (b[1] << 8));
        return true;
    };
    char signature[sizeof kKeptSignature];
    uint16_t count = 0;
    if (!in.read(signature, sizeof signature) || std::memcmp(signature, kKeptSignature, sizeof signature) != 0)
        return false;
    if (!get16(count)) return false;
    struct Taken {
        uint16_t handle;
        std::vector<uint8_t> bytes;
    };
    // Everything is read and checked into this list first, and the handles change only after the
    // last check, so a bad file leaves them as they were.
    std::vector<Taken> taken;
    uint32_t pages_needed = 0;
    for (uint16_t k = 0; k < count; ++k) {
        uint16_t handle = 0, pages = 0;
        if (!get16(handle) || !get16(pages)) return false;
        if (handle == 0 || handle > kMaxHandles || m_handles[handle].open) return false;
        for (const Taken& t : taken)
            if (t.handle == handle) return false;
        pages_needed += pages;
        // free_pages() does not change during the loop, so the running sum is compared: with 10
        // free, handles of 6 and 5 pages fail at 11. The test comes before the vector is made, so
        // an oversized count in the file allocates nothing.
        if (pages_needed > free_pages()) return false;
        Taken t{handle, std::vector<uint8_t>(size_t{pages} * kPageBytes)};
        if (!in.read(reinterpret_cast<char*>(t.bytes.data()), static_cast<std::streamsize>(t.bytes.size())))
            return false;
        taken.push_back(std::move(t));
    }
    for (Taken& t : taken) {
        // This maps no page into the frame; a program has to call map() before it sees the
        // contents.
        m_handles[t.handle].open = true;
        m_handles[t.handle].bytes = std::move(t.bytes);
    }
    return true;
}

}  // namespace lyn::machine
