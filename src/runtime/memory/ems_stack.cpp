// The EMS stack: the manager's services, the directory and cache, records,
// the file store's names, and the parameter file.
#include "runtime/memory/ems_stack.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "machine/machine.h"
#include "errors/run_error.h"
#include "runtime/run_state.h"

namespace lyn::runtime::memory {

namespace {

constexpr char kDeviceName[8] = {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};
// 13 characters and the terminating zero fill 14 bytes, which is why the parameter words start at
// offset 14.
constexpr char kSignature[14] = "LYN-BASIC-EMS";
constexpr uint8_t kEmsInterrupt = 0x67;

// clang-format off
// Extensions, indexed from -2: the index file, any record file, then kinds 0 to 13.
constexpr const char* kExtensions[ems_kind::kCount + 2] = {
    "$@@", "$??",
    "$FV", "$IV", "$CV", "$WV", "$BV", "$SV",
    "$FA", "$IA", "$CA", "$WA", "$BA", "$SA",
    "$MM", "$GP",
};
// clang-format on

// Header fields.
constexpr uint16_t kPrevOffset = 0, kPrevPage = 2, kPrevHandle = 4, kSize = 6, kEntry = 10, kKind = 12,
                   kNameLength = 14, kName = 16;

}  // namespace

EmsStack::EmsStack(machine::Machine& machine) : m_machine(machine) {}

// ==== The manager ====

uint16_t EmsStack::call(uint8_t ah, uint8_t al, uint16_t bx, uint16_t dx, uint16_t* bx_out, uint16_t* dx_out) const {
    machine::Registers r;
    r.ax = static_cast<uint16_t>((ah << 8) | al);
    r.bx = bx;
    r.dx = dx;
    m_machine.interrupts().raise(kEmsInterrupt, r);
    if (bx_out) *bx_out = r.bx;
    if (dx_out) *dx_out = r.dx;
    return r.ah();
}

// Allocates one page for the directory and a first handle of 8 pages for data. The steps depend on
// each other: the directory can be written only once its page is mapped into physical page 0, and
// map refuses to work until m_present is set.
void EmsStack::start() {
    m_present = false;
    auto vector = m_machine.interrupts().vector(kEmsInterrupt);
    char name[8];
    // The manager's device header lies at the start of the segment its interrupt vector points to,
    // with the device name at offset 10.
    m_machine.memory().read_block((uint32_t{vector.segment} << 4) + 10, name, sizeof name);
    if (std::memcmp(name, kDeviceName, sizeof name) != 0) return;
    uint16_t frame = 0, handle = 0, data_handle = 0;
    if (call(0x41, 0, 0, 0, &frame) != 0) return;
    if (call(0x43, 0, 1, 0, nullptr, &handle) != 0) return;
    if (call(0x44, 0, 0, handle) != 0 || call(0x43, 0, kPagesPerHandle, 0, nullptr, &data_handle) != 0) {
        // The directory page is already allocated at this point and would stay taken if it were
        // not given back.
        call(0x45, 0, 0, handle);
        return;
    }
    m_frame = frame;
    m_directory_handle = handle;
    m_present = true;
    clear_cache();
    m_handle = data_handle;
    m_next_page = 0;
    m_directory_end = 0;
    // The first page: its handle is already there.
    store16(directory(), 0);
    // The entry is written by hand because take_page, finding m_next_page at 0, would allocate
    // another handle.
    store16(directory() + 2, data_handle);
    m_directory_end = 4;
    m_next_page = 1;
    uint8_t* base = map(0, data_handle);
    // An empty header of size 0 forms the floor of the stack. The first real record links down to
    // it and finds its own place from it, at offset 32; m_count does not include it.
    std::memset(base, 0, kHeaderBytes);
    m_top = {0, 0, data_handle};
}

// A handle can stand in up to 8 entries, so it is released only at the one for its page 0. The
// directory's own handle goes last, since the entries are read from its page during the loop.
void EmsStack::release_all() {
    for (uint16_t e = entries(); e-- > 0;)
        if (entry_page(e) == 0) call(0x45, 0, 0, entry_handle(e));
    call(0x45, 0, 0, m_directory_handle);
    clear_cache();
}

// After EPARSAVE the handles stay allocated in the manager, but this object stops using them
// either way.
void EmsStack::finish() {
    if (m_present && !m_keep) release_all();
    m_present = false;
}

uint16_t EmsStack::available_pages() {
    if (!m_present) return 0;
    uint16_t free_pages = 0;
    if (call(0x42, 0, 0, 0, &free_pages) != 0) raise_error(err::ems_access_fail);
    return free_pages;
}

// ==== Directory and cache ====

uint8_t* EmsStack::directory() const { return m_machine.memory().raw(uint32_t{m_frame} << 4); }
uint16_t EmsStack::entry_page(uint16_t entry) const { return load16(directory() + 4 * entry); }
uint16_t EmsStack::entry_handle(uint16_t entry) const { return load16(directory() + 4 * entry + 2); }

void EmsStack::clear_cache() {
    m_cache = {};
    m_turn = 0;
}

// The manager may give a released handle number out again. An entry left behind would then pass
// for a hit although the window shows the old pages.
void EmsStack::forget_handle(uint16_t handle) {
    for (CacheEntry& c : m_cache)
        if (c.handle == handle) c = {};
}

// The returned pointer holds only until its window is mapped anew. After a hit that can happen at
// the very next miss, so callers should finish with a pointer before they map other pages.
uint8_t* EmsStack::map(uint16_t page, uint16_t handle) const {
    if (!m_present) raise_error(err::ems_access_fail);
    int physical = 0;
    for (int p = 1; p <= 3 && physical == 0; ++p)
        if (m_cache[static_cast<size_t>(p)].page == page && m_cache[static_cast<size_t>(p)].handle == handle)
            physical = p;
    if (physical == 0) {
        m_turn = static_cast<uint8_t>(m_turn % 3 + 1);
        physical = m_turn;
        // The entry is emptied before the call, so a refused mapping leaves no pair that a later
        // lookup could match.
        m_cache[static_cast<size_t>(physical)] = {};
        if (call(0x44, static_cast<uint8_t>(physical), page, handle) != 0) raise_error(err::ems_access_fail);
        m_cache[static_cast<size_t>(physical)] = {page, handle};
    }
    return m_machine.memory().raw((uint32_t{m_frame} << 4) + static_cast<uint32_t>(physical) * kPageBytes);
}

// Appends one entry to the directory. m_next_page at 0 means the current handle has no page left,
// so a new one is allocated; after page 7 the count wraps to 0 and the next call does so again.
void EmsStack::take_page() {
    if (entries() >= kDirectoryEntries) raise_error(err::ems_full);
    if (m_next_page == 0) {
        uint16_t handle = 0;
        if (call(0x43, 0, kPagesPerHandle, 0, nullptr, &handle) != 0) raise_error(err::ems_full);
        m_handle = handle;
    }
    store16(directory() + m_directory_end, m_next_page);
    store16(directory() + m_directory_end + 2, m_handle);
    m_directory_end = static_cast<uint16_t>(m_directory_end + 4);
    m_next_page = static_cast<uint16_t>((m_next_page + 1) % kPagesPerHandle);
}

// Undoes one take_page and must be called from the last entry downwards; the caller shortens
// m_directory_end. When page 0 goes, its handle is released, and m_next_page at 0 keeps the stale
// m_handle from being used before a new allocation.
void EmsStack::give_back(uint16_t entry) {
    uint16_t page = entry_page(entry), handle = entry_handle(entry);
    m_next_page = page;
    m_handle = handle;
    if (page == 0) {
        call(0x45, 0, 0, handle);
        forget_handle(handle);
    }
}

// Counts the pages needed beyond the one where the data start at offset. From offset 32, 16352
// bytes fit and give 0; 20000 bytes leave 3648 over and give 1.
uint32_t EmsStack::data_pages(uint32_t offset, uint32_t size) {
    uint32_t first = kPageBytes - offset;
    return size <= first ? 0 : (size - first + kPageBytes - 1) / kPageBytes;
}

// Everything a push needs is checked first, so that a refused push leaves the store as it was.
void EmsStack::check_room(uint32_t pages) {
    if (pages == 0) return;
    if (entries() + pages > kDirectoryEntries) raise_error(err::ems_full);
    uint32_t in_handle = m_next_page == 0 ? 0 : kPagesPerHandle - m_next_page;
    if (pages <= in_handle) return;
    // Pages come in whole handles. With m_next_page at 5, three pages are left in the handle; a
    // push of 4 pages needs one more handle, so 8 free pages must be there.
    uint32_t handles = (pages - in_handle + kPagesPerHandle - 1) / kPagesPerHandle;
    uint16_t free_pages = 0;
    if (call(0x42, 0, 0, 0, &free_pages) != 0) raise_error(err::ems_access_fail);
    if (free_pages < handles * kPagesPerHandle) raise_error(err::ems_full);
}

// ==== Records ====

EmsStack::Record EmsStack::read_record(Place p) const {
    const uint8_t* h = map(p.page, p.handle) + p.offset;
    Record r;
    r.place = p;
    r.size = static_cast<uint32_t>(load32(h + kSize));
    r.kind = h[kKind];
    // The header keeps the byte offset in the directory, four bytes to an entry.
    r.entry = static_cast<uint16_t>(load16(h + kEntry) / 4);
    // A damaged parameter file can point anywhere; nothing may run past the directory.
    if (r.entry >= entries() ||
        uint64_t{p.offset} + kHeaderBytes + r.size > static_cast<uint64_t>(entries() - r.entry) * kPageBytes)
        raise_error(err::ems_access_fail);
    return r;
}

// Only the offset is tested, so that a whole header fits in the page. The page and handle are
// tested by the manager when the next map call uses them.
EmsStack::Place EmsStack::link_below(Place p) const {
    const uint8_t* h = map(p.page, p.handle) + p.offset;
    const Place below{load16(h + kPrevOffset), load16(h + kPrevPage), load16(h + kPrevHandle)};
    if (below.offset > kPageBytes - kHeaderBytes) raise_error(err::ems_access_fail);
    return below;
}

// Gives the data offset that start_record would use now, without taking pages. The two must place
// a record alike, since strips sized for one offset would not fit at another.
uint32_t EmsStack::next_data_offset() {
    const uint8_t* h = map(m_top.page, m_top.handle) + m_top.offset;
    uint32_t e = (m_top.offset + kHeaderBytes + static_cast<uint32_t>(load32(h + kSize))) % kPageBytes;
    // The remainder is where the top record ends in its last page. An end at 16336 leaves 48 bytes
    // and the header still goes there; at 16340 only 44 are left, and the record starts a new
    // page.
    if (e == 0 || kPageBytes - e < 48) return kHeaderBytes;
    return e + kHeaderBytes;
}

// Places the header behind the top record, takes the pages for the data and makes the record the
// new top. m_count is not changed here; the caller does that with set_count.
EmsStack::Cursor EmsStack::start_record(uint32_t size, uint8_t kind, std::string_view name) {
    if (!m_present) raise_error(err::ems_access_fail);
    const uint8_t* old = map(m_top.page, m_top.handle) + m_top.offset;
    uint32_t e = (m_top.offset + kHeaderBytes + static_cast<uint32_t>(load32(old + kSize))) % kPageBytes;
    bool new_page = e == 0 || kPageBytes - e < 48;
    uint32_t offset = new_page ? 0 : e;
    check_room((new_page ? 1 : 0) + data_pages(offset + kHeaderBytes, size));
    if (new_page) take_page();
    // The header's entry must be fixed before the data pages are taken, because they append
    // further entries and the last one would no longer be the header's.
    uint16_t entry = static_cast<uint16_t>(entries() - 1);
    Place place{static_cast<uint16_t>(offset), entry_page(entry), entry_handle(entry)};
    for (uint32_t k = data_pages(offset + kHeaderBytes, size); k > 0; --k) take_page();
    uint8_t* h = map(place.page, place.handle) + place.offset;
    std::memset(h, 0, kHeaderBytes);
    store16(h + kPrevOffset, m_top.offset);
    store16(h + kPrevPage, m_top.page);
    store16(h + kPrevHandle, m_top.handle);
    store32(h + kSize, static_cast<int32_t>(size));
    store16(h + kEntry, static_cast<uint16_t>(entry * 4));
    h[kKind] = kind;
    // Longer names are cut to 16 characters without an error.
    size_t n = std::min<size_t>(name.size(), kMaxName);
    store16(h + kNameLength, static_cast<uint16_t>(n));
    if (n > 0) std::memcpy(h + kName, name.data(), n);  // an empty view may have no data
    // The old top had to stay in m_top until its place was written as the link.
    m_top = place;
    return Cursor(*this, entry, offset + kHeaderBytes);
}

// With 5 records, n = 0 is the top, n = 2 lies 3 links down, n = -4 is the bottom record and n =
// -5 raises an error. The walk costs one header access per link.
EmsStack::Record EmsStack::select(int32_t n) const {
    if (m_count == 0) raise_error(err::ems_empty);
    uint32_t steps = 0;
    if (n > 0) {
        if (static_cast<uint32_t>(n) > m_count) raise_error(err::ems_empty);
        steps = m_count - static_cast<uint32_t>(n);
    } else if (n < 0) {
        // Widened before the sign change, because the smallest int32_t has no positive
        // counterpart.
        steps = static_cast<uint32_t>(-static_cast<int64_t>(n));
        if (steps >= m_count) raise_error(err::ems_empty);
    }
    Place p = m_top;
    for (; steps > 0; --steps) p = link_below(p);
    return read_record(p);
}

// The search runs from the top, so of two records with the same name the later one is found. An
// empty name matches the uppermost unnamed record; a name over 16 characters skips the loop and
// raises not found.
EmsStack::Record EmsStack::select(std::string_view name) const {
    if (m_count == 0) raise_error(err::ems_empty);
    Place p = m_top;
    for (uint16_t k = 0; k < m_count && name.size() <= kMaxName; ++k) {
        const uint8_t* h = map(p.page, p.handle) + p.offset;
        if (load16(h + kNameLength) == name.size() && std::memcmp(h + kName, name.data(), name.size()) == 0)
            return read_record(p);
        // Below the last counted record lies only the empty floor header, so that link is not
        // followed.
        if (k + 1 < m_count) p = link_below(p);
    }
    raise_error(err::ems_name_not_found);
}

// Both headers are read before any page is given back, since the top record's page may be among
// them. m_count is left to the caller.
void EmsStack::remove_top() {
    Record r = read_record(m_top);
    Place previous = link_below(m_top);
    // A header at offset 0 has its page to itself and that page goes too; otherwise the page still
    // holds the end of the record below. With the header at offset 4000 in entry 5 and data up to
    // entry 7, keep is 6 and entries 7 and 6 go.
    uint16_t keep = static_cast<uint16_t>(r.entry + (r.place.offset == 0 ? 0 : 1));
    for (uint16_t e = entries(); e-- > keep;) give_back(e);
    m_directory_end = static_cast<uint16_t>(keep * 4);
    m_top = previous;
}

// ==== Cursor ====

uint8_t* EmsStack::Cursor::here() {
    if (m_entry >= m_stack.entries()) raise_error(err::ems_access_fail);
    return m_stack.map(m_stack.entry_page(m_entry), m_stack.entry_handle(m_entry)) + m_offset;
}

void EmsStack::Cursor::next_page() {
    ++m_entry;
    m_offset = 0;
}

// Copies in pieces that end at page boundaries. The page is turned only when another byte follows,
// so data that end exactly at a boundary do not need a further directory entry.
void EmsStack::Cursor::put(const uint8_t* bytes, uint32_t count) {
    while (count > 0) {
        if (m_offset == kPageBytes) next_page();
        uint32_t n = std::min(count, kPageBytes - m_offset);
        std::memmove(here(), bytes, n);
        bytes += n;
        count -= n;
        m_offset += n;
    }
}

void EmsStack::Cursor::get(uint8_t* bytes, uint32_t count) {
    while (count > 0) {
        if (m_offset == kPageBytes) next_page();
        uint32_t n = std::min(count, kPageBytes - m_offset);
        std::memmove(bytes, here(), n);
        bytes += n;
        count -= n;
        m_offset += n;
    }
}

// ==== The file store ====

void EmsStack::set_directory(std::string_view text) {
    // A longer text would name another directory than the one meant.
    if (text.size() > kMaxDirectoryText) raise_error(err::ems_file_access_fail);
    std::array<char, 78> buffer{};
    std::memcpy(buffer.data(), text.data(), text.size());
    // files() looks at the first byte, so a zeroed buffer is what switches back to expanded
    // memory.
    if (text.empty()) {
        m_buffer = buffer;
        m_name_position = 0;
        return;
    }
    std::string index = std::string(text) + "0." + kExtensions[0];
    auto& dos = m_machine.dos();
    auto created = dos.create(index, 0);
    if (!created.ok()) raise_error(err::ems_file_access_fail);
    dos.close(created.value);
    m_buffer = buffer;
    m_name_position = static_cast<uint16_t>(text.size());
}

// The table starts at -2, hence the shift by 2: number 3 with kind 12 gives 3.$MM after the
// directory text.
std::string EmsStack::file_name(uint16_t number, int extension) const {
    return std::string(m_buffer.data()) + std::to_string(number) + "." + kExtensions[extension + 2];
}

// ==== Parameter file ====
//
// Beside the parameter file, "NAME.$EM" keeps the manager's handles with
// their pages as they were at EPARSAVE, so that a later start of the system
// can take the saved store up again.

std::string EmsStack::companion_path(std::string_view dos_path) const {
    std::string name(dos_path);
    size_t dot = name.find_last_of('.');
    size_t slash = name.find_last_of("\\/:");
    // A dot counts only behind the last separator: C:\ST.PAR becomes C:\ST.$EM, while C:\A.B\ST
    // becomes C:\A.B\ST.$EM.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
    name += ".$EM";
    std::string host;
    // A parameter file that is itself named .$EM is refused, because the companion would take its
    // place.
    if (name == dos_path || !m_machine.dos().host_path(name, host).ok()) raise_error(err::ems_parameter_file_fail);
    return host;
}

void EmsStack::save_parameters(std::string_view dos_path) {
    // Set before anything can fail, so the handles are kept at exit even if the save raises an
    // error.
    m_keep = true;
    uint8_t p[kParameterBytes] = {};
    std::memcpy(p, kSignature, sizeof kSignature);
    const uint16_t words[10] = {m_top.offset, m_top.page,         m_top.handle, m_directory_end, kPagesPerHandle,
                                m_count,      m_directory_handle, m_handle,     m_next_page,     m_name_position};
    for (int k = 0; k < 10; ++k) store16(p + 14 + 2 * k, words[k]);
    // The layout fills the 112 bytes exactly: 14 for the signature, 20 for the ten words and 78
    // for the directory text.
    std::memcpy(p + 34, m_buffer.data(), m_buffer.size());
    auto& dos = m_machine.dos();
    std::string companion = companion_path(dos_path);
    auto file = dos.create(dos_path, 0);
    if (!file.ok()) raise_error(err::ems_parameter_file_fail);
    auto written = dos.write(file.value, p, kParameterBytes);
    // The file is closed before the results are judged, so a failed write does not leave it open.
    auto closed = dos.close(file.value);
    if (!written.ok() || written.value != kParameterBytes || !closed.ok()) raise_error(err::ems_parameter_file_fail);
    std::error_code ignored;
    // A companion from an earlier save goes first; without a manager no new one is written, and
    // the old one would not belong to this store.
    std::filesystem::remove(companion, ignored);
    if (m_present && !m_machine.ems().save_handles(companion)) raise_error(err::ems_parameter_file_fail);
}

void EmsStack::load_parameters(std::string_view dos_path) {
    m_keep = false;
    if (m_present) release_all();
    auto& dos = m_machine.dos();
    std::string companion = companion_path(dos_path);
    uint8_t p[kParameterBytes] = {};
    auto file = dos.open(dos_path, 0);
    if (!file.ok()) raise_error(err::ems_parameter_file_fail);
    auto got = dos.read(file.value, p, kParameterBytes);
    auto closed = dos.close(file.value);
    if (!got.ok() || got.value != kParameterBytes || !closed.ok()) raise_error(err::ems_parameter_file_fail);
    uint16_t w[10];
    for (int k = 0; k < 10; ++k) w[k] = load16(p + 14 + 2 * k);
    // Fields that would reach outside the directory or the name buffer: not a store of ours.
    if (w[0] > kPageBytes - kHeaderBytes || w[3] > kPageBytes || (w[3] & 3) != 0 || w[8] >= kPagesPerHandle ||
        w[9] > kMaxDirectoryText)
        raise_error(err::ems_parameter_file_fail);
    m_top = {w[0], w[1], w[2]};
    m_directory_end = w[3];
    m_count = w[5];
    m_directory_handle = w[6];
    m_handle = w[7];
    m_next_page = w[8];
    m_name_position = w[9];
    std::memcpy(m_buffer.data(), p + 34, m_buffer.size());
    // file_name reads the buffer up to a zero, so one is forced at its end whatever the file held.
    m_buffer.back() = 0;
    // Taken up, the handles live in the manager again; the file has done its work.
    if (m_machine.ems().take_up_handles(companion)) {
        std::error_code ignored;
        std::filesystem::remove(companion, ignored);
    }
    clear_cache();
    // The loaded directory text decides here. Only a store in expanded memory needs the frame and
    // its directory page mapped into physical page 0 again before an entry can be read.
    if (!files()) {
        uint16_t frame = 0;
        if (call(0x41, 0, 0, 0, &frame) != 0 || call(0x44, 0, 0, m_directory_handle) != 0) {
            m_present = false;
            raise_error(err::ems_init_fail);
        }
        m_frame = frame;
        m_present = true;
    }
}

}  // namespace lyn::runtime::memory
