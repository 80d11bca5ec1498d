// The tokenizer and the names table behind the seams of program files and listings.
#include "progfile/tokenizer_glue.h"

#include <algorithm>

#include "machine/machine.h"
#include "errors/run_error.h"
#include "machine/dos_blocks.h"
#include "tokenizer/line_tokenizer.h"
#include "tokenizer/names_table.h"

namespace lyn::progfile {

namespace {
// The names table's directory, as its header draws it.
constexpr uint16_t kNameListsAt = 88, kCountsAt = 176, kSizesAt = 220;
constexpr uint32_t kListStep = 16;
}  // namespace

uint16_t TableNames::count(int kind) const { return m_table.count(kind); }

// Walks the counted names, adding one length byte plus the name's length for each. The result is
// the space in use, not the size of the block: names of 2 and 1 letters give 3 + 2 = 5 bytes,
// though their block has 16.
uint16_t TableNames::list_bytes(int kind) const {
    machine::FarPtr list = m_table.name_list(kind);
    if (list.is_null()) return 0;
    const uint8_t* bytes = m_table.machine().memory().raw(list);
    const uint32_t allocated = m_table.list_size(kind);
    uint32_t used = 0;
    for (uint16_t n = m_table.count(kind); n > 0 && used < allocated; --n) used += 1u + bytes[used];
    return static_cast<uint16_t>(std::min(used, allocated));
}

// The caller provides room for list_bytes(kind) bytes; a kind without a list leaves the buffer
// untouched.
void TableNames::copy_list(int kind, uint8_t* out) const {
    uint16_t n = list_bytes(kind);
    if (n) m_table.machine().memory().read_block(m_table.name_list(kind).linear(), out, n);
}

// A size of 0 with a nonzero count is valid, as a run-only file has it: the count is stored beside
// a null list pointer.
void TableNames::replace_list(int kind, uint16_t count, const uint8_t* bytes, uint16_t size) {
    machine::Machine& m = m_table.machine();
    machine::FarPtr dir = m_table.directory();
    machine::FarPtr old = m_table.name_list(kind);
    machine::FarPtr fresh{};
    uint32_t allocated = 0;
    if (size > 0) {
        // Room as the table keeps it: steps of 16 bytes with more than 4 to spare.
        allocated = (size + 4u) / kListStep * kListStep + kListStep;
        // The block size must fit 16 bits. A size of 65515 gives 65520 (0xFFF0) and passes; 65516
        // gives 65536, which the cast below would turn into 0.
        if (allocated > 0xFFF0) runtime::raise_error(err::out_of_memory);
        fresh = machine::allocate_block(m, static_cast<uint16_t>(allocated));
        if (fresh.is_null()) runtime::raise_error(err::out_of_memory);
        m.memory().write_block(fresh.linear(), bytes, size);
    }
    // The old list goes only after the new one is allocated and filled, so running out of memory
    // above leaves the old list and its directory entries in place.
    if (!old.is_null()) machine::release_block(m, old);
    m.memory().write32(dir.linear() + kNameListsAt + 4u * static_cast<uint32_t>(kind), fresh.as_u32());
    m.memory().write16(dir.linear() + kCountsAt + 2u * static_cast<uint32_t>(kind), count);
    // Stores the allocated size, not the bytes used, which is why list_bytes has to walk the
    // names.
    m.memory().write16(dir.linear() + kSizesAt + 2u * static_cast<uint32_t>(kind), static_cast<uint16_t>(allocated));
}

std::array<uint8_t, kLetters> TableNames::default_kinds() const {
    std::array<uint8_t, kLetters> dt{};
    m_table.machine().memory().read_block(m_table.default_type_table().linear(), dt.data(), kLetters);
    return dt;
}

void TableNames::set_default_kinds(const std::array<uint8_t, kLetters>& kinds) {
    for (int i = 0; i < kLetters; ++i) m_table.set_default_type(i, kinds[static_cast<size_t>(i)]);
}

// The index counts from 0. The view points straight into the machine's memory, so it must not be
// kept across a replace_list of the same kind, which releases that block.
std::string_view TableNames::spelling(int kind, uint16_t index) const {
    machine::FarPtr list = m_table.name_list(kind);
    if (list.is_null() || index >= m_table.count(kind)) return {};
    const uint8_t* bytes = m_table.machine().memory().raw(list);
    const uint32_t allocated = m_table.list_size(kind);
    uint32_t pos = 0;
    for (uint16_t i = 0; i < index && pos < allocated; ++i) pos += 1u + bytes[pos];
    // The first test keeps the length byte inside the block, the second the whole name.
    if (pos >= allocated || pos + 1u + bytes[pos] > allocated) return {};
    return {reinterpret_cast<const char*>(bytes + pos + 1), bytes[pos]};
}

void TableNames::clear() { m_table.clear(); }

void TokenizerSource::tokenize(std::string_view line, TokenizedLine& out) {
    m_tokenizer.tokenize_line(line);
    std::span<const uint16_t> words = m_tokenizer.tokens();
    std::span<const tokenizer::NameOccurrence> found = m_tokenizer.occurrences();
    size_t n = std::min(found.size(), m_occurrences.size());
    // The position is split into low and high byte: 300 becomes 44 and 1.
    for (size_t i = 0; i < n; ++i)
        m_occurrences[i] = {static_cast<uint8_t>(found[i].position), static_cast<uint8_t>(found[i].position >> 8),
                            static_cast<uint8_t>(found[i].kind), found[i].operand};
    // Without the test for empty, size() - 1 would wrap around to a huge count.
    out.tokens = words.first(words.empty() ? 0 : words.size() - 1);  // without the end token
    out.text = m_tokenizer.text();
    out.occurrences = {m_occurrences.data(), n};
    out.line_class = static_cast<uint8_t>(m_tokenizer.structure_class());
    out.procedure_head = m_tokenizer.procedure_header();
}

// The previous setting comes from this object's own copy, not from the table, so the constructor's
// value must match the table's.
bool TokenizerSource::set_name_checking(bool on) {
    bool was = m_name_checking;
    m_name_checking = on;
    m_tokenizer.names().set_check_new_names(on);
    return was;
}

int TokenizerSource::farthest_column() const { return m_tokenizer.farthest_column(); }

}  // namespace lyn::progfile
