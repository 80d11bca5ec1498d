// The names table: 22 name lists, one per name kind, their directory in the
// data segment, the default-type table, and look-up-or-add with the latest
// spelling kept.
//
//   directory (264 bytes, indexed by kind)      name list block
//   +0    value store   22 far pointers         +---+-------+---+----------+--
//   +88   name list     22 far pointers         | 3 | c n t | 5 | t o t a l| ...
//   +176  count         22 words                +---+-------+---+----------+--
//   +220  size          22 words (allocated)    length byte, characters, no suffix
//
// Lists grow in steps of 16 bytes and never shrink; clear() empties them all.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "machine/far_ptr.h"
#include "tokenizer/token_catalogue.h"

namespace lyn::machine {
class Machine;
}

namespace lyn::tokenizer {

using machine::FarPtr;

inline constexpr int kNameKindCount = tokens::name_kind_count;

// clang-format off
namespace kind {
inline constexpr uint8_t kDouble = 0, kInt32 = 1, kBoolean = 2, kInt16 = 3, kByte = 4, kString = 5;
inline constexpr uint8_t kArrayBase = 6;  // + scalar kind
inline constexpr uint8_t kProcedure = 12, kRecordType = 13, kElement = 14, kElementDouble = 15,
                         kElementString = 16, kRecordVariable = 17, kRecordArray = 18,
                         kNumericFunction = 19, kStringFunction = 20, kLabel = 21;
}  // namespace kind
// clang-format on

struct NameKindInfo {
    std::string_view suffix;         // as the user writes it ("" for none)
    std::string_view question_word;  // shown when CN asks about a new name
};
extern const std::array<NameKindInfo, kNameKindCount> kNameKinds;

class NamesTable {
public:
    // The alert text of the new-name question ("New Variable|count%"); the
    // buttons are "Ok|Error". Answer true for Ok.
    using NewNameQuestion = std::function<bool(std::string_view alert_text)>;

    // On a machine of its own, for tools and tests.
    NamesTable();
    // Directory and default types reserved in the machine's data segment.
    explicit NamesTable(machine::Machine& m);
    ~NamesTable();
    NamesTable(const NamesTable&) = delete;
    NamesTable& operator=(const NamesTable&) = delete;

    machine::Machine& machine() { return *m_machine; }

    // ---- directory ----
    FarPtr directory() const { return m_directory; }
    FarPtr value_store(int kind) const;
    void set_value_store(int kind, FarPtr store);
    FarPtr name_list(int kind) const;
    uint16_t count(int kind) const;
    uint16_t list_size(int kind) const;
    std::array<uint16_t, kNameKindCount> counts() const;

    // ---- default types: 26 bytes, a scalar kind per initial letter ----
    FarPtr default_type_table() const { return m_default_types; }
    uint8_t default_type(unsigned char initial) const;  // A..Z or a..z
    void set_default_type(int letter_index, uint8_t scalar_kind);

    // ---- settings ----
    void set_lower_names(bool on) { m_lower_names = on; }          // LN
    void set_check_new_names(bool on) { m_check_new_names = on; }  // CN
    void set_new_name_question(NewNameQuestion question) { m_question = std::move(question); }

    // Index of the name in its list, ignoring case; kNotFound when absent.
    static constexpr uint16_t kNotFound = 0xFFFF;
    uint16_t find(int kind, std::string_view name) const;
    // Looks the name up (storing this spelling) or adds it. A new name refused
    // by the new-name question raises the syntax error; a list that cannot
    // grow raises the run-time error "out of memory".
    uint16_t look_up_or_add(int kind, std::string_view name);
    // The stored spelling (lists, tests, the lister).
    std::string name(int kind, uint16_t index) const;

    // Empties every list (releasing its block) and zeroes the directory and
    // the default types. Value stores belong to the program store: their
    // pointers are only forgotten.
    void clear();

private:
    void zero_directory();
    uint16_t used_bytes(int kind) const;
    void grow_list(int kind, uint16_t needed);
    bool ask_new_name(int kind, std::string_view name) const;

    std::unique_ptr<machine::Machine> m_own_machine;
    machine::Machine* m_machine;
    FarPtr m_directory;
    FarPtr m_default_types;
    bool m_lower_names = false;
    bool m_check_new_names = false;
    NewNameQuestion m_question;
};

}  // namespace lyn::tokenizer
