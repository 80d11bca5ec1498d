// String primitives: constants, variables and their local twins, assignment,
// concatenation and comparison, every string function, the in-place
// statements, string locals and parameters, string results of functions, the
// string selector of SELECT and the printing forms of the string functions.
//
// A string on the value stack is the far address of a descriptor in the low
// half of its entry. Whoever consumes a string releases it when it is a
// temporary (the string library does that for its own arguments); a string
// result is an argument left as it is or a new temporary.
#include <cstring>
#include <string_view>

#include "program/program_store.h"
#include "machine/machine.h"
#include "runtime/core/error_messages.h"
#include "numeric/number_text.h"
#include "numeric/real_arithmetic.h"
#include "runtime/run_state.h"
#include "runtime/memory/array_store.h"
#include "runtime/memory/string_functions.h"
#include "runtime/memory/string_store.h"

namespace lyn::runtime {

namespace {

using namespace lyn::tokens;
namespace mem = lyn::runtime::memory;
using mem::StringStore;

constexpr int kStringKind = 5;
// Type codes of call arguments: a string value, a string variable by reference.
constexpr int32_t kStringValueCode = -2;
constexpr int32_t kStringReferenceCode = 5;

// The machine's string store; a run built without one cannot run strings.
StringStore& S(Run& r) {
    if (!r.strings) raise_error(err::function_number_wrong);
    return *r.strings;
}

FarPtr pop_string(Run& r) { return pop_far(r); }
void push_string(Run& r, FarPtr s) { push_far(r, s); }
FarPtr top_string(Run& r) { return FarPtr::from_u32(static_cast<uint32_t>(top_int(r))); }
void set_top_string(Run& r, FarPtr s) { set_top_int(r, static_cast<int32_t>(s.as_u32())); }

// A variable of a two-variable token: offset 0 names a global.
FarPtr either_far(Run& r, const uint8_t* words) {
    uint16_t offset = load16(words + 2);
    return offset == 0 ? global_far(r, kStringKind, load16(words)) : local_far(r, offset);
}

FarPtr global_string_operand(Run& r) {
    FarPtr p = global_far(r, kStringKind, load16(r.ip));
    r.ip += 4;
    return p;
}
FarPtr local_string_operand(Run& r) {
    FarPtr p = local_far(r, load16(r.ip + 2));
    r.ip += 4;
    return p;
}

// ==== Constants, variables, assignment ====

void prim_push_string(Run& r) {
    uint16_t length = load16(r.ip);
    push_string(r, mem::make_temporary(S(r), r.ip + 2, length));
    r.ip += 2 + ((length + 1u) & ~1u);
}

void prim_push_string_var(Run& r) { push_string(r, global_string_operand(r)); }
void prim_local_push_string_var(Run& r) { push_string(r, local_string_operand(r)); }

void prim_store_string(Run& r) {
    FarPtr value = pop_string(r);
    mem::assign_string(S(r), global_string_operand(r), value);
}
void prim_local_store_string(Run& r) {
    FarPtr value = pop_string(r);
    mem::assign_string(S(r), local_string_operand(r), value);
}

void prim_swap_string(Run& r) {
    FarPtr a = global_far(r, kStringKind, load16(r.ip));
    FarPtr b = global_far(r, kStringKind, load16(r.ip + 4));
    r.ip += 8;
    mem::swap_strings(S(r), a, b);
}
void prim_local_swap_string(Run& r) {
    FarPtr a = either_far(r, r.ip);
    FarPtr b = either_far(r, r.ip + 4);
    r.ip += 8;
    mem::swap_strings(S(r), a, b);
}

// s$ = s$ + t$: when the store of the sum follows at once and goes back into the left
// operand, the characters are appended to its own block if it ends the arena, and the
// store is done; no temporary is made. Anything else takes the general path.
bool append_to_itself(Run& r, FarPtr a, FarPtr b) {
    static constexpr uint16_t kStore = program::primitive_address(tok::store_string);
    static constexpr uint16_t kLocalStore = program::primitive_address(tok::local_store_string);
    const uint16_t next = load16(r.ip);
    FarPtr target;
    if (next == kStore)
        target = global_far(r, kStringKind, load16(r.ip + 2));
    else if (next == kLocalStore)
        target = local_far(r, load16(r.ip + 4));
    else
        return false;
    StringStore& store = S(r);
    if (target != a || store.is_temporary(a)) return false;
    if (!store.append_in_place(a, b)) return false;
    r.sp -= 8;
    r.ip += 6;
    return true;
}

void prim_concat(Run& r) {
    FarPtr b = pop_string(r);
    FarPtr a = top_string(r);
    if (append_to_itself(r, a, b)) return;
    set_top_string(r, mem::concatenate(S(r), a, b));
}

template <mem::Relation R>
void prim_relation(Run& r) {
    FarPtr b = pop_string(r);
    FarPtr a = top_string(r);
    set_top_int(r, mem::string_relation(S(r), a, b, R));
}

void prim_str_min(Run& r) {
    FarPtr b = pop_string(r);
    set_top_string(r, mem::string_min(S(r), top_string(r), b));
}
void prim_str_max(Run& r) {
    FarPtr b = pop_string(r);
    set_top_string(r, mem::string_max(S(r), top_string(r), b));
}

// ==== Functions: one string argument, one string result ====

#define STRING_TO_STRING(name, expr) \
    void name(Run& r) {              \
        StringStore& s = S(r);       \
        FarPtr a = top_string(r);    \
        set_top_string(r, expr);     \
    }
STRING_TO_STRING(prim_left1, mem::string_left(s, a, 1))
STRING_TO_STRING(prim_right1, mem::string_right(s, a, 1))
STRING_TO_STRING(prim_trim, mem::string_trim(s, a))
STRING_TO_STRING(prim_ucase, mem::string_case(s, a, mem::CaseMap::Upper))
STRING_TO_STRING(prim_lcase, mem::string_case(s, a, mem::CaseMap::Lower))
STRING_TO_STRING(prim_upper, mem::string_case(s, a, mem::CaseMap::UpperCodePage))
STRING_TO_STRING(prim_lower, mem::string_case(s, a, mem::CaseMap::LowerCodePage))
STRING_TO_STRING(prim_mirror, mem::string_mirror(s, a))
#undef STRING_TO_STRING

// ---- string and a count ----
void prim_left(Run& r) {
    auto n = static_cast<uint32_t>(pop_int(r));
    set_top_string(r, mem::string_left(S(r), top_string(r), n));
}
void prim_right(Run& r) {
    auto n = static_cast<uint32_t>(pop_int(r));
    set_top_string(r, mem::string_right(S(r), top_string(r), n));
}
void prim_mid(Run& r) {
    auto n = static_cast<uint32_t>(pop_int(r));
    int32_t p = pop_int(r);
    set_top_string(r, mem::string_mid(S(r), top_string(r), p, n));
}

// ---- strings to numbers ----
#define STRING_TO_INT(name, fn) \
    void name(Run& r) { set_top_int(r, fn(S(r), top_string(r))); }
STRING_TO_INT(prim_len, mem::string_len)
STRING_TO_INT(prim_asc, mem::string_asc)
STRING_TO_INT(prim_cvi, mem::string_cvi)
STRING_TO_INT(prim_cvl, mem::string_cvl)
STRING_TO_INT(prim_val_count, mem::string_val_count)
#undef STRING_TO_INT

#define STRING_TO_REAL(name, fn) \
    void name(Run& r) { set_top_real(r, fn(S(r), top_string(r))); }
STRING_TO_REAL(prim_val, mem::string_val)
STRING_TO_REAL(prim_cvs, mem::string_cvs)
STRING_TO_REAL(prim_cvd, mem::string_cvd)
STRING_TO_REAL(prim_cvsmbf, mem::string_cvsmbf)
STRING_TO_REAL(prim_cvdmbf, mem::string_cvdmbf)
#undef STRING_TO_REAL

// INSTR(a, b, s) and RINSTR(a, b, s): the start is on top.
void prim_instr(Run& r) {
    int32_t start = pop_int(r);
    FarPtr b = pop_string(r);
    set_top_int(r, mem::string_instr(S(r), top_string(r), b, start));
}
void prim_rinstr(Run& r) {
    int32_t start = pop_int(r);
    FarPtr b = pop_string(r);
    set_top_int(r, mem::string_rinstr(S(r), top_string(r), b, start));
}
// INSTR(s, a, b): [s][a][b] becomes [a][b][s].
void prim_instr_start_first(Run& r) {
    uint8_t start[8];
    std::memcpy(start, r.sp - 16, 8);
    std::memmove(r.sp - 16, r.sp - 8, 16);
    std::memcpy(r.sp, start, 8);
}

// ---- numbers to strings ----
#define INT_TO_STRING(name, expr) \
    void name(Run& r) {           \
        StringStore& s = S(r);    \
        int32_t n = top_int(r);   \
        set_top_string(r, expr);  \
    }
INT_TO_STRING(prim_chr, mem::string_chr(s, n))
INT_TO_STRING(prim_mki, mem::string_mki(s, n))
INT_TO_STRING(prim_mkl, mem::string_mkl(s, n))
INT_TO_STRING(prim_hex, mem::string_radix(s, static_cast<uint32_t>(n), mem::kHexBits))
INT_TO_STRING(prim_oct, mem::string_radix(s, static_cast<uint32_t>(n), mem::kOctalBits))
INT_TO_STRING(prim_bin, mem::string_radix(s, static_cast<uint32_t>(n), mem::kBinaryBits))
INT_TO_STRING(prim_dec, mem::string_dec(s, n))
INT_TO_STRING(prim_space, mem::string_space(s, n))
INT_TO_STRING(prim_dir, mem::string_dir(s, r.machine.dos(), n))
#undef INT_TO_STRING

#define RADIX_WIDTH(name, bits)                                       \
    void name(Run& r) {                                               \
        int32_t w = pop_int(r);                                       \
        auto n = static_cast<uint32_t>(top_int(r));                   \
        set_top_string(r, mem::string_radix_width(S(r), n, bits, w)); \
    }
RADIX_WIDTH(prim_hex_width, mem::kHexBits)
RADIX_WIDTH(prim_oct_width, mem::kOctalBits)
RADIX_WIDTH(prim_bin_width, mem::kBinaryBits)
#undef RADIX_WIDTH

void prim_dec_width(Run& r) {
    int32_t w = pop_int(r);
    set_top_string(r, mem::string_dec_width(S(r), top_int(r), w));
}

void prim_string_code(Run& r) {
    int32_t code = pop_int(r);
    set_top_string(r, mem::string_of_code(S(r), top_int(r), code));
}
void prim_string_str(Run& r) {
    FarPtr a = pop_string(r);
    set_top_string(r, mem::string_repeat(S(r), top_int(r), a));
}

#define REAL_TO_STRING(name, fn) \
    void name(Run& r) { set_top_string(r, fn(S(r), top_real(r))); }
REAL_TO_STRING(prim_mks, mem::string_mks)
REAL_TO_STRING(prim_mkd, mem::string_mkd)
REAL_TO_STRING(prim_mksmbf, mem::string_mksmbf)
REAL_TO_STRING(prim_mkdmbf, mem::string_mkdmbf)
#undef REAL_TO_STRING

void prim_str(Run& r) { set_top_string(r, mem::string_str(S(r), top_real(r), r.significant_digits)); }
void prim_str_width(Run& r) {
    int32_t w = pop_int(r);
    set_top_string(r, mem::string_str_width(S(r), top_real(r), w, r.significant_digits));
}
void prim_str_format(Run& r) {
    int32_t d = pop_int(r);
    int32_t w = pop_int(r);
    set_top_string(r, mem::string_str_fixed(S(r), top_real(r), w, d));
}

void prim_err_string(Run& r) {
    std::string text = err_string(top_int(r));
    set_top_string(r, mem::make_temporary(S(r), reinterpret_cast<const uint8_t*>(text.data()),
                                          static_cast<uint16_t>(text.size())));
}

// XLATE$(s, t()): the table is a whole-array reference (type in the entry's high half).
void prim_xlate(Run& r) {
    auto type = static_cast<mem::ElementType>(load32(r.sp + 4));
    FarPtr table = pop_far(r);
    set_top_string(r, mem::string_xlate(S(r), r.machine.memory(), top_string(r), table, type));
}

// ---- memory ----
void prim_peek_char(Run& r) {
    FarPtr address = FarPtr::from_u32(static_cast<uint32_t>(top_int(r)));
    set_top_string(r, mem::string_char_read(S(r), r.machine.memory(), address));
}
void prim_peek_string(Run& r) {
    int32_t n = pop_int(r);
    FarPtr address = FarPtr::from_u32(static_cast<uint32_t>(top_int(r)));
    set_top_string(r, mem::string_peek(S(r), r.machine.memory(), address, n));
}
void prim_poke_char(Run& r) {
    FarPtr a = pop_string(r);
    FarPtr address = FarPtr::from_u32(static_cast<uint32_t>(pop_int(r)));
    mem::string_char_write(S(r), r.machine.memory(), address, a);
}
// POKE$ address, s: the characters alone, no terminator.
void prim_poke_string(Run& r) {
    FarPtr a = pop_string(r);
    FarPtr address = FarPtr::from_u32(static_cast<uint32_t>(pop_int(r)));
    StringStore& s = S(r);
    mem::StringValue v = s.value(a);
    auto& memory = r.machine.memory();
    for (uint16_t k = 0; k < v.length; ++k) memory.write8(address + k, v.chars[k]);
    s.release_temporary(a);
}
// V: of a string: the far address of its characters.
void prim_string_address(Run& r) {
    FarPtr a = top_string(r);
    StringStore& s = S(r);
    FarPtr chars = s.chars_address(a);
    s.release_temporary(a);
    set_top_int(r, static_cast<int32_t>(chars.as_u32()));
}

// ---- date and time ----
void prim_date(Run& r) {
    push_string(r, mem::string_date(S(r), r.machine.dos(), (r.format_mode & Run::kModeUsDate) != 0));
}
void prim_time(Run& r) { push_string(r, mem::string_time(S(r), r.machine.dos())); }
void prim_set_date(Run& r) { mem::set_date_from_string(S(r), r.machine.dos(), pop_string(r)); }
void prim_set_time(Run& r) { mem::set_time_from_string(S(r), r.machine.dos(), pop_string(r)); }

// ==== Statements that change a string in place ====

void prim_lset(Run& r) {
    FarPtr b = pop_string(r);
    mem::string_lset(S(r), pop_string(r), b);
}
void prim_rset(Run& r) {
    FarPtr b = pop_string(r);
    mem::string_rset(S(r), pop_string(r), b);
}
// MID$(a, p, n) = b: [a][p][n][b].
void prim_mid_assign(Run& r) {
    FarPtr b = pop_string(r);
    auto n = static_cast<uint32_t>(pop_int(r));
    int32_t p = pop_int(r);
    mem::string_mid_assign(S(r), pop_string(r), p, n, b);
}

// READ into a string target: [target][667].
void prim_read_string(Run& r) {
    FarPtr target = pop_string(r);
    std::string_view item = read_data_item(r, true);
    S(r).assign(target, reinterpret_cast<const uint8_t*>(item.data()), static_cast<uint16_t>(item.size()));
}

// ==== SELECT with a string: the first four characters, least significant first,
// as a CASE constant in quotes packs them ====
void prim_string_selector(Run& r) {
    FarPtr a = top_string(r);
    StringStore& s = S(r);
    mem::StringValue v = s.value(a);
    uint32_t packed = 0;
    for (uint16_t k = 0; k < v.length && k < 4; ++k) packed |= uint32_t{v.chars[k]} << (8 * k);
    s.release_temporary(a);
    set_top_int(r, static_cast<int32_t>(packed));
}

// ==== Locals, parameters, results ====

// The slot of a LOCAL or parameter token {reference, frame offset}.
uint8_t* slot_at(Run& r, FarPtr& far) {
    uint16_t offset = load16(r.ip + 2);
    r.ip += 4;
    far = local_far(r, offset);
    return local_at(r, offset);
}

void prim_local_string(Run& r) {
    FarPtr far;
    uint8_t* s = slot_at(r, far);
    // A LOCAL run a second time (in a loop) first lets its old string go.
    if (load16s(s + 4) == slot::kString)
        S(r).set_empty(far);
    else
        store32(s, static_cast<int32_t>(S(r).empty_string().as_u32()));
    store16(s + 4, static_cast<uint16_t>(slot::kString));
}

// A string argument: [value][code] with code -2 (a value) or 5 (a string variable).
FarPtr string_argument(Run& r, bool reference_only) {
    int32_t code = pop_int(r);
    if (code != kStringReferenceCode && (reference_only || code != kStringValueCode))
        raise_error(err::parameter_mismatch);
    return pop_string(r);
}

void prim_param_string(Run& r) {
    FarPtr value = string_argument(r, false);
    FarPtr far;
    uint8_t* s = slot_at(r, far);
    store32(s, static_cast<int32_t>(S(r).empty_string().as_u32()));
    store16(s + 4, static_cast<uint16_t>(slot::kString));
    mem::assign_string(S(r), far, value);
}

// The slot holds a copy while the procedure runs; the copy goes back to the
// caller's variable when the slot is unwound, as numeric VAR parameters do.
void prim_var_param_string(Run& r) {
    FarPtr target = string_argument(r, true);
    FarPtr far;
    uint8_t* s = slot_at(r, far);
    store32(s, static_cast<int32_t>(S(r).empty_string().as_u32()));
    store32(s + 4, static_cast<int32_t>(target.as_u32()));
    store16(s + 8, static_cast<uint16_t>(slot::kVarString));
    mem::assign_string(S(r), far, target);
}

// RETURN s from a string function: the result must outlive the frame's locals.
void prim_return_string(Run& r) {
    FarPtr value = top_string(r);
    StringStore& s = S(r);
    if (!s.is_temporary(value)) {
        FarPtr result = s.allocate_temporary(0);
        if (value.segment == r.run_stack_segment) {
            s.transfer(value, result);  // a local or parameter: its block moves over
        } else {
            mem::StringValue v = s.value(value);
            s.assign(result, v.chars, v.length);
        }
        set_top_string(r, result);
    }
    return_from_call(r);
}

// ==== Frame hooks ====

void release_string_slot(Run& r, FarPtr owner) {
    if (r.strings) r.strings->set_empty(owner);
}
void hand_back_string(Run& r, FarPtr local, FarPtr caller) {
    if (r.strings) r.strings->transfer(local, caller);
}

// After a TRY or an ON ERROR handler took an error, the value stack is cut
// back and the temporaries of the abandoned expression are nobody's: every
// temporary that no remaining entry names is released (an entry that only
// looks like one keeps its slot, which errs on the safe side).
void release_lost_temporaries(Run& r) {
    if (!r.strings) return;
    StringStore& s = *r.strings;
    bool kept[StringStore::kTemporarySlots] = {};
    const FarPtr first = s.temporary_slot(0);
    for (const uint8_t* e = r.sp_base + 8; e <= r.sp; e += 8) {
        FarPtr d = FarPtr::from_u32(static_cast<uint32_t>(load32(e)));
        if (s.is_temporary(d)) kept[(d.offset - first.offset) / 4] = true;
    }
    for (int i = 0; i < StringStore::kTemporarySlots; ++i)
        if (!kept[i]) s.release_temporary(s.temporary_slot(i));
}

}  // namespace

void register_string_primitives(PrimitiveTable& t) {
    t.release_string = release_string_slot;
    t.hand_back_string = hand_back_string;
    t.error_taken = release_lost_temporaries;

    t.set(tok::push_string, prim_push_string);
    t.set(tok::push_string_var, prim_push_string_var);
    t.set(tok::local_push_string_var, prim_local_push_string_var);
    t.set(tok::store_string, prim_store_string);
    t.set(tok::local_store_string, prim_local_store_string);
    t.set(tok::swap_string, prim_swap_string);
    t.set(tok::local_swap_string, prim_local_swap_string);
    t.set(tok::str_concat, prim_concat);
    t.set(tok::str_eq, prim_relation<mem::Relation::Equal>);
    t.set(tok::str_ne, prim_relation<mem::Relation::NotEqual>);
    t.set(tok::str_gt, prim_relation<mem::Relation::Greater>);
    t.set(tok::str_ge, prim_relation<mem::Relation::GreaterEqual>);
    t.set(tok::str_lt, prim_relation<mem::Relation::Less>);
    t.set(tok::str_le, prim_relation<mem::Relation::LessEqual>);
    t.set(tok::str_min, prim_str_min);
    t.set(tok::str_max, prim_str_max);

    // clang-format off
    //    token                  primitive
    t.set(tok::str_left1,        prim_left1);
    t.set(tok::str_left,         prim_left);
    t.set(tok::str_right1,       prim_right1);
    t.set(tok::str_right,        prim_right);
    t.set(tok::str_mid,          prim_mid);
    t.set(tok::str_trim,         prim_trim);
    t.set(tok::str_ucase,        prim_ucase);
    t.set(tok::str_lcase,        prim_lcase);
    t.set(tok::str_upper,        prim_upper);
    t.set(tok::str_lower,        prim_lower);
    t.set(tok::str_mirror,       prim_mirror);
    t.set(tok::str_xlate,        prim_xlate);
    t.set(tok::str_len,          prim_len);
    t.set(tok::str_asc,          prim_asc);
    t.set(tok::str_cvi,          prim_cvi);
    t.set(tok::str_cvl,          prim_cvl);
    t.set(tok::str_cvs,          prim_cvs);
    t.set(tok::str_cvd,          prim_cvd);
    t.set(tok::str_cvsmbf,       prim_cvsmbf);
    t.set(tok::str_cvdmbf,       prim_cvdmbf);
    t.set(tok::str_val,          prim_val);
    t.set(tok::val_query,        prim_val_count);
    t.set(tok::str_instr,        prim_instr);
    t.set(tok::str_rinstr,       prim_rinstr);
    t.set(tok::instr_start_first, prim_instr_start_first);
    t.set(tok::str_chr,          prim_chr);
    t.set(tok::str_mki,          prim_mki);
    t.set(tok::str_mkl,          prim_mkl);
    t.set(tok::str_mks,          prim_mks);
    t.set(tok::str_mkd,          prim_mkd);
    t.set(tok::str_mksmbf,       prim_mksmbf);
    t.set(tok::str_mkdmbf,       prim_mkdmbf);
    t.set(tok::str_hex,          prim_hex);
    t.set(tok::str_hex_width,    prim_hex_width);
    t.set(tok::str_oct,          prim_oct);
    t.set(tok::str_oct_width,    prim_oct_width);
    t.set(tok::str_bin,          prim_bin);
    t.set(tok::str_bin_width,    prim_bin_width);
    t.set(tok::str_dec,          prim_dec);
    t.set(tok::str_dec_width,    prim_dec_width);
    t.set(tok::str_str,          prim_str);
    t.set(tok::str_str_width,    prim_str_width);
    t.set(tok::str_str_format,   prim_str_format);
    t.set(tok::str_space,        prim_space);
    t.set(tok::str_string_code,  prim_string_code);
    t.set(tok::str_string_str,   prim_string_str);
    t.set(tok::str_err,          prim_err_string);
    t.set(tok::str_dir,          prim_dir);
    t.set(tok::str_date,         prim_date);
    t.set(tok::str_time,         prim_time);
    t.set(tok::set_date,         prim_set_date);
    t.set(tok::set_time,         prim_set_time);
    t.set(tok::peek_char,        prim_peek_char);
    t.set(tok::poke_char,        prim_poke_char);
    t.set(tok::str_peek,         prim_peek_string);
    t.set(tok::poke_string,      prim_poke_string);
    t.set(tok::string_address,   prim_string_address);
    t.set(tok::lset,             prim_lset);
    t.set(tok::rset,             prim_rset);
    t.set(tok::mid_assign,       prim_mid_assign);
    t.set(tok::string_selector,  prim_string_selector);
    t.set(tok::read_string,      prim_read_string);
    t.set(tok::local_string,     prim_local_string);
    t.set(tok::param_string,     prim_param_string);
    t.set(tok::var_param_string, prim_var_param_string);
    t.set(tok::return_string,    prim_return_string);

    // clang-format on
}

}  // namespace lyn::runtime
