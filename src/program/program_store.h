// The program store: every line as a token line and as a packed text, grouped
// in code blocks (the main program, then one block per procedure or function).
//
// Block layout (one DOS block, at most 65,055 bytes):
//
//   +0  token-area size      +2  text-area size
//   +4  line index: (lines + 2) entries of { token offset, text offset, class word }
//   ..  text area: packed line texts in line order
//   ..  token area: token lines in line order (each non-empty one led by the line-start token)
//   ..  free space, always at least 2 bytes for the end-of-block token
//
// Descriptors { far pointer, capacity|flags, line count } live in the data
// segment, 320 of them, a null pointer ending the table.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "machine/far_ptr.h"
#include "tokenizer/token_catalogue.h"

namespace lyn::machine {
class Machine;
}

namespace lyn::program {

using machine::FarPtr;

inline constexpr uint16_t kMaxBlockBytes = 65055;
inline constexpr int kBlockTableSize = 320;
inline constexpr int kMaxBlocks = 317;
inline constexpr uint16_t kUnsetLine = 0xFFFF;
inline constexpr int kNameKinds = tokens::name_kind_count;

// One line handed to the store: token words (already in stored form) and the packed text.
// What a line operation did, for the one who keeps a record of them (the edit journal).
enum class LineChange : uint8_t { stored, inserted, deleted };

struct StoredLine {
    const uint16_t* tokens = nullptr;  // without the line-start token
    uint16_t token_bytes = 0;          // 0 for a line with no tokens
    const uint8_t* packed = nullptr;
    uint16_t packed_bytes = 0;  // without NUL
    uint8_t line_class = 1;
    bool procedure_head = false;
};

class ProgramStore {
public:
    explicit ProgramStore(machine::Machine& m);

    // ---- current position ----
    uint16_t current_line() const { return m_current_line; }
    uint16_t total_lines() const { return m_total_lines; }
    int current_block() const { return m_current_block; }
    uint16_t index_in_block() const { return m_index; }
    FarPtr token_pointer() const { return m_token_ptr; }
    FarPtr text_pointer() const { return m_text_ptr; }
    int depth() const { return m_depth; }
    void locate(uint16_t line);

    // ---- line operations (run-time errors 122 and -8 raised as RunError) ----
    // Replaces the current line, or appends at the end position.
    void store_line(const StoredLine& line);
    void insert_empty_line();
    void delete_line();
    void clear_program();

    // ---- blocks ----
    int last_block() const { return m_last_block; }
    FarPtr block_pointer(int block) const;
    uint16_t block_capacity(int block) const;
    uint16_t block_flags(int block) const;
    uint16_t block_line_count(int block) const;
    bool folded(int block) const { return block_flags(block) & 1; }
    void set_folded(int block, bool on);
    // Line number of the first line of a block.
    uint16_t first_line_of_block(int block) const;
    FarPtr descriptor_address(int block) const;

    // ---- reading lines of a block ----
    uint16_t token_offset(int block, uint16_t index) const;
    uint16_t text_offset(int block, uint16_t index) const;
    uint8_t line_class(int block, uint16_t index) const;
    uint16_t token_area_size(int block) const;
    uint16_t text_area_size(int block) const;

    // ---- walking by screen rows (folded blocks count as one row) ----
    uint16_t walk(uint16_t from_line, int rows) const;
    int rows_between(uint16_t top_line, uint16_t line) const;
    // The line whose token line holds this address, or -1.
    int line_of_position(FarPtr address) const;

    // ---- variable storage ----
    // Resizes every kind's area to its name count; new variables are zero, old keep their values.
    void rebuild_variable_storage(const std::array<uint16_t, kNameKinds>& name_counts, FarPtr empty_string);
    FarPtr storage_area(int kind) const { return m_storage[static_cast<size_t>(kind)]; }
    uint16_t storage_count(int kind) const { return m_storage_count[static_cast<size_t>(kind)]; }

    // ---- flags, bounds and marks ----
    bool changed = false;
    bool translated = false;
    bool runtime_reset_done = false;
    uint16_t block_start = kUnsetLine;
    uint16_t block_end = kUnsetLine;
    std::array<uint16_t, 10> marks{kUnsetLine, kUnsetLine, kUnsetLine, kUnsetLine, kUnsetLine,
                                   kUnsetLine, kUnsetLine, kUnsetLine, kUnsetLine, kUnsetLine};

    // Writes the end-of-block token after every block's token area (before a run or after a load).
    void write_end_tokens(uint16_t end_token_word);
    // Installs an already built block (file loading); the caller gives its segment and sizes.
    void adopt_block(int block, FarPtr memory, uint16_t capacity_and_flags, uint16_t line_count);
    void recount_lines();

    // Told after every store, insert and delete of a line, with the line's number.
    std::function<void(LineChange, uint16_t)> on_line_change;

private:
    uint32_t base(int block) const;
    uint16_t read16(uint32_t linear) const;
    void write16(uint32_t linear, uint16_t value);
    void set_descriptor(int block, FarPtr p, uint16_t capacity_flags, uint16_t count);
    void set_line_count(int block, uint16_t count);
    void set_capacity_keep_flags(int block, uint16_t capacity);

    void reserve_room(uint32_t bytes);
    void shrink_to_fit();
    void shift_entries(int count);
    void shift_text(int delta);
    void shift_tokens(int delta);
    // A block with an empty line index, or a raised -8; nothing else changes.
    FarPtr new_empty_block(uint32_t capacity);
    void insert_descriptor_after_current(FarPtr block, uint16_t capacity);
    void remove_descriptor(int block);
    void split_block_here();
    void join_to_previous();
    void copy_lines_into_current(int source_block, uint16_t first, uint16_t count);

    machine::Machine& m_machine;
    FarPtr m_table;  // descriptors in the data segment
    uint16_t m_current_line = 0;
    uint16_t m_total_lines = 0;
    int m_current_block = 0;
    uint16_t m_index = 0;
    FarPtr m_token_ptr;
    FarPtr m_text_ptr;
    int m_depth = 0;
    int m_last_block = 0;
    std::array<FarPtr, kNameKinds> m_storage{};
    std::array<uint16_t, kNameKinds> m_storage_count{};
};

}  // namespace lyn::program
