// The program as the file reader, the writer and the listings see it: the
// program store, the names table behind a narrow seam, and the load flags.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "machine/far_ptr.h"
#include "tokenizer/token_catalogue.h"

namespace lyn::machine {
class Machine;
}
namespace lyn::program {
class ProgramStore;
}  // namespace lyn::program

namespace lyn::progfile {

inline constexpr int kNameKinds = tokens::name_kind_count;
inline constexpr int kLetters = 26;

// What program files and listings need from the names table: per kind the
// name list as it is held (each name a length byte and its characters, no
// suffix) with its count, and the default-kind table of the initial letters.
class ProgramNames {
public:
    virtual ~ProgramNames() = default;
    virtual uint16_t count(int kind) const = 0;
    virtual uint16_t list_bytes(int kind) const = 0;
    virtual void copy_list(int kind, uint8_t* out) const = 0;  // list_bytes(kind) bytes
    // Replaces a kind's list; the bytes have been checked to hold `count` names.
    // Out of memory raises run-time error -8.
    virtual void replace_list(int kind, uint16_t count, const uint8_t* bytes, uint16_t size) = 0;
    virtual std::array<uint8_t, kLetters> default_kinds() const = 0;
    virtual void set_default_kinds(const std::array<uint8_t, kLetters>& kinds) = 0;
    // The spelling of name `index` of a kind; empty when there is no such name.
    virtual std::string_view spelling(int kind, uint16_t index) const = 0;
    virtual void clear() = 0;
};

struct Program {
    machine::Machine& machine;
    lyn::program::ProgramStore& store;
    ProgramNames& names;
    machine::FarPtr empty_string{};  // the string store's shared empty string
    bool run_only = false;           // the last load read a run-only file
    // Set from the header check to the end of a load; still set when a
    // run-time error (out of memory) leaves the load, which has by then closed
    // the file and cleared the program. The editor's error handler resets it.
    bool loading = false;
    // The last load of a program file found it damaged: that file is not the program
    // in memory, and its backup may be the only good copy, which a save keeps.
    bool failed_load = false;
    // Counts the clears (every load, NEW): the editor sees that a run replaced the program (CHAIN).
    uint32_t clears = 0;

    // Empties store and names table, and rebuilds the variable storage.
    void clear();
    // Rebuilds the variable storage for the current name counts.
    void rebuild_variable_storage();
};

}  // namespace lyn::progfile
