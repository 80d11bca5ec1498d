// EMS stack primitives: EPUSH, EPOP, EGET, EKILL, EAVAIL, EDIR, EPARSAVE,
// EPARLOAD, and the memory-block and screen-rectangle forms that share their
// tokens (kind 12 EMEMPUSH/EMEMGET/EMEMPOP, kind 13 EMSGET/EMSPUT).
//
// Every item reaches the token as [item values][kind][name or selector]:
//   kinds 0-5   the variable's far address        kinds 6-11  the array descriptor
//   kind 12     address, byte count               kind 13     x1, y1, x2, y2 / x, y
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "machine/machine.h"
#include "numeric/real_arithmetic.h"
#include "runtime/run_state.h"
#include "runtime/memory/array_store.h"
#include "runtime/memory/ems_screen.h"
#include "runtime/memory/ems_stack.h"
#include "runtime/memory/string_store.h"

namespace lyn::runtime {

namespace {

using namespace lyn::tokens;
namespace mem = lyn::runtime::memory;
using mem::EmsStack;
using mem::RecordStream;
namespace ek = mem::ems_kind;

// Moves variables, arrays, memory blocks and screen rectangles between the running program and a
// stack of records, kept either in expanded memory or as numbered files. Tokens that move data
// first collect their operands in an Item, then write or read it through a RecordStream, so the
// same routines serve both stores; the `files` flag picks between two slightly different layouts.
// The record count is the state they share: a push raises it once the data is written, a pop
// lowers it once the record is gone. In the file store an index file ties names to record numbers
// and must stay in step with that count.
constexpr uint32_t kMemoryBlockLimit = 0x100000;
// DOS transfer counts are passed as 16 bits, so longer transfers are cut to this size: 70000 bytes
// go as 32768, 32768 and 4464.
constexpr uint32_t kFileChunk = 32768;
// Two bytes of record number, then 16 bytes of name padded with zeros.
constexpr uint16_t kIndexEntryBytes = 18;

// Raises when there is no EMS stack, so callers can use the reference unchecked. prim_eavail reads
// r.ems itself, because there a missing stack is a valid answer.
EmsStack& E(Run& r) {
    if (!r.ems) raise_error(err::ems_access_fail);
    return *r.ems;
}
mem::StringStore& S(Run& r) {
    if (!r.strings) raise_error(err::function_number_wrong);
    return *r.strings;
}
machine::AddressSpace& M(Run& r) { return r.machine.memory(); }

// A name or search name: the first 17 characters, so that a longer one never matches.
struct Name {
    // Room for one character more than a record stores. A 20-character search name keeps 17 here,
    // so its length differs from that of any stored name.
    std::array<char, EmsStack::kMaxName + 1> chars{};
    size_t length = 0;
    std::string_view view() const { return {chars.data(), length}; }
    // The form a push writes: the same 20-character name is stored as its first 16 characters.
    std::string_view stored() const { return {chars.data(), std::min<size_t>(length, EmsStack::kMaxName)}; }
};

Name pop_name(Run& r) {
    FarPtr s = pop_far(r);
    Name n;
    mem::StringValue v = S(r).value(s);
    n.length = std::min<size_t>(v.length, n.chars.size());
    std::memcpy(n.chars.data(), v.chars, n.length);
    // Released last, since the characters copied above may lie in the block this gives up.
    S(r).release_temporary(s);
    return n;
}

// The item below the kind on the value stack.
struct Item {
    uint8_t kind = 0;
    FarPtr ref;                          // kinds 0-11
    uint32_t address = 0;                // kind 12: linear
    uint32_t bytes = 0;                  // kind 12
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // kind 13
};

int pop_coordinate(Run& r) { return pop_int(r); }

// Takes the operands in the reverse of the order they were pushed, kind first because it decides
// what lies below. `rectangle` is true for a push, which has two corners on the stack; the reading
// tokens pass false because they have just a target point.
Item pop_item(Run& r, bool rectangle) {
    Item it;
    it.kind = static_cast<uint8_t>(pop_int(r));
    if (it.kind == ek::kMemoryBlock) {
        // A negative count turns into a huge unsigned one (-1 becomes 0xFFFFFFFF), which the size
        // checks in push_item and read_item then refuse.
        it.bytes = static_cast<uint32_t>(pop_int(r));
        it.address = pop_far(r).linear();
    } else if (it.kind == ek::kScreen) {
        if (rectangle) {
            it.y2 = pop_coordinate(r);
            it.x2 = pop_coordinate(r);
        }
        it.y1 = pop_coordinate(r);
        it.x1 = pop_coordinate(r);
    } else if (it.kind < ek::kMemoryBlock) {
        it.ref = pop_far(r);
    } else {
        raise_error(err::ems_type_mismatch);
    }
    return it;
}

bool is_array(uint8_t kind) { return kind >= ek::kFirstArray && kind <= ek::kStringArray; }
// Element types are numbered in the order of the array kinds, so the distance from the first array
// kind is the type.
mem::ElementType element_type(uint8_t kind) { return static_cast<mem::ElementType>(kind - ek::kFirstArray); }

// ==== Arrays: their data segments ====

uint32_t array_data_bytes(Run& r, FarPtr d, uint8_t kind) {
    uint32_t count = mem::array_element_count(M(r), d);
    // Kind 8 packs eight elements to a byte, rounded up: 10 elements take 2 bytes. The other kinds
    // scale the count by a power of two.
    if (kind == 8) return (count + 7) / 8;
    return count << mem::kElementShift[kind - ek::kFirstArray];
}

// Calls f(segment, bytes) per data segment, from the first or the last.
template <class F>
void each_data_segment(Run& r, FarPtr d, uint8_t kind, bool last_first, F f) {
    uint32_t bytes = array_data_bytes(r, d, kind);
    uint16_t segment = mem::array_data_segment(M(r), d);
    uint8_t pieces = mem::array_data_segments(M(r), d);
    // With no pieces recorded, the descriptor's segment is the data itself. Otherwise it holds a
    // table of 16-bit segment numbers, one for each 64 KB piece.
    if (pieces == 0) return f(segment, bytes);
    for (int k = 0; k < pieces; ++k) {
        int i = last_first ? pieces - 1 - k : k;
        uint32_t start = static_cast<uint32_t>(i) << 16;
        // Full pieces have 0x10000 bytes and the last one the rest: 150000 bytes in three pieces
        // give 65536, 65536 and 18928. The test keeps the unsigned subtraction from wrapping when
        // a piece starts past the end.
        uint32_t n = bytes > start ? std::min<uint32_t>(bytes - start, 0x10000) : 0;
        f(M(r).read16((uint32_t{segment} << 4) + 2u * static_cast<uint32_t>(i)), n);
    }
}

FarPtr string_element(Run& r, FarPtr d, uint32_t i) {
    return mem::element_address(M(r), d, i, mem::ElementType::String);
}

// ==== Writing an item ====

uint32_t item_size(Run& r, const Item& it) {
    // Must give exactly the number of bytes write_item puts out when `files` is false, because
    // start_record is told the size before any data is written. Screen rectangles do not come
    // here; push_item sizes them separately.
    if (it.kind < 5) return name_kind_bytes[it.kind];
    if (it.kind == 5) {
        uint32_t n = S(r).length(it.ref);
        // Length word, characters, and a pad byte for odd lengths: 5 characters take 2 + 5 + 1 = 8
        // bytes, 4 take 6.
        return 2 + n + (n & 1);
    }
    if (it.kind == ek::kStringArray) {
        // The 16 bytes are the array descriptor, which write_item stores ahead of the elements.
        uint32_t total = 16, count = mem::array_element_count(M(r), it.ref);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t n = S(r).length(string_element(r, it.ref, i));
            total += 2 + n + (n & 1);
        }
        return total;
    }
    if (is_array(it.kind)) return 16 + array_data_bytes(r, it.ref, it.kind);
    return it.bytes;  // memory block
}

void put_string(Run& r, RecordStream& out, FarPtr s, bool files) {
    mem::StringValue v = S(r).value(s);
    uint8_t word[2];
    store16(word, v.length);
    out.put(word, 2);
    out.put(v.chars, v.length);
    const uint8_t pad = 0;
    // Padding keeps strings in expanded memory at even sizes. Files have none, so "abc" takes 6
    // bytes in memory and 5 in a file; get_string has to skip by the same rule.
    if (!files && (v.length & 1)) out.put(&pad, 1);
}

// Goes through a local buffer, because the block is given by a linear address and read with
// read_block. 10000 bytes pass as 4096, 4096 and 1808.
void put_memory(Run& r, RecordStream& out, uint32_t linear, uint32_t bytes) {
    std::array<uint8_t, 4096> chunk;
    while (bytes > 0) {
        uint32_t n = std::min<uint32_t>(bytes, chunk.size());
        M(r).read_block(linear, chunk.data(), n);
        out.put(chunk.data(), n);
        linear += n;
        bytes -= n;
    }
}

// Writes the data part of a record, the counterpart of read_item. Any change of order or layout
// here has to be made there and, for expanded memory, in item_size too.
void write_item(Run& r, RecordStream& out, const Item& it, bool files) {
    if (it.kind < 5) return out.put(r.host(it.ref), name_kind_bytes[it.kind]);
    if (it.kind == 5) return put_string(r, out, it.ref, files);
    if (it.kind == ek::kMemoryBlock) return put_memory(r, out, it.address, it.bytes);
    // The descriptor goes first so that restore_array knows the dimensions before it meets the
    // data.
    out.put(r.host(it.ref), 16);
    if (it.kind == ek::kStringArray) {
        // Expanded memory holds the elements from last to first, files from first to last. The
        // data segments of the other arrays follow the same rule below.
        uint32_t count = mem::array_element_count(M(r), it.ref);
        for (uint32_t k = 0; k < count; ++k)
            put_string(r, out, string_element(r, it.ref, files ? k : count - 1 - k), files);
        return;
    }
    each_data_segment(r, it.ref, it.kind, !files, [&](uint16_t segment, uint32_t bytes) {
        const uint8_t* p = M(r).raw(uint32_t{segment} << 4);
        for (uint32_t at = 0; at < bytes; at += kFileChunk) out.put(p + at, std::min(kFileChunk, bytes - at));
    });
}

// Strings and arrays are moved into the store; numbers are copied.
void after_push(Run& r, const Item& it) {
    if (it.kind == 5)
        S(r).set_empty(it.ref);
    else if (is_array(it.kind) && r.arrays)
        r.arrays->erase(it.ref, element_type(it.kind));
}

// ==== Reading an item back ====

void get_string(Run& r, RecordStream& in, FarPtr owner, bool files) {
    uint8_t word[2];
    in.get(word, 2);
    uint16_t n = load16(word);
    S(r).allocate_for_owner(owner, n);
    // The character pointer is asked for after the allocation, which gives the owner its new block
    // of n bytes.
    in.get(S(r).chars(owner), n);
    uint8_t pad;
    if (!files && (n & 1)) in.get(&pad, 1);
}

// Rebuilds the array from the sizes in the stored descriptor. The segments recorded there date
// from the time of the push and are not reused: the new array gets its own memory and the data is
// read into that.
void restore_array(Run& r, RecordStream& in, const Item& it, bool files, int damaged) {
    uint8_t stored[16];
    in.get(stored, 16);
    mem::ElementType type = element_type(it.kind);
    if (!r.arrays) raise_error(err::function_number_wrong);
    // The target may still be dimensioned, so it is cleared before it is created again. A failure
    // from here on does not bring back its old contents.
    r.arrays->erase(it.ref, type);
    uint8_t dims = stored[0];
    if (dims == 0 || dims > mem::array_descriptor::kMaxDimensions) raise_error(damaged);
    // Created anew with option base 0, the array takes exactly the stored sizes.
    if (dims == 1) {
        // A single dimension has a 32-bit size, several have 16 bits each. With base 0 the upper
        // bound is the size less one: a stored 11 gives indices 0 to 10.
        r.arrays->create_1d(it.ref, type, load32(stored + 2) - 1, 0);
    } else {
        int32_t bounds[mem::array_descriptor::kMaxDimensions];
        for (int k = 0; k < dims; ++k) bounds[k] = load16(stored + 2 + 2 * k) - 1;
        r.arrays->create(it.ref, type, std::span<const int32_t>(bounds, dims), 0);
    }
    if (it.kind == ek::kStringArray) {
        uint32_t count = mem::array_element_count(M(r), it.ref);
        for (uint32_t k = 0; k < count; ++k)
            get_string(r, in, string_element(r, it.ref, files ? k : count - 1 - k), files);
        return;
    }
    // Same piece order as in write_item. The new array has the same element count, hence the same
    // number of data bytes.
    each_data_segment(r, it.ref, it.kind, !files, [&](uint16_t segment, uint32_t bytes) {
        uint8_t* p = M(r).raw(uint32_t{segment} << 4);
        for (uint32_t at = 0; at < bytes; at += kFileChunk) in.get(p + at, std::min(kFileChunk, bytes - at));
    });
}

void get_memory(Run& r, RecordStream& in, uint32_t linear, uint32_t bytes) {
    std::array<uint8_t, 4096> chunk;
    while (bytes > 0) {
        uint32_t n = std::min<uint32_t>(bytes, chunk.size());
        in.get(chunk.data(), n);
        M(r).write_block(linear, chunk.data(), n);
        linear += n;
        bytes -= n;
    }
}

// `size` is the record's data size (expanded memory) or the file's length.
void read_item(Run& r, RecordStream& in, const Item& it, uint32_t size, bool files) {
    int damaged = files ? err::ems_file_access_fail : err::ems_access_fail;
    if (it.kind < 5) return in.get(r.host(it.ref), name_kind_bytes[it.kind]);
    if (it.kind == 5) return get_string(r, in, it.ref, files);
    if (is_array(it.kind)) return restore_array(r, in, it, files, damaged);
    if (it.kind == ek::kMemoryBlock) {
        // Asking for less than was stored is allowed and yields the first bytes: 100 out of a
        // 300-byte block. Asking for more is refused before anything is read.
        if (it.bytes > size) raise_error(err::ems_block_too_small);
        return get_memory(r, in, it.address, it.bytes);
    }
    // Only the screen kind is left here, since pop_item refuses higher numbers. The strips are
    // drawn with the target point as their origin.
    mem::draw_screen_strips(r, in, it.x1, it.y1);
}

// ==== The file store ====

class FileStream final : public RecordStream {
public:
    // Takes over an open handle; from here on the stream is responsible for closing it.
    FileStream(Run& r, uint16_t handle) : m_dos(r.machine.dos()), m_handle(handle) {}
    // An error on the way (a damaged length, no memory) must not leave the file open.
    ~FileStream() {
        if (m_open) m_dos.close(m_handle);
    }
    // A copy would close the same handle a second time.
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;
    void put(const uint8_t* bytes, uint32_t count) override {
        while (count > 0) {
            auto n = static_cast<uint16_t>(std::min<uint32_t>(count, kFileChunk));
            auto done = m_dos.write(m_handle, bytes, n);
            // DOS can report success and still write fewer bytes, as on a full disk, so the count
            // is compared as well.
            if (!done.ok() || done.value != n) fail();
            bytes += n;
            count -= n;
        }
    }
    void get(uint8_t* bytes, uint32_t count) override {
        while (count > 0) {
            auto n = static_cast<uint16_t>(std::min<uint32_t>(count, kFileChunk));
            auto done = m_dos.read(m_handle, bytes, n);
            // A read that ends early at the end of the file counts as a failure, so a cut-off
            // record raises an error.
            if (!done.ok() || done.value != n) fail();
            bytes += n;
            count -= n;
        }
    }
    // Leaves the position at the start of the file, so it has to be called before reading begins.
    uint32_t size() {
        uint32_t end = 0, here = 0;
        m_dos.seek(m_handle, 0, 2, end);
        m_dos.seek(m_handle, 0, 0, here);
        return end;
    }
    [[noreturn]] void fail() { raise_error(err::ems_file_access_fail); }
    void close() {
        // Cleared first, so that the destructor does not close the handle again when the error
        // below is raised.
        m_open = false;
        if (!m_dos.close(m_handle).ok()) raise_error(err::ems_file_access_fail);
    }

private:
    machine::Dos& m_dos;
    uint16_t m_handle;
    bool m_open = true;
};

// Stores the item under the next free number. The count is raised last: if any step fails, that
// number is still unused and the next push takes it again.
void file_push(Run& r, const Item& it, const Name& name) {
    EmsStack& e = E(r);
    auto& dos = r.machine.dos();
    uint16_t number = static_cast<uint16_t>(e.count() + 1);
    auto created = dos.create(e.file_name(number, it.kind), 0);
    if (!created.ok()) raise_error(err::ems_file_access_fail);
    FileStream f(r, created.value);
    if (it.kind == ek::kScreen)
        mem::write_screen_strips(r, f, mem::clip_screen_rectangle(r, it.x1, it.y1, it.x2, it.y2));
    else
        write_item(r, f, it, true);
    f.close();
    if (name.length > 0) {
        // Starts as zeros, so a name shorter than 16 characters is ended by them. One of 16 has no
        // terminator, which is why file_find uses strnlen.
        uint8_t entry[kIndexEntryBytes] = {};
        store16(entry, number);
        std::memcpy(entry + 2, name.stored().data(), name.stored().size());
        auto index = dos.open(e.file_name(0, -2), 2);
        if (!index.ok()) raise_error(err::ems_file_access_fail);
        uint32_t end = 0;
        // Entries are appended, which keeps the index in push order; cut_index relies on that.
        dos.seek(index.value, 0, 2, end);
        FileStream fi(r, index.value);
        fi.put(entry, kIndexEntryBytes);
        fi.close();
    }
    e.set_count(number);
}

void file_read(Run& r, const Item& it, uint16_t number) {
    // The kind is part of the file name, so this path needs no comparison of kinds like the one in
    // copy_back.
    auto opened = r.machine.dos().open(E(r).file_name(number, it.kind), 0);
    if (!opened.ok()) raise_error(err::ems_file_access_fail);
    FileStream f(r, opened.value);
    uint32_t size = f.size();
    read_item(r, f, it, size, true);
    f.close();
}

// Cuts the last index entry when it names record `number`.
void cut_index(Run& r, uint16_t number) {
    auto& dos = r.machine.dos();
    auto index = dos.open(E(r).file_name(0, -2), 2);
    if (!index.ok()) raise_error(err::ems_file_access_fail);
    FileStream f(r, index.value);
    uint32_t end = f.size(), at = 0;
    if (end >= kIndexEntryBytes) {
        uint8_t entry[kIndexEntryBytes];
        dos.seek(index.value, static_cast<int32_t>(end - kIndexEntryBytes), 0, at);
        f.get(entry, kIndexEntryBytes);
        if (load16(entry) == number) {
            // Reading the entry moved the position past it, so it is set back. A DOS write of zero
            // bytes then ends the file at that point: 72 bytes become 54.
            dos.seek(index.value, static_cast<int32_t>(end - kIndexEntryBytes), 0, at);
            dos.write(index.value, entry, 0);
        }
    }
    f.close();
}

// Reads first and deletes afterwards, so a failed read leaves the record on the stack.
void file_pop(Run& r, const Item& it) {
    EmsStack& e = E(r);
    uint16_t number = e.count();
    file_read(r, it, number);
    if (!r.machine.dos().delete_file(e.file_name(number, it.kind)).ok()) raise_error(err::ems_file_access_fail);
    cut_index(r, number);
    e.set_count(static_cast<uint16_t>(number - 1));
}

// The record number the index gives the name; 0 when no entry has it.
uint16_t file_find(Run& r, const Name& name) {
    auto& dos = r.machine.dos();
    auto index = dos.open(E(r).file_name(0, -2), 0);
    if (!index.ok()) raise_error(err::ems_file_access_fail);
    FileStream f(r, index.value);
    uint32_t entries = f.size() / kIndexEntryBytes;
    uint16_t found = 0;
    // Searches from the oldest entry and stops at the first match, so of two equal names the one
    // pushed earlier is found.
    for (uint32_t k = 0; k < entries && found == 0; ++k) {
        uint8_t entry[kIndexEntryBytes];
        f.get(entry, kIndexEntryBytes);
        const char* stored = reinterpret_cast<const char*>(entry + 2);
        size_t n = strnlen(stored, EmsStack::kMaxName);
        if (n == name.length && std::memcmp(stored, name.chars.data(), n) == 0) found = load16(entry);
    }
    f.close();
    return found;
}

// ==== The tokens ====

void push_item(Run& r, const Item& it, const Name& name) {
    EmsStack& e = E(r);
    // These checks come before either store is touched, so a refused item leaves no partial
    // record.
    if (is_array(it.kind) && mem::array_dimensions(M(r), it.ref) == 0) raise_error(err::ems_push_not_dimensioned);
    if (it.kind == ek::kMemoryBlock) {
        if (it.bytes == 0) raise_error(err::ems_block_empty);
        if (it.bytes >= kMemoryBlockLimit) raise_error(err::ems_block_too_large);
    }
    if (e.files()) {
        file_push(r, it, name);
    } else if (it.kind == ek::kScreen) {
        mem::ScreenRectangle rect = mem::clip_screen_rectangle(r, it.x1, it.y1, it.x2, it.y2);
        // The size of a screen record depends on the offset where its data begins, so that offset
        // is worked out before start_record. When present() is false, the data is taken to begin
        // right after the header.
        uint32_t size = mem::screen_record_size(r, rect, e.present() ? e.next_data_offset() : EmsStack::kHeaderBytes);
        EmsStack::Cursor c = e.start_record(size, it.kind, name.stored());
        mem::write_screen_strips(r, c, rect);
        // Counted once the data is complete; an error while writing leaves the count as it was.
        e.set_count(static_cast<uint16_t>(e.count() + 1));
    } else {
        EmsStack::Cursor c = e.start_record(item_size(r, it), it.kind, name.stored());
        write_item(r, c, it, false);
        e.set_count(static_cast<uint16_t>(e.count() + 1));
    }
    after_push(r, it);
}

void copy_back(Run& r, const Item& it, const EmsStack::Record& rec) {
    if (rec.kind != it.kind) raise_error(err::ems_type_mismatch);
    EmsStack::Cursor c = E(r).data(rec);
    read_item(r, c, it, rec.size, false);
}

void prim_epush(Run& r) {
    Name name = pop_name(r);
    Item it = pop_item(r, true);
    push_item(r, it, name);
}

void pop_top(Run& r, const Item& it) {
    EmsStack& e = E(r);
    if (e.count() == 0) raise_error(err::ems_empty);
    if (e.files()) return file_pop(r, it);
    copy_back(r, it, e.top());
    // Removed after the copy, so a wrong kind or a block that is too small leaves the top record
    // in place.
    e.remove_top();
    e.set_count(static_cast<uint16_t>(e.count() - 1));
}

void prim_epop(Run& r) { pop_top(r, pop_item(r, false)); }

void prim_eget_number(Run& r) {
    int32_t n = pop_int(r);
    Item it = pop_item(r, false);
    EmsStack& e = E(r);
    if (e.count() == 0) raise_error(err::ems_empty);
    if (e.files()) {
        // Positive numbers count from the bottom, zero and negative ones from the top: with 5
        // records, 0 means record 5 and -2 means record 3, while -5 gives 0 and is refused.
        int32_t number = n > 0 ? n : e.count() + n;
        if (number <= 0 || number > 0xFFFF) raise_error(err::ems_file_access_fail);
        return file_read(r, it, static_cast<uint16_t>(number));
    }
    copy_back(r, it, e.select(n));
}

void prim_eget_name(Run& r) {
    Name name = pop_name(r);
    Item it = pop_item(r, false);
    EmsStack& e = E(r);
    if (e.count() == 0) raise_error(err::ems_empty);
    if (e.files()) {
        uint16_t number = file_find(r, name);
        // In the file store an unknown name raises no error and leaves the variable unchanged.
        if (number != 0) file_read(r, it, number);
        return;
    }
    copy_back(r, it, e.select(name.view()));
}

void prim_ekill(Run& r) {
    auto n = static_cast<uint16_t>(pop_int(r));
    EmsStack& e = E(r);
    auto& dos = r.machine.dos();
    // Stops quietly when the stack is empty, so asking for more records than there are clears it.
    for (; n > 0 && e.count() > 0; --n) {
        uint16_t number = e.count();
        if (e.files()) {
            // The kind of the record is not known here, so its file is looked up with a wildcard
            // extension.
            std::string pattern = e.file_name(number, -1);
            if (!dos.find_first(pattern, 0).ok()) raise_error(err::ems_file_access_fail);
            std::string found = e.file_name(0, -1);
            found.resize(found.size() - std::string_view("0.$??").size());
            found += dos.found_entry().name;
            if (!dos.delete_file(found).ok()) raise_error(err::ems_file_access_fail);
            cut_index(r, number);
        } else {
            e.remove_top();
        }
        e.set_count(static_cast<uint16_t>(number - 1));
    }
}

void prim_eavail(Run& r) { push_int(r, r.ems ? r.ems->available_pages() : 0); }

std::string pop_text(Run& r) {
    FarPtr s = pop_far(r);
    mem::StringValue v = S(r).value(s);
    std::string text(reinterpret_cast<const char*>(v.chars), v.length);
    S(r).release_temporary(s);
    return text;
}

void prim_edir(Run& r) {
    std::string text = pop_text(r);
    E(r).set_directory(text);
}
void prim_eparsave(Run& r) {
    std::string file = pop_text(r);
    E(r).save_parameters(file);
}
void prim_eparload(Run& r) {
    std::string file = pop_text(r);
    E(r).load_parameters(file);
}

// Machine-code arguments arrive as 32-bit integers already; packing them is
// the machine-code interface's business, which may replace this.

}  // namespace

// EGET has two tokens because the selector on top of the stack is either a number or a string, and
// the two are popped differently.
void register_ems_primitives(PrimitiveTable& t) {
    t.set(tok::epush, prim_epush);
    t.set(tok::epop, prim_epop);
    t.set(tok::eget_number, prim_eget_number);
    t.set(tok::eget_name, prim_eget_name);
    t.set(tok::ekill, prim_ekill);
    t.set(tok::eavail, prim_eavail);
    t.set(tok::edir, prim_edir);
    t.set(tok::eparsave, prim_eparsave);
    t.set(tok::eparload, prim_eparload);
}

}  // namespace lyn::runtime
