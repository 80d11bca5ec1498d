// The program store: locate, store, insert and delete lines; split and join
// blocks at procedure heads; variable storage.
#include "program/program_store.h"

#include <algorithm>

#include "machine/machine.h"
#include "errors/run_error.h"
#include "machine/dos_blocks.h"
#include "program/primitive_table.h"

namespace lyn::program {

namespace {
// Keeps the program's lines in DOS memory blocks and edits them in place. An operation that adds
// bytes first has locate turn a line number into a block and an index, then calls reserve_room,
// which may move the block, and then the shift primitives. These open or close gaps at that
// position and keep the line index, area sizes and line counts in step; the new bytes are written
// last. Splitting and joining blocks go through copy_lines_into_current, which uses the same
// steps. The shifts act on m_current_block and m_index, so both must be set beforehand.
constexpr uint16_t kEmptyBlockBytes = 32;
constexpr uint16_t kProcFuncTooBig = 122;
// Block sizes are multiples of 32, which leaves the low four bits of the capacity word free for
// flags.
constexpr uint32_t round32(uint32_t n) { return (n + 31) & ~uint32_t{31}; }
// Four bytes of area sizes come first, then six bytes per entry. An empty block has two entries,
// so its areas start at entry_at(2) = 16.
constexpr uint32_t entry_at(uint16_t index) { return 4u + 6u * index; }
}  // namespace

// A zeroed table is a table of null pointers: no block exists until reserve_room makes the first
// one.
ProgramStore::ProgramStore(machine::Machine& m) : m_machine(m) {
    m_table = m.data().reserve(kBlockTableSize * 8);
    m.memory().fill(m_table.linear(), 0, kBlockTableSize * 8);
}

// ---- raw access ----

uint16_t ProgramStore::read16(uint32_t linear) const { return m_machine.memory().read16(linear); }
void ProgramStore::write16(uint32_t linear, uint16_t value) { m_machine.memory().write16(linear, value); }

FarPtr ProgramStore::descriptor_address(int block) const { return m_table + static_cast<uint16_t>(block * 8); }
FarPtr ProgramStore::block_pointer(int block) const {
    uint32_t d = descriptor_address(block).linear();
    return {read16(d), read16(d + 2)};
}
// Capacity and flags share one word: 0x0041 is a capacity of 64 bytes with bit 0, the fold flag,
// set.
uint16_t ProgramStore::block_capacity(int block) const {
    return read16(descriptor_address(block).linear() + 4) & 0xFFF0;
}
uint16_t ProgramStore::block_flags(int block) const { return read16(descriptor_address(block).linear() + 4) & 0x000F; }
uint16_t ProgramStore::block_line_count(int block) const { return read16(descriptor_address(block).linear() + 6); }
uint32_t ProgramStore::base(int block) const { return block_pointer(block).linear(); }

void ProgramStore::set_descriptor(int block, FarPtr p, uint16_t capacity_flags, uint16_t count) {
    uint32_t d = descriptor_address(block).linear();
    write16(d, p.offset);
    write16(d + 2, p.segment);
    write16(d + 4, capacity_flags);
    write16(d + 6, count);
}
void ProgramStore::set_line_count(int block, uint16_t count) { write16(descriptor_address(block).linear() + 6, count); }
void ProgramStore::set_capacity_keep_flags(int block, uint16_t capacity) {
    write16(descriptor_address(block).linear() + 4, static_cast<uint16_t>(capacity | block_flags(block)));
}
void ProgramStore::set_folded(int block, bool on) {
    uint32_t d = descriptor_address(block).linear() + 4;
    write16(d, static_cast<uint16_t>(on ? read16(d) | 1 : read16(d) & ~1u));
}

uint16_t ProgramStore::token_offset(int block, uint16_t index) const { return read16(base(block) + entry_at(index)); }
uint16_t ProgramStore::text_offset(int block, uint16_t index) const {
    return read16(base(block) + entry_at(index) + 2);
}
uint8_t ProgramStore::line_class(int block, uint16_t index) const {
    return static_cast<uint8_t>(read16(base(block) + entry_at(index) + 4));
}
// A null block has no header to read, so its areas count as empty. reserve_room relies on the same
// answer for text and tokens.
uint16_t ProgramStore::token_area_size(int block) const {
    return block_pointer(block).is_null() ? 0 : read16(base(block));
}
uint16_t ProgramStore::text_area_size(int block) const {
    return block_pointer(block).is_null() ? 0 : read16(base(block) + 2);
}

uint16_t ProgramStore::first_line_of_block(int block) const {
    uint32_t line = 0;
    for (int b = 0; b < block; ++b) line += block_line_count(b);
    return static_cast<uint16_t>(line);
}

// ---- position ----

void ProgramStore::locate(uint16_t line) {
    m_current_line = line;
    if (line < m_total_lines) {
        uint16_t n = line;
        int b = 0;
        while (b < m_last_block && n >= block_line_count(b)) n = static_cast<uint16_t>(n - block_line_count(b)), ++b;
        m_current_block = b;
        m_index = n;
        FarPtr p = block_pointer(b);
        m_token_ptr = {token_offset(b, n), p.segment};
        m_text_ptr = {text_offset(b, n), p.segment};
        // Depth counts only the lines before this one in its block: class 2 opens a level, class 3
        // closes one. For classes 1, 2, 1, 3 the last two lines both have depth 1.
        int depth = 0;
        for (uint16_t k = 0; k < n; ++k) {
            uint8_t c = line_class(b, k);
            if (c == 2)
                ++depth;
            else if (c == 3)
                --depth;
        }
        m_depth = depth;
        return;
    }
    // Any line past the end becomes the append position, one after the last line of the last
    // block. The pointers get offset 0 because there is no line to point at.
    m_current_line = m_total_lines;
    m_current_block = m_last_block;
    m_index = block_line_count(m_last_block);
    m_token_ptr.offset = 0;
    m_text_ptr.offset = 0;
    m_depth = 0;
}

// ---- room ----

void ProgramStore::reserve_room(uint32_t bytes) {
    int b = m_current_block;
    if (block_pointer(b).is_null()) {
        FarPtr p = new_empty_block(kEmptyBlockBytes);
        set_descriptor(b, p, static_cast<uint16_t>(kEmptyBlockBytes | block_flags(b)), 0);
    }
    // A request for 0 bytes only creates a missing block.
    if (bytes == 0) return;
    // The 16 covers the two area sizes and the two extra index entries (4 + 12), the final 2 the
    // end-of-block token. An empty block asked for 10 bytes needs 28, rounded up to 32, so it
    // stays as it is.
    uint32_t needed =
        round32(uint32_t{token_area_size(b)} + text_area_size(b) + 6u * block_line_count(b) + 16 + bytes + 2);
    if (block_capacity(b) >= needed) return;
    if (needed > kMaxBlockBytes) runtime::raise_error(kProcFuncTooBig);
    // Resize without ever losing the block: in place, else copy, and the old block stays on failure.
    FarPtr old = block_pointer(b);
    FarPtr now = old;
    if (!m_machine.dos().resize(old.segment, machine::paragraphs_for(needed)).ok()) {
        FarPtr fresh = machine::allocate_block(m_machine, static_cast<uint16_t>(needed));
        if (fresh.is_null()) runtime::raise_error(err::out_of_memory);
        m_machine.memory().move(fresh.linear(), old.linear(), block_capacity(b));
        machine::release_block(m_machine, old);
        now = fresh;
    }
    uint32_t d = descriptor_address(b).linear();
    write16(d, now.offset);
    write16(d + 2, now.segment);
    set_capacity_keep_flags(b, static_cast<uint16_t>(needed));
    // Offsets are relative to the block, so a move changes only the segment of the current
    // pointers.
    m_token_ptr.segment = now.segment;
    m_text_ptr.segment = now.segment;
}

void ProgramStore::shrink_to_fit() {
    int b = m_current_block;
    if (block_pointer(b).is_null()) return;
    // 18 is the 16 bytes of fixed index parts plus 2 for the end token, matching reserve_room; a
    // smaller figure would give away the room for that token.
    uint32_t fitting = round32(uint32_t{token_area_size(b)} + text_area_size(b) + 6u * block_line_count(b) + 18);
    if (block_capacity(b) <= fitting) return;
    // A refused resize does no harm: the block keeps its recorded capacity.
    if (m_machine.dos().resize(block_pointer(b).segment, machine::paragraphs_for(fitting)).ok())
        set_capacity_keep_flags(b, static_cast<uint16_t>(fitting));
}

// ---- the three shift primitives ----

void ProgramStore::shift_entries(int count) {
    int b = m_current_block;
    uint32_t at = base(b);
    uint16_t lines = block_line_count(b);
    // The end is computed from the old line count, before the count and the index change.
    uint32_t used_end = entry_at(static_cast<uint16_t>(lines + 2)) + text_area_size(b) + token_area_size(b);
    uint32_t from = entry_at(m_index);
    auto& mem = m_machine.memory();
    uint16_t tok = token_offset(b, m_index), txt = text_offset(b, m_index);
    if (count > 0) {
        uint32_t bytes = 6u * static_cast<uint32_t>(count);
        mem.move(at + from + bytes, at + from, used_end - from);
        for (int i = 0; i < count; ++i) {
            uint32_t e = at + from + 6u * static_cast<uint32_t>(i);
            write16(e, tok);
            write16(e + 2, txt);
            write16(e + 4, 1);
        }
    } else {
        uint32_t bytes = 6u * static_cast<uint32_t>(-count);
        mem.move(at + from, at + from + bytes, used_end - from - bytes);
    }
    lines = static_cast<uint16_t>(lines + count);
    set_line_count(b, lines);
    m_total_lines = static_cast<uint16_t>(m_total_lines + count);
    // Both areas lie behind the index, so every offset moves with its size. Adding one line to an
    // empty block turns 16 into 22, which is entry_at(3).
    int16_t delta = static_cast<int16_t>(6 * count);
    for (uint16_t k = 0; k <= lines + 1; ++k) {
        uint32_t e = at + entry_at(k);
        write16(e, static_cast<uint16_t>(read16(e) + delta));
        write16(e + 2, static_cast<uint16_t>(read16(e + 2) + delta));
    }
}

// Opens or closes a gap at the start of the current line's text. Its own text offset stays, while
// later lines' text offsets move.
void ProgramStore::shift_text(int delta) {
    if (delta == 0) return;
    int b = m_current_block;
    uint32_t at = base(b);
    uint16_t lines = block_line_count(b);
    uint32_t used_end = entry_at(static_cast<uint16_t>(lines + 2)) + text_area_size(b) + token_area_size(b);
    uint32_t t = text_offset(b, m_index);
    auto& mem = m_machine.memory();
    if (delta > 0)
        mem.move(at + t + static_cast<uint32_t>(delta), at + t, used_end - t);
    else
        mem.move(at + t, at + t + static_cast<uint32_t>(-delta), used_end - t - static_cast<uint32_t>(-delta));
    write16(at + 2, static_cast<uint16_t>(text_area_size(b) + delta));
    // The token area follows the text area, so all token offsets move, those of earlier lines too.
    // The loop runs to lines + 1 to include the two entries behind the last line, which mark where
    // the areas end.
    for (uint16_t k = 0; k <= lines + 1; ++k) {
        uint32_t e = at + entry_at(k);
        write16(e, static_cast<uint16_t>(read16(e) + delta));
        if (k > m_index) write16(e + 2, static_cast<uint16_t>(read16(e + 2) + delta));
    }
}

// Works like shift_text, but nothing that has an offset lies behind the token area, so only the
// token offsets of later lines change.
void ProgramStore::shift_tokens(int delta) {
    if (delta == 0) return;
    int b = m_current_block;
    uint32_t at = base(b);
    uint16_t lines = block_line_count(b);
    uint32_t used_end = entry_at(static_cast<uint16_t>(lines + 2)) + text_area_size(b) + token_area_size(b);
    uint32_t t = token_offset(b, m_index);
    auto& mem = m_machine.memory();
    if (delta > 0)
        mem.move(at + t + static_cast<uint32_t>(delta), at + t, used_end - t);
    else
        mem.move(at + t, at + t + static_cast<uint32_t>(-delta), used_end - t - static_cast<uint32_t>(-delta));
    write16(at, static_cast<uint16_t>(token_area_size(b) + delta));
    for (uint16_t k = static_cast<uint16_t>(m_index + 1); k <= lines + 1; ++k) {
        uint32_t e = at + entry_at(k);
        write16(e, static_cast<uint16_t>(read16(e) + delta));
    }
}

// ---- descriptors ----

FarPtr ProgramStore::new_empty_block(uint32_t capacity) {
    FarPtr p = machine::allocate_block(m_machine, static_cast<uint16_t>(capacity));
    if (p.is_null()) runtime::raise_error(err::out_of_memory);
    uint32_t at = p.linear();
    write16(at, 0);
    write16(at + 2, 0);
    // Both entries point at 16, just behind the index, so the length of a line inserted later can
    // be found by subtracting neighbouring offsets.
    for (uint16_t k = 0; k < 2; ++k) {
        write16(at + entry_at(k), 16);
        write16(at + entry_at(k) + 2, 16);
        write16(at + entry_at(k) + 4, 1);
    }
    return p;
}

// The table's last descriptor falls off in this move. Callers first check that slot kMaxBlocks - 1
// is empty, so the dropped one is always null. The new block becomes current at index 0, ready for
// the shifts.
void ProgramStore::insert_descriptor_after_current(FarPtr block, uint16_t capacity) {
    int at = m_current_block + 1;
    auto& mem = m_machine.memory();
    uint32_t from = descriptor_address(at).linear();
    mem.move(from + 8, from, static_cast<uint32_t>((kBlockTableSize - 1 - at) * 8));
    set_descriptor(at, block, capacity, 0);
    ++m_last_block;
    m_current_block = at;
    m_index = 0;
}

void ProgramStore::remove_descriptor(int block) {
    auto& mem = m_machine.memory();
    uint32_t from = descriptor_address(block).linear();
    mem.move(from, from + 8, static_cast<uint32_t>((kBlockTableSize - 1 - block) * 8));
    // The move leaves the last slot doubled, so it is cleared.
    set_descriptor(kBlockTableSize - 1, {}, 0, 0);
    --m_last_block;
}

// Appends lines [first, first + count) of another block at the current position (the end of the current block).
void ProgramStore::copy_lines_into_current(int source, uint16_t first, uint16_t count) {
    if (count == 0) return;
    // The entry behind the last line holds the end offset, so this difference also works when the
    // range reaches the end of the block.
    uint16_t text_bytes =
        static_cast<uint16_t>(text_offset(source, static_cast<uint16_t>(first + count)) - text_offset(source, first));
    uint16_t token_bytes =
        static_cast<uint16_t>(token_offset(source, static_cast<uint16_t>(first + count)) - token_offset(source, first));
    reserve_room(uint32_t{text_bytes} + token_bytes + 6u * count);
    shift_entries(count);
    shift_text(text_bytes);
    shift_tokens(token_bytes);
    int b = m_current_block;
    // Bases and offsets are read only now, after reserve_room and the shifts have settled them.
    uint32_t dst = base(b), src = base(source);
    auto& mem = m_machine.memory();
    uint16_t dst_text = text_offset(b, m_index), dst_tok = token_offset(b, m_index);
    uint16_t src_text = text_offset(source, first), src_tok = token_offset(source, first);
    mem.move(dst + dst_text, src + src_text, text_bytes);
    mem.move(dst + dst_tok, src + src_tok, token_bytes);
    for (uint16_t i = 0; i < count; ++i) {
        uint32_t e = dst + entry_at(static_cast<uint16_t>(m_index + i));
        // Offsets are rebased from the source range to its new start: a source line at 60 in a
        // range starting at 50 lands at 110 when the copy starts at 100.
        write16(e, static_cast<uint16_t>(dst_tok + token_offset(source, static_cast<uint16_t>(first + i)) - src_tok));
        write16(e + 2,
                static_cast<uint16_t>(dst_text + text_offset(source, static_cast<uint16_t>(first + i)) - src_text));
        write16(e + 4, line_class(source, static_cast<uint16_t>(first + i)));
    }
}

// Moves the current line and all after it into a new block behind this one. The total stays right
// because the copy adds the moved lines and the later shift_entries takes them off again.
void ProgramStore::split_block_here() {
    int old_block = m_current_block;
    uint16_t s = m_index;
    uint16_t lines = block_line_count(old_block);
    uint16_t moved = static_cast<uint16_t>(lines - s);
    uint16_t text_bytes = static_cast<uint16_t>(text_offset(old_block, lines) - text_offset(old_block, s));
    uint16_t token_bytes = static_cast<uint16_t>(token_offset(old_block, lines) - token_offset(old_block, s));
    uint16_t saved_line = m_current_line;
    if (!block_pointer(kMaxBlocks - 1).is_null()) runtime::raise_error(kProcFuncTooBig);
    // The new block gets its full size first, so a refusal changes nothing.
    uint32_t capacity = round32(uint32_t{text_bytes} + token_bytes + 6u * moved + 16 + 2);
    FarPtr fresh = new_empty_block(capacity);
    insert_descriptor_after_current(fresh, static_cast<uint16_t>(capacity));
    copy_lines_into_current(old_block, s, moved);
    int new_block = m_current_block;
    m_current_block = old_block;
    m_index = s;
    // Closing the whole range at once leaves meaningless offsets in the entries of the moved
    // lines, but the two end entries come out right, and shift_entries then removes the others.
    // Hence the entries go last.
    shift_text(-text_bytes);
    shift_tokens(-token_bytes);
    shift_entries(-moved);
    shrink_to_fit();
    m_current_block = new_block;
    m_index = 0;
    m_current_line = saved_line;
    locate(saved_line);
}

// Appends the current block to the one before it and drops it. A block without lines copies
// nothing and is just released.
void ProgramStore::join_to_previous() {
    int block = m_current_block;
    uint16_t count = block_line_count(block);
    uint16_t saved_line = m_current_line;
    m_current_block = block - 1;
    m_index = block_line_count(block - 1);
    copy_lines_into_current(block, 0, count);
    // The copy counted these lines a second time, and the old block disappears without passing
    // through shift_entries.
    m_total_lines = static_cast<uint16_t>(m_total_lines - count);
    if (!block_pointer(block).is_null()) machine::release_block(m_machine, block_pointer(block));
    remove_descriptor(block);
    shrink_to_fit();
    locate(saved_line);
}

// ---- line operations ----

void ProgramStore::store_line(const StoredLine& line) {
    // Packed text takes an even number of bytes: 7 become 8, with a zero as filler. A line without
    // tokens takes no token bytes at all, not even the line-start word.
    uint16_t packed_len = static_cast<uint16_t>(line.packed_bytes + (line.packed_bytes & 1));
    uint16_t token_len = line.token_bytes ? static_cast<uint16_t>(line.token_bytes + 2) : 0;
    locate(m_current_line);
    bool append = m_current_line >= m_total_lines;
    if (append) {
        if (line.procedure_head) {
            if (!block_pointer(kMaxBlocks - 1).is_null()) runtime::raise_error(kProcFuncTooBig);
            // The table ends at the first descriptor without memory: block 0 gets its
            // (empty) block before a procedure follows it.
            reserve_room(0);
            insert_descriptor_after_current(new_empty_block(kEmptyBlockBytes), kEmptyBlockBytes);
        }
        reserve_room(uint32_t{packed_len} + token_len + 6);
        shift_entries(1);
        shift_text(packed_len);
        shift_tokens(token_len);
    } else {
        int b = m_current_block;
        uint16_t old_text =
            static_cast<uint16_t>(text_offset(b, static_cast<uint16_t>(m_index + 1)) - text_offset(b, m_index));
        uint16_t old_tok =
            static_cast<uint16_t>(token_offset(b, static_cast<uint16_t>(m_index + 1)) - token_offset(b, m_index));
        // Asks for the full new size although the old bytes are about to be freed. A refusal
        // therefore comes before the line is touched, and shrink_to_fit returns the excess.
        reserve_room(uint32_t{packed_len} + token_len);
        shift_text(packed_len - old_text);
        shift_tokens(token_len - old_tok);
        shrink_to_fit();
    }
    int b = m_current_block;
    uint32_t at = base(b);
    auto& mem = m_machine.memory();
    uint16_t txt = text_offset(b, m_index), tok = token_offset(b, m_index);
    if (line.packed_bytes) mem.write_block(at + txt, line.packed, line.packed_bytes);
    if (packed_len != line.packed_bytes) mem.write8(at + txt + line.packed_bytes, 0);
    if (token_len) {
        write16(at + tok, lyn::program::primitive_address(tokens::tok::line_start));
        mem.write_block(at + tok + 2, line.tokens, line.token_bytes);
    }
    write16(at + entry_at(m_index) + 4, line.line_class);
    if (!append) {
        // A head stored in mid-block starts a block of its own; an ordinary line stored over a
        // head gives its block back to the previous one. An appended head already got its block
        // above.
        if (line.procedure_head && m_index != 0)
            split_block_here();
        else if (!line.procedure_head && m_index == 0 && m_current_block != 0)
            join_to_previous();
    }
    changed = true;
    translated = false;
    // The position is refreshed before the callback, so a listener sees the finished state.
    locate(m_current_line);
    if (on_line_change) on_line_change(LineChange::stored, m_current_line);
}

void ProgramStore::insert_empty_line() {
    locate(m_current_line);
    // A line inserted before a procedure head goes to the end of the previous block, keeping the
    // head first in its own. It still takes the current line number, and the head moves down by
    // one.
    if (m_index == 0 && m_current_block != 0) {
        m_current_block -= 1;
        m_index = block_line_count(m_current_block);
    }
    reserve_room(6);
    shift_entries(1);
    write16(base(m_current_block) + entry_at(m_index) + 4, 1);
    changed = true;
    translated = false;
    locate(m_current_line);
    if (on_line_change) on_line_change(LineChange::inserted, m_current_line);
}

void ProgramStore::delete_line() {
    locate(m_current_line);
    // At the end position nothing is deleted, marked as changed or reported.
    if (m_current_line >= m_total_lines) return;
    int b = m_current_block;
    uint16_t text_bytes =
        static_cast<uint16_t>(text_offset(b, static_cast<uint16_t>(m_index + 1)) - text_offset(b, m_index));
    uint16_t token_bytes =
        static_cast<uint16_t>(token_offset(b, static_cast<uint16_t>(m_index + 1)) - token_offset(b, m_index));
    shift_text(-text_bytes);
    shift_tokens(-token_bytes);
    shift_entries(-1);
    shrink_to_fit();
    // With its head gone, the rest of the block belongs to the previous one; this also removes a
    // block whose only line was deleted.
    if (m_index == 0 && b != 0) join_to_previous();
    changed = true;
    translated = false;
    locate(m_current_line);
    if (on_line_change) on_line_change(LineChange::deleted, m_current_line);
}

void ProgramStore::clear_program() {
    for (int b = 0; b <= m_last_block; ++b)
        if (!block_pointer(b).is_null()) machine::release_block(m_machine, block_pointer(b));
    m_machine.memory().fill(m_table.linear(), 0, kBlockTableSize * 8);
    m_last_block = 0;
    m_total_lines = 0;
    m_current_line = 0;
    m_current_block = 0;
    m_index = 0;
    m_token_ptr = {};
    m_text_ptr = {};
    m_depth = 0;
    // Name counts of zero release every variable area and allocate none.
    rebuild_variable_storage({}, {});
}

// Overwrites the slot without releasing a block it held, so it expects an empty one. The line
// total is not updated; recount_lines does that once the blocks are in.
void ProgramStore::adopt_block(int block, FarPtr memory, uint16_t capacity_and_flags, uint16_t line_count) {
    set_descriptor(block, memory, capacity_and_flags, line_count);
    m_last_block = std::max(m_last_block, block);
}

void ProgramStore::recount_lines() {
    uint32_t total = 0;
    for (int b = 0; b <= m_last_block; ++b) total += block_line_count(b);
    m_total_lines = static_cast<uint16_t>(total);
    locate(std::min<uint16_t>(m_current_line, m_total_lines));
}

// The shifts move only the used bytes, not this word, so it has to be written again after edits.
// Its two bytes were set aside by reserve_room.
void ProgramStore::write_end_tokens(uint16_t end_token_word) {
    for (int b = 0; b <= m_last_block; ++b) {
        if (block_pointer(b).is_null()) continue;
        uint16_t lines = block_line_count(b);
        uint32_t end = entry_at(static_cast<uint16_t>(lines + 2)) + text_area_size(b) + token_area_size(b);
        write16(base(b) + end, end_token_word);
    }
}

// ---- walking ----

uint16_t ProgramStore::walk(uint16_t from_line, int rows) const {
    uint32_t line = from_line;
    for (int r = 0; r < rows && line < m_total_lines; ++r) {
        // Is this the first line of a folded block?
        uint32_t first = 0;
        uint32_t step = 1;
        for (int b = 0; b <= m_last_block; ++b) {
            uint16_t count = block_line_count(b);
            if (first == line && count > 0 && folded(b)) {
                step = count;
                break;
            }
            if (first > line) break;
            first += count;
        }
        line += step;
    }
    return static_cast<uint16_t>(std::min<uint32_t>(line, m_total_lines));
}

int ProgramStore::rows_between(uint16_t top_line, uint16_t line) const {
    if (line < top_line) return -1;
    int rows = 0;
    uint16_t at = top_line;
    while (at < line && at < m_total_lines) {
        uint16_t next = walk(at, 1);
        if (next > line) break;
        at = next;
        ++rows;
    }
    return rows;
}

int ProgramStore::line_of_position(FarPtr address) const {
    uint32_t first = 0;
    for (int b = 0; b <= m_last_block; ++b) {
        FarPtr p = block_pointer(b);
        uint16_t count = block_line_count(b);
        if (!p.is_null() && p.segment == address.segment) {
            // Takes the line before the first offset at or above the address. With lines at 40 and
            // 46, address 44 gives the first line, and so does 46: a boundary belongs to the line
            // that ends there. k runs up to count so the last line has an end to compare with.
            for (uint16_t k = 0; k <= count; ++k)
                if (token_offset(b, k) >= address.offset) return static_cast<int>(first + k) - 1;
            return -1;
        }
        first += count;
    }
    return -1;
}

// ---- variable storage ----

void ProgramStore::rebuild_variable_storage(const std::array<uint16_t, kNameKinds>& name_counts, FarPtr empty_string) {
    auto& mem = m_machine.memory();
    for (size_t kind = 0; kind < kNameKinds; ++kind) {
        uint32_t size = uint32_t{name_counts[kind]} * tokens::name_kind_bytes[kind];
        uint32_t old_size = uint32_t{m_storage_count[kind]} * tokens::name_kind_bytes[kind];
        FarPtr area{};
        if (size != 0) {
            // Sizes are passed on as 16 bits, so a larger area is refused, not cut short. At 4
            // bytes a name, 16,380 names just fit.
            if (size > 0xFFF0) runtime::raise_error(err::out_of_memory);
            area = machine::allocate_block(m_machine, static_cast<uint16_t>(size));
            if (area.is_null()) runtime::raise_error(err::out_of_memory);
            mem.fill(area.linear(), 0, size);
            // Copies the shorter of the two sizes: growth leaves zeros behind the old values,
            // shrinking drops the last ones.
            if (!m_storage[kind].is_null()) mem.move(area.linear(), m_storage[kind].linear(), std::min(size, old_size));
        }
        if (!m_storage[kind].is_null()) machine::release_block(m_machine, m_storage[kind]);
        m_storage[kind] = area;
        m_storage_count[kind] = name_counts[kind];
    }
    FarPtr strings = m_storage[5];
    if (!strings.is_null() && !empty_string.is_null()) {
        for (uint32_t i = 0; i < m_storage_count[5]; ++i) {
            uint32_t d = strings.linear() + 4 * i;
            // Only null far pointers, those of new variables, are set to the empty string; strings
            // already assigned keep their pointers.
            if (mem.read32(d) == 0) {
                mem.write16(d, empty_string.offset);
                mem.write16(d + 2, empty_string.segment);
            }
        }
    }
}

}  // namespace lyn::program
