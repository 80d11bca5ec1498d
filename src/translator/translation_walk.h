// The translation walk: one pass over one code block that matches the control
// structures, fills their jump slots, binds locals and parameters to frame
// offsets, picks token variants and registers procedures, functions, labels
// and DATA lines. One dispatch on the token number per token.
//
// Structure stack (in the editor's 8,000-byte work area), 8 bytes an entry:
//
//   +0 position offset  +2 position segment  +4 type (token number, 32-bit; 0 = sentinel)
//
// A position is the address of a token's jump slot, or for operandless
// openers the address of the token after them; the walk writes targets there.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "machine/far_ptr.h"

namespace lyn::machine {
class Machine;
}

namespace lyn::translator {

using machine::FarPtr;

inline constexpr uint16_t kStructureStackBytes = 8000;
inline constexpr int kStructureStackEntries = kStructureStackBytes / 8;
inline constexpr int kScalarKinds = 6;

// The tables of one translation, located by the driver (null areas have count 0).
struct WalkTables {
    FarPtr procedures;  // 4 bytes per procedure number
    uint16_t procedure_count = 0;
    std::array<FarPtr, 2> functions{};  // numeric, string; 4 bytes per number
    std::array<uint16_t, 2> function_count{};
    FarPtr labels;  // 16 bytes per label number
    uint16_t label_count = 0;
    std::array<uint16_t, kScalarKinds> scalar_count{};  // sizes of the local maps
};

class TranslationWalk {
public:
    TranslationWalk(machine::Machine& m, FarPtr stack_area);

    // Before the first block: the tables to fill and the cell the first DATA link goes into.
    void begin(const WalkTables& tables, FarPtr data_head_cell);
    // Walks the block from its first token to the end-of-block token at end_offset.
    // Returns 0 or the structure error code; error_position() names the place.
    int walk(uint16_t segment, uint16_t first_token, uint16_t end_offset);
    FarPtr error_position() const { return {m_error_offset, m_segment}; }

private:
    struct Stop {
        int code;
    };
    [[noreturn]] void fail(int code) { throw Stop{code}; }

    // ---- structure stack ----
    uint8_t* entry(int index) const { return m_stack + 8 * index; }
    uint16_t entry_offset(int index) const;
    int32_t entry_type(int index) const;
    int top() const { return m_top - 1; }
    int32_t top_type() const { return entry_type(top()); }
    uint16_t top_offset() const { return entry_offset(top()); }
    void write_entry(int index, uint16_t offset, int32_t type);
    void push(uint16_t offset, int32_t type);
    void pop() { --m_top; }
    void insert_above(int index, uint16_t offset, int32_t type);
    uint16_t pop_expect(int32_t expected);
    [[noreturn]] void mismatch(int32_t expected);
    void patch_exits(uint16_t target);

    // ---- rules ----
    void loop_close(uint16_t t, uint16_t p);
    void else_branch(uint16_t p);
    void endif(uint16_t p);
    void exit_if(uint16_t pos, uint16_t p);
    void case_head(uint16_t p);
    void default_case(uint16_t p);
    void endselect(uint16_t p);
    void for_head(uint16_t t, uint16_t pos, uint16_t p);
    void next(uint16_t t, uint16_t pos, uint16_t p);
    void routine_head(uint16_t t, uint16_t p);
    void deffn(uint16_t t, uint16_t pos, uint16_t p);
    void return_value(uint16_t t, uint16_t p);
    void try_head(uint16_t p);
    void catch_(uint16_t pos, uint16_t p);
    void local_declaration(uint16_t t, uint16_t p);
    void label(uint16_t p);
    void data(uint16_t p);

    // ---- bindings and tables ----
    uint16_t bind(uint16_t t, uint16_t pos, uint16_t p);
    bool bind_variable(int kind, uint16_t at);
    void register_routine(FarPtr table, uint16_t count, uint16_t operand, uint16_t body);
    bool in_routine() const;
    void allocate_slot(int bytes);
    uint16_t with_for_depth(int16_t offset);
    void clear_local_maps();

    // ---- code words ----
    uint16_t get16(uint16_t offset) const;
    void put16(uint16_t offset, uint16_t value);
    void put_token(uint16_t offset, uint16_t token);

    machine::Machine& m_machine;
    uint8_t* m_stack;
    int m_top = 0;

    WalkTables m_tables;
    FarPtr m_data_tail;
    // Per scalar kind: frame offsets by variable number, then the DEFFN save area.
    std::array<std::vector<int16_t>, kScalarKinds> m_local_map;

    uint16_t m_segment = 0;
    uint8_t* m_code = nullptr;
    uint16_t m_first = 0;
    uint16_t m_end = 0;
    uint16_t m_error_offset = 0;
    uint16_t m_previous_token_at = 0;  // DEFFN checks that its skip jump precedes it
    int16_t m_frame_size = 0;
    int16_t m_for_depth = 0;
    int16_t m_saved_frame_size = 0;
    int16_t m_saved_for_depth = 0;
    bool m_deffn_open = false;
};

}  // namespace lyn::translator
