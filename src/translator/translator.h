// The translation driver: completes the program buffer into threaded code in
// place before a run, and the tables the run-time reads afterwards.
//
// What a translated program holds, for the run loop:
//
//   procedure table   storage area of name kind 12, 4 bytes per procedure number:
//                     far pointer to the body (just past the three operand words
//                     of PROCEDURE), null when undefined. Call operands carry
//                     number * 4, so the operand is the byte offset of the entry.
//   function tables   kinds 19 (numeric) and 20 (string), the same layout, for
//                     FUNCTION and DEFFN.
//   routine head      the three operand words before a body:
//                       body - 6: number * 4   body - 4: parameter count
//                       body - 2: local frame size, negated (0 or below)
//   label table       kind 21, 16 bytes per label (label operand = number * 16):
//                       +0 code position (far, just past the label's operand)
//                       +4 DATA position (far, the chain cell current at the label)
//                       +8 frame depth (local frame size + FOR depth, 0 or below)
//                       +10 local frame size   +12 FOR depth   +14 0
//   DATA chain        a far pointer cell in the data segment; each cell holds the
//                     far address of the next DATA token's link field (the two
//                     words after the token word; its counted text follows at
//                     +4), the last link is null. READ starts at the head cell.
//
// Frame offsets written into tokens are negative byte offsets from the frame
// pointer: a slot's offset plus the FOR depth at that token.
#pragma once
#include <array>
#include <cstdint>

#include "program/program_store.h"
#include "machine/far_ptr.h"
#include "translator/structure_errors.h"
#include "translator/translation_walk.h"

namespace lyn::machine {
class Machine;
}

namespace lyn::translator {

using machine::FarPtr;
using NameCounts = std::array<uint16_t, lyn::program::kNameKinds>;

inline constexpr int kProcedureKind = 12;
inline constexpr int kNumericFunctionKind = 19;
inline constexpr int kStringFunctionKind = 20;
inline constexpr int kLabelKind = 21;

struct TranslationResult {
    int code = 0;           // 0 or the structure error code 1 to 22
    FarPtr error_position;  // inside the token area of the failing block
    int line = -1;          // 0-based program line of the error position, -1 when none
    bool ok() const { return code == 0; }
};

struct LabelEntry {
    FarPtr code;
    FarPtr data;
    int16_t frame_depth = 0;
    int16_t frame_size = 0;
    int16_t for_depth = 0;
};

class Translator {
public:
    // work_area: the editor's 8,000-byte work area, which holds the structure
    // stack; null: the translator obtains one of its own (raises -8 when DOS refuses).
    Translator(machine::Machine& m, lyn::program::ProgramStore& store, FarPtr work_area = {});
    ~Translator();
    Translator(const Translator&) = delete;
    Translator& operator=(const Translator&) = delete;

    // Rebuilds the variable storage for these name counts (a failed allocation
    // raises RunError -8), clears the tables, then walks every block that holds
    // lines and stops at the first structure error. Success sets the store's
    // translated flag.
    TranslationResult translate(const NameCounts& name_counts, FarPtr empty_string);

    // ---- for the run-time (valid after a successful translation) ----
    FarPtr data_chain_head() const { return m_data_head; }
    // The body of procedure number operand / 4, or null (undefined or out of range).
    FarPtr procedure_body(uint16_t operand) const;
    FarPtr function_body(bool string_result, uint16_t operand) const;
    // The entry of label number operand / 16; all zero when out of range.
    LabelEntry label(uint16_t operand) const;
    uint16_t parameter_count(FarPtr body) const;
    uint16_t frame_bytes(FarPtr body) const;

private:
    FarPtr table_entry(int kind, uint16_t index, uint16_t bytes) const;

    machine::Machine& m_machine;
    lyn::program::ProgramStore& m_store;
    FarPtr m_work_area;
    bool m_own_work_area = false;
    FarPtr m_data_head;
    NameCounts m_counts{};
    TranslationWalk m_walk;
};

}  // namespace lyn::translator
