// The EMS stack: a last-in, first-out store of records in expanded memory,
// reached through the manager on interrupt 67h, or in numbered files after EDIR.
//
//   page frame:  physical page 0  the page directory, for good
//                physical 1 to 3  the mapping cache (turns 1, 2, 3, 1, ...)
//
//   page directory: {logical page, handle} per page taken into use, in order
//
//   record header (32 bytes), its data from offset 32 on, running on into
//   the pages that follow it in the directory:
//   +0  previous header: offset, +2 logical page, +4 handle
//   +6  data bytes (32-bit)   +10 directory offset of this header's page
//   +12 kind  +14 name length (0-16)  +16 name (16 bytes)
//
// Handles are taken 8 pages at a time. The store lives from start-up to exit:
// runs, CLEAR and the end of a run leave it alone.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lyn::machine {
class Machine;
}

namespace lyn::runtime::memory {

namespace ems_kind {
inline constexpr uint8_t kFirstArray = 6;
inline constexpr uint8_t kStringArray = 11;
inline constexpr uint8_t kMemoryBlock = 12;
inline constexpr uint8_t kScreen = 13;
inline constexpr uint8_t kCount = 14;
}  // namespace ems_kind

// Where a record's bytes go to or come from: expanded-memory pages or a file.
class RecordStream {
public:
    virtual void put(const uint8_t* bytes, uint32_t count) = 0;
    virtual void get(uint8_t* bytes, uint32_t count) = 0;
    // Expanded memory only: bytes left in the current page (files: unlimited).
    virtual uint32_t left_in_page() const { return 0xFFFFFFFF; }
    virtual void next_page() {}
    virtual bool paged() const { return false; }

protected:
    ~RecordStream() = default;
};

class EmsStack {
public:
    static constexpr uint32_t kPageBytes = 16384;
    static constexpr uint16_t kHeaderBytes = 32;
    static constexpr uint16_t kPagesPerHandle = 8;
    static constexpr uint16_t kDirectoryEntries = 4096;
    static constexpr int kMaxName = 16;
    static constexpr int kMaxDirectoryText = 63;
    static constexpr int kParameterBytes = 112;

    struct Place {
        uint16_t offset = 0, page = 0, handle = 0;
    };

    // A position in the pages taken into use: directory entry and offset in its page.
    class Cursor final : public RecordStream {
    public:
        Cursor(EmsStack& stack, uint16_t entry, uint32_t offset) : m_stack(stack), m_entry(entry), m_offset(offset) {}
        void put(const uint8_t* bytes, uint32_t count) override;
        void get(uint8_t* bytes, uint32_t count) override;
        uint32_t left_in_page() const override { return kPageBytes - m_offset; }
        void next_page() override;
        bool paged() const override { return true; }

    private:
        uint8_t* here();
        EmsStack& m_stack;
        uint16_t m_entry;
        uint32_t m_offset;
    };

    struct Record {
        Place place;
        uint32_t size = 0;
        uint8_t kind = 0;
        uint16_t entry = 0;  // directory entry of the header's page
    };

    explicit EmsStack(machine::Machine& machine);

    // ---- start-up and exit ----
    // Finds the manager by its device name and sets up the directory and the
    // first page; any refusal leaves the store without a manager.
    void start();
    // Gives the handles back unless EPARSAVE asked to keep them.
    void finish();

    bool present() const { return m_present; }
    bool files() const { return m_buffer[0] != 0; }
    uint16_t count() const { return m_count; }
    void set_count(uint16_t n) { m_count = n; }
    // EAVAIL: the manager's unallocated pages; 0 without a manager (19 when refused).
    uint16_t available_pages();

    // ---- expanded memory ----
    // A new top record of `size` data bytes; raises 15 before anything changes
    // when the pages cannot be had. The cursor stands at its data.
    Cursor start_record(uint32_t size, uint8_t kind, std::string_view name);
    // The size a record needs when its data are laid out by `layout`, which
    // is given a cursor simulation: used by screen rectangles, whose strips
    // follow the page boundaries. Returns the header's data offset in its page.
    uint32_t next_data_offset();
    Record top() const { return read_record(m_top); }
    // n = 0 the top, n > 0 counted from the bottom, n < 0 -n below the top; 25 outside.
    Record select(int32_t n) const;
    // The upper record carrying the name; 38 when none does.
    Record select(std::string_view name) const;
    Cursor data(const Record& r) { return Cursor(*this, r.entry, r.place.offset + kHeaderBytes); }
    void remove_top();

    // ---- the file store ----
    // EDIR: an empty text switches back to expanded memory; raises 36.
    void set_directory(std::string_view text);
    // The DOS name of record n's file with extension index (kind, -1 "$??", -2 "$@@").
    std::string file_name(uint16_t number, int extension) const;

    // ---- EPARSAVE / EPARLOAD ----
    void save_parameters(std::string_view dos_path);
    void load_parameters(std::string_view dos_path);
    bool keep_at_exit() const { return m_keep; }

private:
    friend class Cursor;
    struct CacheEntry {
        uint16_t page = 0, handle = 0;
    };

    uint16_t call(uint8_t ah, uint8_t al, uint16_t bx, uint16_t dx, uint16_t* bx_out = nullptr,
                  uint16_t* dx_out = nullptr) const;
    uint8_t* map(uint16_t page, uint16_t handle) const;
    uint8_t* directory() const;
    uint16_t entries() const { return static_cast<uint16_t>(m_directory_end / 4); }
    uint16_t entry_page(uint16_t entry) const;
    uint16_t entry_handle(uint16_t entry) const;
    void take_page();
    void give_back(uint16_t entry);
    void release_all();
    void clear_cache();
    void forget_handle(uint16_t handle);
    Record read_record(Place p) const;
    // The record below the one at p, from its header; a link off the page is a damaged store.
    Place link_below(Place p) const;
    // Pages `size` data bytes need from a header at `offset` in a page.
    static uint32_t data_pages(uint32_t offset, uint32_t size);
    void check_room(uint32_t pages);
    std::string companion_path(std::string_view dos_path) const;

    machine::Machine& m_machine;
    bool m_present = false;
    bool m_keep = false;
    uint16_t m_frame = 0;
    uint16_t m_directory_handle = 0;
    uint16_t m_directory_end = 0;
    uint16_t m_handle = 0;     // current data handle
    uint16_t m_next_page = 0;  // next page of it to hand out
    Place m_top;
    uint16_t m_count = 0;
    mutable std::array<CacheEntry, 4> m_cache{};  // entries 1 to 3 are used
    mutable uint8_t m_turn = 0;
    std::array<char, 78> m_buffer{};  // the directory text, zero-terminated
    uint16_t m_name_position = 0;
};

}  // namespace lyn::runtime::memory
