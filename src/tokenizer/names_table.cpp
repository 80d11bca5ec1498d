// The names table: lists in DOS blocks, directory in the data segment.
#include "tokenizer/names_table.h"

#include <cstring>

#include "machine/machine.h"
#include "errors/run_error.h"
#include "machine/dos_blocks.h"
#include "tokenizer/line_tokenizer.h"

namespace lyn::tokenizer {

// clang-format off
//                                                   suffix   question
const std::array<NameKindInfo, kNameKindCount> kNameKinds = {{
    /*  0 double            */ {"#",   "Variable"},
    /*  1 32-bit integer    */ {"%",   "Variable"},
    /*  2 boolean           */ {"!",   "Variable"},
    /*  3 16-bit integer    */ {"&",   "Variable"},
    /*  4 byte              */ {"|",   "Variable"},
    /*  5 string            */ {"$",   "Variable"},
    /*  6 double array      */ {"#()", "Array"},
    /*  7 32-bit array      */ {"%()", "Array"},
    /*  8 boolean array     */ {"!()", "Array"},
    /*  9 16-bit array      */ {"&()", "Array"},
    /* 10 byte array        */ {"|()", "Array"},
    /* 11 string array      */ {"$()", "Array"},
    /* 12 procedure         */ {"",    "Procedure"},
    /* 13 record type name  */ {":",   "TYPE"},
    /* 14 integer element   */ {"",    "Element"},
    /* 15 double element    */ {"#",   "Element"},
    /* 16 string element    */ {"$",   "Element"},
    /* 17 record variable   */ {".",   "TYPE-Var"},
    /* 18 record array      */ {"[",   "TYPE-Arr"},
    /* 19 numeric function  */ {"",    "Function"},
    /* 20 string function   */ {"$",   "Function"},
    /* 21 label             */ {":",   "Label"},
}};
// clang-format on

namespace {

constexpr uint16_t kDirectoryBytes = kNameKindCount * (4 + 4 + 2 + 2);
// Each offset is the previous one plus 22 entries: 22 * 4 = 88, 88 + 88 = 176, 176 + 22 * 2 = 220.
// A change of kNameKindCount must move them too.
constexpr uint16_t kValueStores = 0, kNameLists = 88, kCounts = 176, kSizes = 220;
constexpr uint16_t kListStep = 16;

// Clears bit 0x20 from 0x60 upwards, so 'a' (0x61) becomes 'A' (0x41), while digits and '_' (0x5F)
// lie below and stay as they are.
unsigned char fold(unsigned char c) { return c >= 0x60 ? static_cast<unsigned char>(c & 0xDF) : c; }

// Compares name.size() characters without looking at the stored length, so the caller must have
// found the lengths equal first.
bool same_name(const uint8_t* stored, std::string_view name) {
    for (size_t i = 0; i < name.size(); ++i)
        if (fold(stored[i]) != fold(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// Byte offset of a kind's entry in one directory column: the count of kind 3 is at 176 + 3 * 2 =
// 182.
uint16_t at(uint16_t base, int kind, uint16_t width) { return static_cast<uint16_t>(base + kind * width); }

}  // namespace

// m_own_machine is declared before m_machine and so is constructed first; the pointer taken from
// it here depends on that order.
NamesTable::NamesTable() : m_own_machine(std::make_unique<machine::Machine>()), m_machine(m_own_machine.get()) {
    m_directory = m_machine->data().reserve(kDirectoryBytes);
    m_default_types = m_machine->data().reserve(26);
    zero_directory();
}

// The machine is borrowed, not owned, and must outlive the table, since the directory and the
// lists are kept in its memory.
NamesTable::NamesTable(machine::Machine& m) : m_machine(&m) {
    m_directory = m.data().reserve(kDirectoryBytes);
    m_default_types = m.data().reserve(26);
    zero_directory();
}

// Defined here, where Machine is a complete type; the header has just a forward declaration, which
// is not enough to destroy the unique_ptr.
NamesTable::~NamesTable() = default;

FarPtr NamesTable::value_store(int kind) const {
    return FarPtr::from_u32(m_machine->memory().read32(m_directory + at(kValueStores, kind, 4)));
}

void NamesTable::set_value_store(int kind, FarPtr store) {
    m_machine->memory().write32(m_directory + at(kValueStores, kind, 4), store.as_u32());
}

// A null pointer means that the kind has no block yet; the searches test for it before they touch
// the memory.
FarPtr NamesTable::name_list(int kind) const {
    return FarPtr::from_u32(m_machine->memory().read32(m_directory + at(kNameLists, kind, 4)));
}

uint16_t NamesTable::count(int kind) const { return m_machine->memory().read16(m_directory + at(kCounts, kind, 2)); }

uint16_t NamesTable::list_size(int kind) const { return m_machine->memory().read16(m_directory + at(kSizes, kind, 2)); }

std::array<uint16_t, kNameKindCount> NamesTable::counts() const {
    std::array<uint16_t, kNameKindCount> result{};
    for (int k = 0; k < kNameKindCount; ++k) result[static_cast<size_t>(k)] = count(k);
    return result;
}

uint8_t NamesTable::default_type(unsigned char initial) const {
    unsigned char c = fold(initial);
    // Anything but a letter falls back to double, which also keeps the table index within 0..25.
    if (c < 'A' || c > 'Z') return kind::kDouble;
    return m_machine->memory().read8(m_default_types + static_cast<uint16_t>(c - 'A'));
}

void NamesTable::set_default_type(int letter_index, uint8_t scalar_kind) {
    // Bad arguments are ignored. The upper limit on the kind matters to recognise_name(), which
    // indexes its six suffixes with the default type and adds 6 to get the array class.
    if (letter_index < 0 || letter_index >= 26 || scalar_kind > kind::kString) return;
    m_machine->memory().write8(m_default_types + static_cast<uint16_t>(letter_index), scalar_kind);
}

// The fill level is not stored but found by walking the length bytes: a list with "cnt" and
// "total" uses 4 + 6 = 10 bytes, whatever its allocated size.
uint16_t NamesTable::used_bytes(int kind) const {
    FarPtr list = name_list(kind);
    if (list.is_null()) return 0;
    const uint8_t* bytes = m_machine->memory().raw(list);
    uint32_t used = 0;
    for (uint16_t n = count(kind); n > 0; --n) used += 1u + bytes[used];
    return static_cast<uint16_t>(used);
}

uint16_t NamesTable::find(int kind, std::string_view name) const {
    FarPtr list = name_list(kind);
    if (list.is_null()) return kNotFound;
    const uint8_t* bytes = m_machine->memory().raw(list);
    uint32_t pos = 0;
    // An index is simply the position in the list. Entries are appended and not removed singly, so
    // an index stays good until clear().
    for (uint16_t index = 0, n = count(kind); index < n; ++index) {
        uint8_t length = bytes[pos];
        // The length test comes first because same_name() relies on it; without it "cnt" would
        // match the start of "cnt2".
        if (length == name.size() && same_name(bytes + pos + 1, name)) return index;
        pos += 1u + length;
    }
    return kNotFound;
}

std::string NamesTable::name(int kind, uint16_t index) const {
    FarPtr list = name_list(kind);
    if (list.is_null() || index >= count(kind)) return {};
    const uint8_t* bytes = m_machine->memory().raw(list);
    uint32_t pos = 0;
    for (uint16_t i = 0; i < index; ++i) pos += 1u + bytes[pos];
    return std::string(reinterpret_cast<const char*>(bytes + pos + 1), bytes[pos]);
}

// A new block is taken before the old one is given up, so that a failed
// growth leaves the list as it was.
void NamesTable::grow_list(int kind, uint16_t needed) {
    // needed leaves out the new entry's length byte; the margin of 4 covers it and keeps at least
    // 4 bytes spare. With 10 bytes used, a three-letter name gives 13 + 4 >= 16, so the list grows
    // to 32.
    uint32_t size = list_size(kind);
    while (needed + 4u >= size) size += kListStep;
    // The directory keeps the size in 16 bits, and 0xFFF0 is the largest multiple of 16 that fits.
    if (size > 0xFFF0) runtime::raise_error(err::out_of_memory);
    auto& m = *m_machine;
    FarPtr fresh = machine::allocate_block(m, static_cast<uint16_t>(size));
    if (fresh.is_null()) runtime::raise_error(err::out_of_memory);
    FarPtr old = name_list(kind);
    if (!old.is_null()) {
        // list_size() still gives the old size here, so the copy stays within the old block; the
        // directory must not be updated before this.
        m.memory().move(fresh.linear(), old.linear(), list_size(kind));
        machine::release_block(m, old);
    }
    m.memory().write32(m_directory + at(kNameLists, kind, 4), fresh.as_u32());
    m.memory().write16(m_directory + at(kSizes, kind, 2), static_cast<uint16_t>(size));
}

bool NamesTable::ask_new_name(int kind, std::string_view name) const {
    // With the check off or no question set, new names are accepted without asking.
    if (!m_check_new_names || !m_question) return true;
    const NameKindInfo& info = kNameKinds[static_cast<size_t>(kind)];
    std::string text = "New ";
    text += info.question_word;
    text += '|';
    text += name;
    // The suffix comes from the kind because the name arrives without one. A new byte variable x
    // is shown as "New Variable|x\|".
    for (char c : info.suffix) {
        if (c == '|') text += '\\';  // a bare "|" would split the alert's lines
        text += c;
    }
    return m_question(text);
}

uint16_t NamesTable::look_up_or_add(int kind, std::string_view name) {
    auto& m = *m_machine;
    uint16_t index = find(kind, name);
    if (index != kNotFound) {
        // The latest spelling wins: find the entry again and overwrite it.
        uint8_t* bytes = m.memory().raw(name_list(kind));
        uint32_t pos = 0;
        for (uint16_t i = 0; i < index; ++i) pos += 1u + bytes[pos];
        // find() matched the length as well, so the new spelling fits exactly and the following
        // entries do not move.
        std::memcpy(bytes + pos + 1, name.data(), name.size());
        return index;
    }
    // The length must fit in the one length byte of an entry.
    if (name.empty() || name.size() > 255) throw SyntaxError{};
    // Asked before anything is written, so a refused name leaves the list and its count unchanged.
    if (!ask_new_name(kind, name)) throw SyntaxError{};
    index = count(kind);
    // The operand is index << shift and must stay a 16-bit offset.
    if ((uint32_t{index} + 1) * tokens::name_kind_bytes[static_cast<size_t>(kind)] > 0x10000)
        runtime::raise_error(err::out_of_memory);
    uint16_t used = used_bytes(kind);
    if (used + name.size() + 4u >= list_size(kind)) grow_list(kind, static_cast<uint16_t>(used + name.size()));
    // The list pointer is read again because grow_list() may have moved the block; used still
    // holds, since the entries are copied in order.
    uint8_t* bytes = m.memory().raw(name_list(kind)) + used;
    bytes[0] = static_cast<uint8_t>(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        // Lowering the stored letters does not affect later look-ups, which ignore case.
        if (m_lower_names && c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 0x20);
        bytes[1 + i] = c;
    }
    // The count goes up last, once the entry is complete, as the walks over the list rely on it to
    // know where to stop.
    m.memory().write16(m_directory + at(kCounts, kind, 2), static_cast<uint16_t>(index + 1));
    return index;
}

void NamesTable::clear() {
    auto& m = *m_machine;
    // The blocks are released first, because zeroing the directory wipes the pointers needed to
    // find them.
    for (int k = 0; k < kNameKindCount; ++k) {
        FarPtr list = name_list(k);
        if (!list.is_null()) machine::release_block(m, list);
    }
    zero_directory();
}

void NamesTable::zero_directory() {
    m_machine->memory().fill(m_directory.linear(), 0, kDirectoryBytes);
    // Zero is kDouble, so every initial letter starts out as double.
    m_machine->memory().fill(m_default_types.linear(), 0, 26);
}

}  // namespace lyn::tokenizer
