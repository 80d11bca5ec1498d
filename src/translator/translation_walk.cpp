// The translation walk over one code block: the rule table, the structure rules and the bindings.
#include "translator/translation_walk.h"

#include <cstring>

#include "machine/machine.h"
#include "tokenizer/token_catalogue.h"
#include "program/primitive_table.h"
#include "translator/structure_errors.h"

namespace lyn::translator {

using program::is_primitive_address;
using program::primitive_address;
using program::token_of_primitive;

namespace tokens = lyn::tokens;
namespace err = structure_error;

namespace {

// ==== What the walk does with each token (token_facts.def) ====

using Rule = tokens::WalkRule;

constexpr Rule rule_of(int32_t t) {
    return t >= 0 && t < tokens::token_count ? tokens::walk_rule(static_cast<uint16_t>(t)) : Rule::skip;
}
constexpr bool is_for_token(int32_t t) { return rule_of(t) == Rule::for_head; }

// Which operand word of a single-variable token holds the variable reference
// (the frame offset goes into the word after it).
constexpr int variable_word(uint16_t global) {
    const int ops = tokens::operand_size(global);
    const int kind = tokens::access_kind(global) - 1;
    if (rule_of(global) == Rule::for_head || rule_of(global) == Rule::next) return 0;
    if (kind == 0 && ops == 6) return 4;
    if (kind == 1 && ops == 4) return 2;
    if (kind >= 2 && kind <= 4 && ops == 3) return 1;
    return 0;
}

// Checks at compile time what bind relies on when it writes without a bounds test: the twins refer
// to each other and have equally many operand words, so swapping the token never changes the
// block's layout. Access 1 to 6 means one variable and needs two words at variable_word; 65 to 70
// means two variables of one kind and needs four words.
constexpr bool variant_tokens_fit() {
    for (uint16_t t = 0; t < tokens::token_count; ++t) {
        if (tokens::variant_entry(t) <= 0) continue;
        const uint16_t twin = tokens::variant_twin(t);
        const int access = tokens::access_kind(t);
        const int ops = tokens::operand_size(t);
        if (tokens::variant_entry(twin) != -static_cast<int>(t) || tokens::operand_size(twin) != ops) return false;
        if (access >= 1 && access <= 6) {
            if (variable_word(t) + 2 > ops) return false;
        } else if (access >= 65 && access <= 70) {
            if (ops < 4) return false;
        } else {
            return false;
        }
    }
    return true;
}
static_assert(variant_tokens_fit(), "every global/local pair addresses its variables inside its operands");

// A structure type left open or closed out of turn, as an error code.
constexpr int mismatch_code(int32_t type) {
    switch (type) {
        case 228:
        case 229: return err::while_wend;
        case 233: return err::until_repeat;
        case 234: return err::repeat_until;
        case 235: return err::if_endif;
        case 236:
        case 238: return err::endif_if;
        case 572:
        case 573: return err::procedure_return;
        case 904:
        case 907:
        case 911: return err::endselect;
        case 914:
        case 915:
        case 962: return err::function_endfunc;
        case 1045: return err::try_catch;
        default: break;
    }
    if (is_for_token(type)) return err::next_for_open;
    if (rule_of(type) == Rule::next) return err::for_next;
    return err::some_error;
}

constexpr bool is_branch_or_case(int32_t type) {
    switch (type) {
        case 235:
        case 236:
        case 237:
        case 461:
        case 910:
        case 911:
        case 904:
        case 907: return true;
        default: return false;
    }
}

// Bytes are combined one at a time, low byte first, so neither the host's byte order nor an odd
// address matters.
inline uint16_t load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void store16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

// The structure stack lies in the machine's memory, and m_stack keeps a raw pointer to it for
// later walks.
TranslationWalk::TranslationWalk(machine::Machine& m, FarPtr stack_area)
    : m_machine(m), m_stack(m.memory().raw(stack_area)) {}

// Call once before the blocks of a program are walked. walk does not reset the DATA tail, so the
// DATA chain runs on from block to block. Each local map gets two entries per variable: the lower
// half is in use, the upper half holds the saved copy while a DEFFN is open.
void TranslationWalk::begin(const WalkTables& tables, FarPtr data_head_cell) {
    m_tables = tables;
    m_data_tail = data_head_cell;
    for (int k = 0; k < kScalarKinds; ++k)
        m_local_map[static_cast<size_t>(k)].assign(size_t{tables.scalar_count[static_cast<size_t>(k)]} * 2, 0);
}

// ==== Code words ====

uint16_t TranslationWalk::get16(uint16_t offset) const { return load16(m_code + offset); }
void TranslationWalk::put16(uint16_t offset, uint16_t value) { store16(m_code + offset, value); }
void TranslationWalk::put_token(uint16_t offset, uint16_t token) { put16(offset, primitive_address(token)); }

// ==== Structure stack ====

uint16_t TranslationWalk::entry_offset(int index) const { return load16(entry(index)); }
int32_t TranslationWalk::entry_type(int index) const {
    const uint8_t* e = entry(index);
    return static_cast<int32_t>(uint32_t{load16(e + 4)} | (uint32_t{load16(e + 6)} << 16));
}

// An entry is 8 bytes: code offset, segment, then the 32-bit type with its low word first.
// entry_type puts the two type words together again.
void TranslationWalk::write_entry(int index, uint16_t offset, int32_t type) {
    uint8_t* e = entry(index);
    store16(e, offset);
    store16(e + 2, m_segment);
    store16(e + 4, static_cast<uint16_t>(type));
    store16(e + 6, static_cast<uint16_t>(static_cast<uint32_t>(type) >> 16));
}

void TranslationWalk::push(uint16_t offset, int32_t type) {
    if (m_top == kStructureStackEntries) fail(err::some_error);  // nested deeper than the stack holds
    write_entry(m_top++, offset, type);
}

// Opens a gap directly above `index` by moving the higher entries up 8 bytes; source and target
// overlap, hence memmove. With index on the top entry nothing moves and this equals push.
void TranslationWalk::insert_above(int index, uint16_t offset, int32_t type) {
    if (m_top == kStructureStackEntries) fail(err::some_error);
    const size_t moved = static_cast<size_t>(m_top - (index + 1));
    std::memmove(entry(index + 2), entry(index + 1), 8 * moved);
    write_entry(index + 1, offset, type);
    ++m_top;
}

// With just the sentinel left there is no open structure to blame, so the expected type picks the
// code. Otherwise the topmost open entry is reported, and the error position moves from the
// current token to that entry's place.
[[noreturn]] void TranslationWalk::mismatch(int32_t expected) {
    if (top() == 0) fail(mismatch_code(expected));
    if (top_offset() != 0) m_error_offset = top_offset();
    fail(mismatch_code(top_type()));
}

// Returns the offset stored with the entry. Expecting 0 asks that nothing is open: the sentinel
// matches and is kept, while a structure left open ends in mismatch.
uint16_t TranslationWalk::pop_expect(int32_t expected) {
    if (top_type() != expected) mismatch(expected);
    const uint16_t offset = top_offset();
    if (top() != 0) pop();  // the sentinel stays
    return offset;
}

void TranslationWalk::patch_exits(uint16_t target) {
    // Works because exit_if places its entries directly above their loop, so at the closing token
    // they are on top, once inner structures are closed.
    while (top_type() == 149 || top_type() == 607) {
        put16(top_offset(), target);
        pop();
    }
}

// ==== The walk ====

int TranslationWalk::walk(uint16_t segment, uint16_t first_token, uint16_t end_offset) {
    m_segment = segment;
    m_code = m_machine.memory().raw(FarPtr{0, segment});
    m_first = first_token;
    m_end = end_offset;
    m_top = 0;
    push(0, 0);
    m_frame_size = m_for_depth = 0;
    m_deffn_open = false;
    for (auto& map : m_local_map) std::fill(map.begin(), map.end(), int16_t{0});
    m_previous_token_at = 0;
    try {
        uint16_t pos = first_token;
        for (;;) {
            const uint16_t word = get16(pos);
            const uint16_t p = static_cast<uint16_t>(pos + 2);
            m_error_offset = p;
            if (!is_primitive_address(word)) fail(err::some_error);
            const uint16_t t = token_of_primitive(word);
            if (t == tokens::tok::end_of_line) {
                pop_expect(0);
                return err::none;
            }
            // The operand words, kept inside the block's token area.
            uint32_t words = 0;
            const int8_t size = tokens::operand_size(t);
            if (size >= 0) {
                words = static_cast<uint32_t>(size);
            } else {
                const uint32_t head = size == -2 ? 2 : 0;
                if (p + 2 * head + 2 > m_end) fail(err::some_error);
                words = head +
                        static_cast<uint32_t>(tokens::counted_string_words(get16(static_cast<uint16_t>(p + 2 * head))));
            }
            if (p + 2 * words > m_end) fail(err::some_error);

            switch (tokens::walk_rule(t)) {
                case Rule::skip: break;
                case Rule::end_of_block: break;
                case Rule::open_head: push(p, t); break;
                case Rule::while_test: push(p, t); break;
                case Rule::loop_close: loop_close(t, p); break;
                case Rule::open_slot:
                    push(p, t);
                    put16(p, 0);  // ENDIF tells by the 0 whether an ELSE took the slot
                    break;
                case Rule::else_branch: else_branch(p); break;
                case Rule::else_if_test: push(p, t); break;
                case Rule::endif: endif(p); break;
                case Rule::exit_if: exit_if(pos, p); break;
                case Rule::case_head: case_head(p); break;
                case Rule::default_case: default_case(p); break;
                case Rule::endselect: endselect(p); break;
                case Rule::for_head: for_head(t, pos, p); break;
                case Rule::next: next(t, pos, p); break;
                case Rule::routine_head: routine_head(t, p); break;
                case Rule::return_proc:
                    put16(static_cast<uint16_t>(pop_expect(572) - 2), static_cast<uint16_t>(m_frame_size));
                    break;
                case Rule::endfunc:
                    if (top_type() != 914 && top_type() != 915) fail(err::function_endfunc);
                    put16(static_cast<uint16_t>(top_offset() - 2), static_cast<uint16_t>(m_frame_size));
                    pop();
                    break;
                case Rule::deffn: deffn(t, pos, p); break;
                case Rule::return_value: return_value(t, p); break;
                case Rule::try_head: try_head(p); break;
                case Rule::catch_: catch_(pos, p); break;
                case Rule::refused: fail(err::old_error_forms);
                case Rule::local_slot: local_declaration(t, p); break;
                case Rule::array_param:
                    if (!in_routine()) fail(err::some_error);
                    allocate_slot(tokens::slot_bytes(t));
                    put16(p, with_for_depth(m_frame_size));
                    break;
                case Rule::record_param:
                    if (!in_routine()) fail(err::some_error);
                    allocate_slot(tokens::slot_bytes(t));
                    put16(static_cast<uint16_t>(p + 2), with_for_depth(m_frame_size));
                    break;
                case Rule::label: label(p); break;
                case Rule::data: data(p); break;
                case Rule::variant: bind(t, pos, p); break;
            }
            m_previous_token_at = pos;
            pos = static_cast<uint16_t>(p + 2 * words);
        }
    } catch (const Stop& stop) {
        return stop.code;
    }
}

// ==== Loops ====

void TranslationWalk::loop_close(uint16_t t, uint16_t p) {
    // The closing token has one operand word at p, the jump back, so p + 2 is the first code after
    // the loop.
    const uint16_t after = static_cast<uint16_t>(p + 2);
    patch_exits(after);
    // The stack is undone from the top: exits, then the WHILE test, then the head. A test may
    // stand above any of the three heads; without one, the head must be 231 or 233, because 228
    // needs its test.
    if (top_type() == 229) {
        put16(top_offset(), after);  // a failing WHILE test leaves the loop
        pop();
    } else if (top_type() != 231 && top_type() != 233) {
        // t - 1 is the partner of the closing token, such as 229 for WEND 230, and serves only to
        // pick the error code.
        mismatch(t - 1);
    }
    const int32_t head = top_type();
    if (head != 228 && head != 231 && head != 233) mismatch(t - 1);
    put16(p, top_offset());  // back to the head
    pop();
}

void TranslationWalk::exit_if(uint16_t pos, uint16_t p) {
    // Steps down past open IF and SELECT entries to the loop, or to an earlier exit of that loop.
    // With no loop around, it stops at the sentinel or another structure and ends in
    // exit_outside_loop.
    int i = top();
    while (i > 0 && is_branch_or_case(entry_type(i))) --i;
    const int32_t loop = entry_type(i);
    uint16_t variant = 0;
    if (loop == 149 || loop == 229 || loop == 231 || loop == 233)
        variant = 149;
    else if (loop == 607 || is_for_token(loop))
        variant = 607;
    else
        fail(err::exit_outside_loop);
    // The token is chosen by the loop and not by what stood here: 607 leaves a FOR, 149 the other
    // loops. An earlier exit passes its own number on, since it belongs to the same loop.
    put_token(pos, variant);
    // With DO and IF open, the stack 231, 235 becomes 231, 149, 235. ENDIF still finds its 235 on
    // top, and LOOP later finds the 149.
    insert_above(i, p, variant);  // collected by patch_exits when the loop closes
}

// ==== IF ====

void TranslationWalk::else_branch(uint16_t p) {
    const int32_t type = top_type();
    // A second ELSE finds 236 on top and is refused here.
    if (type != 235 && type != 237) fail(err::if_endif);
    const uint16_t slot = top_offset();
    // The entry of an ELSE IF test is finished once its slot is filled. The IF entry stays,
    // because endif needs it to know where to stop.
    if (type == 237) pop();
    // A failed test jumps past the ELSE token and its operand word into the branch. The ELSE word
    // itself is the slot by which the branch before it jumps to the end.
    put16(slot, static_cast<uint16_t>(p + 2));
    push(p, 236);
}

void TranslationWalk::endif(uint16_t p) {
    // Unwinds one whole IF. For IF, ELSE IF, ELSE the stack is 235, 236, 236: both ELSE slots get
    // the address after ENDIF, then the 235 ends the loop. Its slot is already nonzero from the
    // first ELSE and is left alone.
    for (;;) {
        const int32_t type = top_type();
        if (type == 235) {
            if (get16(top_offset()) == 0) put16(top_offset(), p);
            pop();
            return;
        }
        if (type != 236 && type != 237) mismatch(235);
        put16(top_offset(), p);
        pop();
    }
}

// ==== SELECT ====

void TranslationWalk::case_head(uint16_t p) {
    const int32_t type = top_type();
    // A CASE after DEFAULT is refused: its slot would never be filled.
    if (type != 907 && type != 910) fail(err::select_case);
    const uint16_t slot = top_offset();
    // The end of a case list is done when its slot is filled. The SELECT entry 910 remains as the
    // floor for endselect.
    if (type == 907) pop();
    // A list that did not match continues after this CASE token and its operand word. That word is
    // a slot of its own, which endselect fills with the end of the SELECT.
    put16(slot, static_cast<uint16_t>(p + 2));
    push(p, 904);
}

void TranslationWalk::default_case(uint16_t p) {
    const int32_t type = top_type();
    if (type != 907 && type != 910) fail(err::select_case);
    const uint16_t slot = top_offset();
    if (type == 907) pop();
    put16(slot, static_cast<uint16_t>(p - 2));  // the DEFAULT token itself: no case matched
    push(p, 911);
}

void TranslationWalk::endselect(uint16_t p) {
    const int32_t first = top_type();
    // A SELECT with neither CASE nor DEFAULT has 910 on top and is refused.
    if (first != 911 && first != 904 && first != 907) fail(err::select_case);
    for (;;) {
        const int32_t type = top_type();
        const uint16_t slot = top_offset();
        pop();
        if (type == 910) return;
        // Slots still open lead to the ENDSELECT token itself. Two cases leave 910, 904, 904, 907:
        // three slots are filled here, and that of 910 already holds its target from the first
        // CASE.
        put16(slot, static_cast<uint16_t>(p - 2));
        // Checked before the next round pops, so an entry of another structure, or the sentinel,
        // is never taken for a slot.
        const int32_t below = top_type();
        if (below != 911 && below != 904 && below != 910 && below != 907) fail(err::select_case);
    }
}

// ==== FOR and NEXT ====

void TranslationWalk::for_head(uint16_t t, uint16_t pos, uint16_t p) {
    const uint16_t bound = bind(t, pos, p);
    const int depth = m_for_depth - tokens::for_frame_bytes(t);
    if (depth < INT16_MIN) fail(err::some_error);
    m_for_depth = static_cast<int16_t>(depth);
    push(p, bound);
}

void TranslationWalk::next(uint16_t t, uint16_t pos, uint16_t p) {
    bind(t, pos, p);
    const uint16_t after = static_cast<uint16_t>(p + 6);
    patch_exits(after);
    // A FOR of this NEXT's variable kind, of either locality.
    const int32_t f = top_type();
    if (!is_for_token(f) || tokens::access_kind(static_cast<uint16_t>(f)) != tokens::access_kind(t))
        fail(err::next_mismatch);
    m_for_depth = static_cast<int16_t>(m_for_depth + tokens::for_frame_bytes(static_cast<uint16_t>(f)));
    put_token(pos, static_cast<uint16_t>(f + 3));  // the NEXT of its own FOR's form and locality
    const uint16_t for_operands = top_offset();
    pop();
    if (get16(p) != get16(for_operands)) fail(err::next_mismatch);
    put16(static_cast<uint16_t>(for_operands + 4), after);
    put16(static_cast<uint16_t>(p + 4), static_cast<uint16_t>(for_operands + 6));
}

// ==== Procedures, functions, DEFFN, TRY ====

void TranslationWalk::register_routine(FarPtr table, uint16_t count, uint16_t operand, uint16_t body) {
    // The operand is the routine's number times 4, which equals the byte offset of its far pointer
    // in the table.
    const uint16_t number = static_cast<uint16_t>(operand >> 2);
    if (number >= count) fail(err::some_error);
    uint8_t* cell = m_machine.memory().raw(table + static_cast<uint16_t>(number * 4));
    // A cell counts as free only while both words are 0, so the tables must be cleared before the
    // blocks are walked.
    if (load16(cell) != 0 || load16(cell + 2) != 0) fail(err::redefinition);
    store16(cell, body);
    store16(cell + 2, m_segment);
}

void TranslationWalk::routine_head(uint16_t t, uint16_t p) {
    const uint16_t body = static_cast<uint16_t>(p + 6);
    if (t == 572)
        register_routine(m_tables.procedures, m_tables.procedure_count, get16(p), body);
    else
        register_routine(m_tables.functions[t == 915], m_tables.function_count[t == 915], get16(p), body);
    // A routine must start with nothing open, which also makes it entry 1 for its whole length.
    if (top() != 0) mismatch(0);
    push(body, t);
    m_frame_size = m_for_depth = 0;
    // Otherwise variables of this routine would bind to slots of the one before.
    clear_local_maps();
}

void TranslationWalk::deffn(uint16_t t, uint16_t pos, uint16_t p) {
    // The tokenizer puts the skip jump right before the DEFFN; closing the DEFFN writes its slot.
    if (m_deffn_open || m_previous_token_at + 4 != pos || get16(m_previous_token_at) != primitive_address(974))
        fail(err::some_error);
    const bool string = t == 973;
    const uint16_t body = static_cast<uint16_t>(p + 6);
    register_routine(m_tables.functions[string], m_tables.function_count[string], get16(p), body);
    push(body, t);
    m_saved_frame_size = m_frame_size;
    m_saved_for_depth = m_for_depth;
    m_frame_size = m_for_depth = 0;
    for (auto& map : m_local_map) {
        const size_t half = map.size() / 2;
        // The outer locals are saved in the upper half and the lower half is cleared, so the
        // definition sees only its own parameters and locals.
        std::copy(map.begin(), map.begin() + static_cast<ptrdiff_t>(half), map.begin() + static_cast<ptrdiff_t>(half));
        std::fill(map.begin(), map.begin() + static_cast<ptrdiff_t>(half), int16_t{0});
    }
    m_deffn_open = true;
}

void TranslationWalk::return_value(uint16_t t, uint16_t p) {
    const bool string = t == 971;
    // Here the token closes the DEFFN and brings back the outer maps, frame size and FOR depth
    // saved by deffn.
    if (top_type() == (string ? 973 : 972)) {
        for (auto& map : m_local_map) {
            const size_t half = map.size() / 2;
            std::copy(map.begin() + static_cast<ptrdiff_t>(half), map.end(), map.begin());
        }
        const uint16_t body = top_offset();
        pop();
        // The body starts 12 bytes after the jump token: 4 for the jump, 2 for the DEFFN token, 6
        // for its operands. So body - 10 is the jump's operand word.
        put16(static_cast<uint16_t>(body - 10), p);  // the skip jump lands after the definition
        put16(static_cast<uint16_t>(body - 2), static_cast<uint16_t>(m_frame_size));
        m_frame_size = m_saved_frame_size;
        m_for_depth = m_saved_for_depth;
        m_deffn_open = false;
        return;
    }
    // RETURN with a value may stand anywhere inside a FUNCTION of its result type.
    if (m_top < 2 || entry_type(1) != (string ? 915 : 914)) fail(err::function_return);
}

void TranslationWalk::try_head(uint16_t p) {
    push(p, 1045);
    allocate_slot(tokens::slot_bytes(tokens::tok::try_head));
    put16(static_cast<uint16_t>(p + 2), static_cast<uint16_t>(m_frame_size));
    const int32_t below = entry_type(top() - 1);
    if (below != 572 && below != 914 && below != 915) fail(err::try_catch);
}

void TranslationWalk::catch_(uint16_t pos, uint16_t p) {
    // Fills the first operand word of TRY with the address after CATCH. A structure left open in
    // the TRY body fails here.
    put16(pop_expect(1045), p);
    const int32_t routine = top_type();
    if (routine == 572)
        put_token(pos, 1046);
    else if (routine == 914 || routine == 915)
        put_token(pos, 1047);
    else
        fail(err::try_catch);
}

// ==== Locals, parameters and variants ====

bool TranslationWalk::in_routine() const {
    // A DEFFN may stand in main code, where entry 1 is not a routine head, so its flag is tested
    // first.
    if (m_deffn_open) return true;
    if (m_top < 2) return false;
    const int32_t bottom = entry_type(1);
    return bottom == 572 || bottom == 914 || bottom == 915;
}

void TranslationWalk::allocate_slot(int bytes) {
    // The frame grows downwards. After slots of 6 and 4 bytes the size is -10, which is also the
    // offset of the newer slot.
    const int size = m_frame_size - bytes;
    if (size < INT16_MIN) fail(err::some_error);  // a frame larger than the run stack can hold
    m_frame_size = static_cast<int16_t>(size);
}

uint16_t TranslationWalk::with_for_depth(int16_t offset) {
    // Both parts are zero or negative: a slot at -10 inside a plain 4-byte integer loop becomes
    // -16.
    const int at = offset + m_for_depth;
    if (at < INT16_MIN) fail(err::some_error);
    return static_cast<uint16_t>(at);
}

void TranslationWalk::clear_local_maps() {
    for (auto& map : m_local_map)
        std::fill(map.begin(), map.begin() + static_cast<ptrdiff_t>(map.size() / 2), int16_t{0});
}

void TranslationWalk::local_declaration(uint16_t t, uint16_t p) {
    // Outside a routine there is no frame: a slot would land below the run stack.
    if (!in_routine()) fail(err::some_error);
    const tokens::SlotFact s = tokens::slot_of(t);
    const auto kind = static_cast<size_t>(s.kind);
    const uint16_t number = static_cast<uint16_t>(get16(p) / tokens::name_kind_bytes[kind]);
    if (number >= m_tables.scalar_count[kind]) fail(err::some_error);
    allocate_slot(s.bytes);
    m_local_map[kind][number] = m_frame_size;
    // Plus the FOR depth, so that a LOCAL inside a FOR loop initialises its own slot.
    put16(static_cast<uint16_t>(p + 2), with_for_depth(m_frame_size));
}

bool TranslationWalk::bind_variable(int kind, uint16_t at) {
    const uint16_t number = static_cast<uint16_t>(get16(at) / tokens::name_kind_bytes[static_cast<size_t>(kind)]);
    const auto& map = m_local_map[static_cast<size_t>(kind)];
    const int16_t offset = number < map.size() / 2 ? map[number] : int16_t{0};
    put16(static_cast<uint16_t>(at + 2), offset == 0 ? uint16_t{0} : with_for_depth(offset));
    return offset != 0;
}

uint16_t TranslationWalk::bind(uint16_t t, uint16_t pos, uint16_t p) {
    const bool is_twin = tokens::is_local_twin(t);
    // Either twin is accepted and reduced to the global number, so the result depends on the
    // current maps and not on which token was there.
    const uint16_t global = is_twin ? tokens::variant_twin(t) : t;
    const uint16_t local = is_twin ? t : tokens::variant_twin(t);
    const int access = tokens::access_kind(global);
    bool any_local = false;
    if (access >= 65) {
        // Both calls must run, as each writes its own offset word; joining them with || would skip
        // the second. One local is enough to choose the local twin, and the other variable then
        // carries offset 0.
        const bool first = bind_variable(access - 65, p);
        const bool second = bind_variable(access - 65, static_cast<uint16_t>(p + 4));
        any_local = first || second;
    } else {
        any_local = bind_variable(access - 1, static_cast<uint16_t>(p + 2 * variable_word(global)));
    }
    const uint16_t chosen = any_local ? local : global;
    put_token(pos, chosen);
    return chosen;
}

// ==== Labels and DATA ====

void TranslationWalk::label(uint16_t p) {
    // The operand is the label's number times 16, the size of a table entry.
    const uint16_t number = static_cast<uint16_t>(get16(p) >> 4);
    if (number >= m_tables.label_count) fail(err::some_error);
    uint8_t* e = m_machine.memory().raw(m_tables.labels + static_cast<uint16_t>(number * 16));
    if (load16(e) != 0 || load16(e + 2) != 0) fail(err::redefinition);
    store16(e, static_cast<uint16_t>(p + 2));
    store16(e + 2, m_segment);
    // The tail is the cell into which the next DATA writes its address, so a label leads to the
    // first DATA that follows it, even though that is not yet known.
    store16(e + 4, m_data_tail.offset);
    store16(e + 6, m_data_tail.segment);
    // The state at the label is kept in full: slot base with FOR depth, frame size alone, and FOR
    // depth alone.
    store16(e + 8, with_for_depth(m_frame_size));
    store16(e + 10, static_cast<uint16_t>(m_frame_size));
    store16(e + 12, static_cast<uint16_t>(m_for_depth));
    store16(e + 14, 0);
}

void TranslationWalk::data(uint16_t p) {
    uint8_t* cell = m_machine.memory().raw(m_data_tail);
    // Links this DATA into the chain through the tail cell, which is the head cell for the first
    // one. Then its own two operand words become the tail, zeroed so that the chain ends here
    // until another DATA follows.
    store16(cell, p);
    store16(cell + 2, m_segment);
    m_data_tail = FarPtr{p, m_segment};
    put16(p, 0);
    put16(static_cast<uint16_t>(p + 2), 0);
}

}  // namespace lyn::translator
