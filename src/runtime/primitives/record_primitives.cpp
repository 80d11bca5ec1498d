// Record primitives: TYPE declarations, record variables, their elements,
// whole-record copies, LEN and VARPTR of records, elements at an address, and
// ERASE of a record.
//
// The layout is computed when the declaration lines run: TYPE opens the type,
// each member takes the next offset (packed, in declaration order), END TYPE
// closes it. Element names are global, so each element slot holds the one
// layout it was declared with; an element declared by a second type raises 34.
//
//   type slot (kind 13, 2 bytes)    record size in bytes, 0 undeclared
//   element slot (kinds 14-16)      +0 offset  +2 member  +4 string length
//                                   +6 declaring type's name operand + 1
//   record slot (kind 17)           +0 instance far pointer  +4 type + 1
//                                   +6 record size
//   record array slot (kind 18)     +0 block far pointer  +4 type + 1
//                                   +6 record size
//   record array block              +0 element count (32-bit)  +4 with
//                                   several indices, the size of each (16-bit,
//                                   first index first; 0 for one index), the
//                                   records from offset 16, one after another
//   whole-record stack entry        as a record slot
//   VAR record parameter frame slot +0 the parameter's own record slot, saved
//                                   +8 caller's slot address (null for an
//                                   array element)  +12 the parameter's slot
//                                   address  +16 type 24
//
// A record array element passed to a VAR parameter is lent, not copied: the
// parameter's slot points into the array's block (mem::lent_record), so every
// change reaches the element at once and nothing is handed back at the return.
//
// STRING*n members hold n characters inline, padded with zero bytes; reading
// one stops at the first zero byte, so a fresh record reads as "".
#include <cfloat>
#include <cmath>
#include <cstring>

#include "program/program_store.h"
#include "machine/machine.h"
#include "runtime/run_state.h"
#include "runtime/memory/record_instances.h"
#include "runtime/memory/string_functions.h"
#include "runtime/memory/string_store.h"

namespace lyn::runtime {

namespace {

using namespace lyn::tokens;
namespace mem = lyn::runtime::memory;

constexpr int kTypeKind = 13;
constexpr int kIntElementKind = 14;
constexpr int kRealElementKind = 15;
constexpr int kStringElementKind = 16;
constexpr int kRecordKind = 17;
constexpr int kRecordArrayKind = 18;
constexpr uint16_t kArrayHeaderBytes = 16;

// The largest record that one DOS block below 64 KB holds.
constexpr uint32_t kMaxRecordBytes = 65520;
constexpr uint16_t kMaxStringMember = 999;

// clang-format off
enum Member : uint8_t { kUndeclared, kLong, kWord, kCard, kByte, kUbyte, kDouble, kSingle, kString };
// Bytes of each member kind (strings: their declared length).
constexpr uint8_t kMemberBytes[] = {0, 4, 2, 2, 1, 1, 8, 4, 0};
// clang-format on

struct Layout {
    uint16_t offset;
    uint8_t member;
    uint16_t length;  // strings only
};

uint32_t member_bytes(const Layout& l) { return l.member == kString ? l.length : kMemberBytes[l.member]; }

struct Record {
    FarPtr instance;
    uint16_t type;  // name operand + 1
    uint16_t size;
};

machine::AddressSpace& memory(Run& r) { return r.machine.memory(); }

// The slot of a name of `kind`; an empty area means no such name was ever declared.
uint32_t slot_linear(Run& r, int kind, uint16_t ref) {
    FarPtr area = r.store.storage_area(kind);
    if (area.is_null()) raise_error(err::type_undefined);
    return (area + ref).linear();
}

Layout element_layout(Run& r, int kind, uint16_t elem) {
    uint32_t at = slot_linear(r, kind, elem);
    Layout l{memory(r).read16(at), memory(r).read8(at + 2), memory(r).read16(at + 4)};
    // A slot changed by POKE must not make the string buffers overflow.
    if (l.member == kUndeclared || l.member > kString || l.length > kMaxStringMember) raise_error(err::type_undefined);
    return l;
}

uint16_t element_type(Run& r, int kind, uint16_t elem) { return memory(r).read16(slot_linear(r, kind, elem) + 6); }

Record record_of(Run& r, uint16_t rec) {
    uint32_t at = slot_linear(r, kRecordKind, rec);
    return {FarPtr::from_u32(memory(r).read32(at)), memory(r).read16(at + 4), memory(r).read16(at + 6)};
}

void write_record(Run& r, uint16_t rec, const Record& v) {
    uint32_t at = slot_linear(r, kRecordKind, rec);
    memory(r).write32(at, v.instance.as_u32());
    memory(r).write16(at + 4, v.type);
    memory(r).write16(at + 6, v.size);
}

// A dimensioned record; raises 32 for one that has no instance.
Record dimensioned(Run& r, uint16_t rec) {
    Record v = record_of(r, rec);
    if (v.instance.is_null()) raise_error(err::type_undefined);
    return v;
}

uint16_t type_size(Run& r, uint16_t type) { return memory(r).read16(slot_linear(r, kTypeKind, type)); }

// The linear address of element `elem` of the record v.
uint32_t element_of(Run& r, const Record& v, int kind, uint16_t elem, Layout& l) {
    l = element_layout(r, kind, elem);
    if (element_type(r, kind, elem) != v.type) raise_error(err::type_mismatch);
    // A type declared again with more members must not reach past an older, smaller record.
    if (uint32_t{l.offset} + member_bytes(l) > v.size) raise_error(err::type_redefinition);
    return v.instance.linear() + l.offset;
}

// The linear address of element `elem` of the record named by the operands [rec][elem].
uint32_t record_element(Run& r, int kind, Layout& l) {
    uint16_t rec = operand(r);
    uint16_t elem = operand(r);
    return element_of(r, dimensioned(r, rec), kind, elem, l);
}

// ---- arrays of records ----

Record array_slot(Run& r, uint16_t array) {
    uint32_t at = slot_linear(r, kRecordArrayKind, array);
    return {FarPtr::from_u32(memory(r).read32(at)), memory(r).read16(at + 4), memory(r).read16(at + 6)};
}

void write_array_slot(Run& r, uint16_t array, const Record& v) {
    uint32_t at = slot_linear(r, kRecordArrayKind, array);
    memory(r).write32(at, v.instance.as_u32());
    memory(r).write16(at + 4, v.type);
    memory(r).write16(at + 6, v.size);
}

constexpr uint16_t kMostIndices = 6;

// Indices of the array's block: 1 for one index, 0 for no block.
uint16_t indices_of(Run& r, const Record& v) {
    if (v.instance.is_null()) return 0;
    uint16_t n = 0;
    while (n < kMostIndices && memory(r).read16(v.instance.linear() + 4 + 2u * n) != 0) ++n;
    return n == 0 ? 1 : n;
}

// Record `index` of the array: 9 for an index outside it, as for the other arrays;
// `folded` says the index came from 1106 (several indices), else it is the single
// index a program wrote, and 11 when the array has several.
Record array_element(Run& r, uint16_t array, int32_t index, bool folded = false) {
    Record v = array_slot(r, array);
    uint16_t indices = indices_of(r, v);
    if (indices == 0) raise_error(err::index_too_big);
    if ((indices > 1) != folded) raise_error(err::dimensions_wrong);
    uint32_t count = memory(r).read32(v.instance.linear());
    uint32_t i = static_cast<uint32_t>(index) - (folded ? 0 : r.option_base);
    if (i >= count) raise_error(err::index_too_big);
    return {mem::lent_record(v.instance.segment, kArrayHeaderBytes + i * v.size), v.type, v.size};
}

// The element named by the operands [array][elem] of the record at the index popped.
template <bool Folded>
uint32_t array_record_element(Run& r, int kind, Layout& l) {
    uint16_t array = operand(r);
    uint16_t elem = operand(r);
    return element_of(r, array_element(r, array, pop_int(r), Folded), kind, elem, l);
}

// [i1]...[ik][1106][array][k]: the record number of a[i1, ..., ik], first index
// deepest, each checked against its size.
void prim_record_array_indices(Run& r) {
    uint16_t array = operand(r);
    uint16_t n = operand(r);
    Record v = array_slot(r, array);
    uint16_t indices = indices_of(r, v);
    if (indices == 0) raise_error(err::index_too_big);
    if (indices != n) raise_error(err::dimensions_wrong);
    const uint8_t* first = r.sp - 8 * (n - 1);
    uint32_t number = 0;
    for (uint16_t k = 0; k < n; ++k) {
        uint32_t i = static_cast<uint32_t>(load32(first + 8 * k)) - r.option_base;
        uint16_t size = memory(r).read16(v.instance.linear() + 4 + 2u * k);
        if (i >= size) raise_error(err::index_too_big);
        number = number * size + i;
    }
    r.sp -= 8 * n;
    push_int(r, static_cast<int32_t>(number));
}

// The linear address of element [elem] at the far address `address`.
uint32_t element_at(Run& r, int kind, int32_t address, Layout& l) {
    l = element_layout(r, kind, operand(r));
    return FarPtr::from_u32(static_cast<uint32_t>(address)).linear() + l.offset;
}

// ---- element values by member kind ----

int32_t read_int(Run& r, uint32_t at, const Layout& l) {
    auto& m = memory(r);
    switch (l.member) {
        case kLong: return static_cast<int32_t>(m.read32(at));
        case kWord: return static_cast<int16_t>(m.read16(at));
        case kCard: return m.read16(at);
        case kByte: return static_cast<int8_t>(m.read8(at));
        default: return m.read8(at);
    }
}

void write_int(Run& r, uint32_t at, const Layout& l, int32_t v) {
    auto& m = memory(r);
    switch (l.member) {
        case kLong: m.write32(at, static_cast<uint32_t>(v)); break;
        case kWord:
        case kCard: m.write16(at, static_cast<uint16_t>(v)); break;
        default: m.write8(at, static_cast<uint8_t>(v)); break;
    }
}

double read_real(Run& r, uint32_t at, const Layout& l) {
    if (l.member == kSingle) {
        float f;
        uint32_t bits = memory(r).read32(at);
        std::memcpy(&f, &bits, 4);
        return f;
    }
    double d;
    memory(r).read_block(at, &d, 8);
    return d;
}

void write_real(Run& r, uint32_t at, const Layout& l, double v) {
    if (l.member == kSingle) {
        if (std::isfinite(v) && std::fabs(v) > FLT_MAX) raise_error(err::single_overflow);
        float f = static_cast<float>(v);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        memory(r).write32(at, bits);
        return;
    }
    memory(r).write_block(at, &v, 8);
}

FarPtr read_string(Run& r, uint32_t at, const Layout& l) {
    if (!r.strings) raise_error(err::function_number_wrong);
    uint8_t chars[kMaxStringMember];
    memory(r).read_block(at, chars, l.length);
    const void* end = std::memchr(chars, 0, l.length);
    auto length = static_cast<uint16_t>(end ? static_cast<const uint8_t*>(end) - chars : l.length);
    return mem::make_temporary(*r.strings, chars, length);
}

// Takes the string entry `value`: its first `length` characters, zero padding after.
void write_string(Run& r, uint32_t at, const Layout& l, FarPtr value) {
    if (!r.strings) raise_error(err::function_number_wrong);
    mem::StringStore& s = *r.strings;
    uint16_t n = std::min(s.length(value), l.length);
    memory(r).write_block(at, s.chars(value), n);
    memory(r).fill(at + n, 0, uint32_t{l.length} - n);
    if (s.is_temporary(value)) s.release_temporary(value);
}

// ---- declarations ----

void prim_type_decl(Run& r) {
    uint16_t type = operand(r);
    memory(r).write16(slot_linear(r, kTypeKind, type), 0);
    r.declaring_type = static_cast<uint16_t>(type + 1);
}

void prim_end_type(Run& r) { r.declaring_type = 0; }

void declare(Run& r, int kind, Member member, uint16_t length) {
    uint16_t elem = operand(r);
    if (r.declaring_type == 0) raise_error(err::type_undefined);  // a member line outside TYPE
    uint16_t type = static_cast<uint16_t>(r.declaring_type - 1);
    uint32_t type_at = slot_linear(r, kTypeKind, type);
    uint32_t at = slot_linear(r, kind, elem);
    auto& m = memory(r);
    uint16_t owner = m.read16(at + 6);
    if (m.read8(at + 2) != kUndeclared && owner != r.declaring_type) raise_error(err::element_redefinition);
    uint16_t offset = m.read16(type_at);
    uint32_t bytes = member == kString ? length : kMemberBytes[member];
    if (offset + bytes > kMaxRecordBytes) raise_error(err::dim_too_big);
    m.write16(at, offset);
    m.write8(at + 2, member);
    m.write16(at + 4, length);
    m.write16(at + 6, r.declaring_type);
    m.write16(type_at, static_cast<uint16_t>(offset + bytes));
}

template <Member M>
void prim_member(Run& r) {
    declare(r, M == kDouble || M == kSingle ? kRealElementKind : kIntElementKind, M, 0);
}

void prim_member_string(Run& r) {
    int32_t length = pop_int(r);
    if (length < 1 || length > kMaxStringMember) raise_error(err::range_error);
    declare(r, kStringElementKind, kString, static_cast<uint16_t>(length));
}

// ---- record variables ----

void release(Run& r, uint16_t rec) {
    Record v = record_of(r, rec);
    mem::release_record(r.machine, v.instance);
    write_record(r, rec, {});
}

void prim_dim_record(Run& r) {
    uint16_t type = operand(r);
    uint16_t rec = operand(r);
    uint16_t size = type_size(r, type);
    if (size == 0) raise_error(err::type_undefined);
    Record old = record_of(r, rec);
    if (mem::is_lent(old.instance)) {
        // A parameter holding an array element: the element cannot change its type,
        // and a fresh record of its own type is the element zeroed.
        if (old.type != type + 1 || old.size != size) raise_error(err::type_mismatch);
        memory(r).fill(old.instance.linear(), 0, size);
        return;
    }
    // A second DIM gives a fresh record rather than losing the old block.
    release(r, rec);
    write_record(r, rec, {mem::allocate_record(r.machine, size), static_cast<uint16_t>(type + 1), size});
}

void prim_erase_record(Run& r) { release(r, operand(r)); }

void push_record(Run& r, const Record& v) {
    r.sp += 8;
    store32(r.sp, static_cast<int32_t>(v.instance.as_u32()));
    store16(r.sp + 4, v.type);
    store16(r.sp + 6, v.size);
}

Record pop_record(Run& r) {
    Record v{FarPtr::from_u32(static_cast<uint32_t>(load32(r.sp))), load16(r.sp + 4), load16(r.sp + 6)};
    r.sp -= 8;
    return v;
}

void prim_record_ref(Run& r) { push_record(r, dimensioned(r, operand(r))); }

void prim_record_at(Run& r) {
    uint16_t type = operand(r);
    uint16_t size = type_size(r, type);
    if (size == 0) raise_error(err::type_undefined);
    FarPtr at = FarPtr::from_u32(static_cast<uint32_t>(load32(r.sp)));
    r.sp -= 8;
    push_record(r, {at, static_cast<uint16_t>(type + 1), size});
}

// Only records of one type are assigned to each other; the source may overlap.
void prim_record_copy(Run& r) {
    Record from = pop_record(r);
    Record to = pop_record(r);
    if (from.type != to.type || from.size != to.size) raise_error(err::type_mismatch);
    memory(r).move(to.instance.linear(), from.instance.linear(), to.size);
}

// SWAP of two whole records exchanges their contents, so an array element keeps
// its place and a record variable its address.
void prim_swap_records(Run& r) {
    Record b = pop_record(r);
    Record a = pop_record(r);
    if (a.type != b.type || a.size != b.size) raise_error(err::type_mismatch);
    uint32_t at = a.instance.linear();
    uint32_t other = b.instance.linear();
    if (at == other) return;
    uint8_t x[256];
    uint8_t y[256];
    for (uint32_t done = 0; done < a.size;) {
        uint32_t n = std::min<uint32_t>(sizeof x, a.size - done);
        memory(r).read_block(at + done, x, n);
        memory(r).read_block(other + done, y, n);
        memory(r).write_block(at + done, y, n);
        memory(r).write_block(other + done, x, n);
        done += n;
    }
}

// LEN and VARPTR of a whole record on top (a record array element).
void prim_record_length(Run& r) { push_int(r, pop_record(r).size); }
void prim_record_address(Run& r) { push_far(r, pop_record(r).instance); }

void prim_type_size(Run& r) { push_int(r, type_size(r, operand(r))); }
void prim_record_size(Run& r) { push_int(r, record_of(r, operand(r)).size); }
void prim_ref_record(Run& r) { push_far(r, dimensioned(r, operand(r)).instance); }

void release_array(Run& r, uint16_t array);

// DIM T: a[n] or T: a[n1, ..., nk]: records 0 (or the option base) to n in each
// index, all zero; `sizes` holds the k sizes, none for one index.
void dim_record_array(Run& r, uint16_t type, uint16_t array, int64_t count, const uint16_t* sizes, uint16_t n) {
    uint16_t size = type_size(r, type);
    if (size == 0) raise_error(err::type_undefined);
    if (count <= 0 || count * size > 0xFFFF0) raise_error(err::dim_too_big);
    FarPtr block = mem::allocate_record_block(r.machine, kArrayHeaderBytes + static_cast<uint32_t>(count) * size);
    memory(r).write32(block.linear(), static_cast<uint32_t>(count));
    for (uint16_t k = 0; k < n; ++k) memory(r).write16(block.linear() + 4 + 2u * k, sizes[k]);
    release_array(r, array);
    write_array_slot(r, array, {block, static_cast<uint16_t>(type + 1), size});
}

void prim_dim_record_array(Run& r) {
    uint16_t type = operand(r);
    uint16_t array = operand(r);
    int32_t last = pop_int(r);
    dim_record_array(r, type, array, int64_t{last} + 1 - r.option_base, nullptr, 0);
}

void prim_dim_record_array_n(Run& r) {
    uint16_t type = operand(r);
    uint16_t array = operand(r);
    uint16_t n = operand(r);
    if (n < 2 || n > kMostIndices) raise_error(err::dimensions_wrong);
    uint16_t sizes[kMostIndices];
    const uint8_t* first = r.sp - 8 * (n - 1);
    int64_t count = 1;
    for (uint16_t k = 0; k < n; ++k) {
        int64_t extent = int64_t{load32(first + 8 * k)} + 1 - r.option_base;
        if (extent <= 0 || extent > 0xFFFF) raise_error(err::dim_too_big);
        sizes[k] = static_cast<uint16_t>(extent);
        count *= extent;
        if (count > 0xFFFF0) raise_error(err::dim_too_big);
    }
    r.sp -= 8 * n;
    dim_record_array(r, type, array, count, sizes, n);
}

// A record variable still holding an element of a block that goes away (a VAR
// parameter whose array is erased or dimensioned again) loses it instead of
// reaching into freed memory.
void forget_lent(Run& r, FarPtr block) {
    if (block.is_null() || r.store.storage_area(kRecordKind).is_null()) return;
    uint32_t first = block.linear();
    uint32_t end = first + (uint32_t{r.machine.dos().block_size(block.segment)} << 4);
    uint16_t count = r.store.storage_count(kRecordKind);
    for (uint16_t k = 0; k < count; ++k) {
        auto rec = static_cast<uint16_t>(k * 8);
        FarPtr instance = record_of(r, rec).instance;
        if (mem::is_lent(instance) && instance.linear() >= first && instance.linear() < end) write_record(r, rec, {});
    }
}

void release_array(Run& r, uint16_t array) {
    FarPtr block = array_slot(r, array).instance;
    forget_lent(r, block);
    mem::release_record(r.machine, block);
    write_array_slot(r, array, {});
}

void prim_erase_record_array(Run& r) { release_array(r, operand(r)); }

template <bool Folded>
void prim_record_array_element(Run& r) {
    uint16_t array = operand(r);
    push_record(r, array_element(r, array, pop_int(r), Folded));
}

template <bool Folded>
void prim_push_recarr_int(Run& r) {
    Layout l;
    uint32_t at = array_record_element<Folded>(r, kIntElementKind, l);
    push_int(r, read_int(r, at, l));
}
template <bool Folded>
void prim_push_recarr_real(Run& r) {
    Layout l;
    uint32_t at = array_record_element<Folded>(r, kRealElementKind, l);
    push_real(r, read_real(r, at, l));
}
template <bool Folded>
void prim_push_recarr_string(Run& r) {
    Layout l;
    uint32_t at = array_record_element<Folded>(r, kStringElementKind, l);
    push_far(r, read_string(r, at, l));
}
// [index][value]: the value comes off first.
template <bool Folded>
void prim_store_recarr_int(Run& r) {
    int32_t value = pop_int(r);
    Layout l;
    uint32_t at = array_record_element<Folded>(r, kIntElementKind, l);
    write_int(r, at, l, value);
}
template <bool Folded>
void prim_store_recarr_real(Run& r) {
    double value = pop_real(r);
    Layout l;
    uint32_t at = array_record_element<Folded>(r, kRealElementKind, l);
    write_real(r, at, l, value);
}
template <bool Folded>
void prim_store_recarr_string(Run& r) {
    FarPtr value = pop_far(r);
    Layout l;
    uint32_t at = array_record_element<Folded>(r, kStringElementKind, l);
    write_string(r, at, l, value);
}

// ---- records passed to VAR parameters ----

void prim_record_argument(Run& r) {
    uint16_t rec = operand(r);
    slot_linear(r, kRecordKind, rec);
    push_far(r, r.store.storage_area(kRecordKind) + rec);
}

// [caller's slot][17][1091][rec][frame offset]: the parameter's name takes the
// caller's record for the call, as a VAR array parameter takes the array;
// [element][18][1091]...: it borrows the array element.
void prim_var_param_record(Run& r) {
    uint16_t rec = operand(r);
    uint16_t offset = operand(r);
    int32_t code = pop_int(r);
    if (code != kRecordKind && code != kRecordArrayKind) raise_error(err::parameter_mismatch);
    Record element{};
    FarPtr argument{};
    if (code == kRecordArrayKind)
        element = pop_record(r);
    else
        argument = pop_far(r);
    slot_linear(r, kRecordKind, rec);
    FarPtr parameter = r.store.storage_area(kRecordKind) + rec;
    uint8_t* s = local_at(r, offset);
    std::memcpy(s, r.host(parameter), 8);
    store32(s + 8, static_cast<int32_t>(argument.as_u32()));
    store32(s + 12, static_cast<int32_t>(parameter.as_u32()));
    store16(s + 16, static_cast<uint16_t>(slot::kRecord));
    if (code == kRecordArrayKind)
        write_record(r, rec, element);
    else
        std::memmove(r.host(parameter), r.host(argument), 8);
}

// At the return the caller's variable gets what the procedure made of the record
// (another DIM included), and the parameter's name its own record back.
void restore_record_slot(Run& r, FarPtr slot_far) {
    const uint8_t* s = r.host(slot_far);
    FarPtr caller = FarPtr::from_u32(static_cast<uint32_t>(load32(s + 8)));
    FarPtr parameter = FarPtr::from_u32(static_cast<uint32_t>(load32(s + 12)));
    if (caller == parameter) return;
    if (!caller.is_null()) std::memmove(r.host(caller), r.host(parameter), 8);
    std::memmove(r.host(parameter), s, 8);
}

// ---- elements of a record variable ----

void prim_push_rec_int(Run& r) {
    Layout l;
    uint32_t at = record_element(r, kIntElementKind, l);
    push_int(r, read_int(r, at, l));
}
void prim_push_rec_real(Run& r) {
    Layout l;
    uint32_t at = record_element(r, kRealElementKind, l);
    push_real(r, read_real(r, at, l));
}
void prim_push_rec_string(Run& r) {
    Layout l;
    uint32_t at = record_element(r, kStringElementKind, l);
    push_far(r, read_string(r, at, l));
}
void prim_store_rec_int(Run& r) {
    Layout l;
    uint32_t at = record_element(r, kIntElementKind, l);
    write_int(r, at, l, pop_int(r));
}
void prim_store_rec_real(Run& r) {
    Layout l;
    uint32_t at = record_element(r, kRealElementKind, l);
    write_real(r, at, l, pop_real(r));
}
void prim_store_rec_string(Run& r) {
    Layout l;
    uint32_t at = record_element(r, kStringElementKind, l);
    write_string(r, at, l, pop_far(r));
}

// ---- elements at an address: [address] or [address][value] on the stack ----

void prim_peek_elem_int(Run& r) {
    Layout l;
    uint32_t at = element_at(r, kIntElementKind, top_int(r), l);
    set_top_int(r, read_int(r, at, l));
}
void prim_peek_elem_real(Run& r) {
    Layout l;
    uint32_t at = element_at(r, kRealElementKind, top_int(r), l);
    set_top_real(r, read_real(r, at, l));
}
void prim_peek_elem_string(Run& r) {
    Layout l;
    uint32_t at = element_at(r, kStringElementKind, top_int(r), l);
    set_top_int(r, static_cast<int32_t>(read_string(r, at, l).as_u32()));
}
void prim_poke_elem_int(Run& r) {
    int32_t value = pop_int(r);
    Layout l;
    uint32_t at = element_at(r, kIntElementKind, pop_int(r), l);
    write_int(r, at, l, value);
}
void prim_poke_elem_real(Run& r) {
    double value = pop_real(r);
    Layout l;
    uint32_t at = element_at(r, kRealElementKind, pop_int(r), l);
    write_real(r, at, l, value);
}
void prim_poke_elem_string(Run& r) {
    FarPtr value = pop_far(r);
    Layout l;
    uint32_t at = element_at(r, kStringElementKind, pop_int(r), l);
    write_string(r, at, l, value);
}

}  // namespace

// ---- clearing: every record's block goes back to DOS ----

void clear_records(Run& r) {
    r.declaring_type = 0;
    if (!r.store.storage_area(kRecordKind).is_null()) {
        uint16_t count = r.store.storage_count(kRecordKind);
        for (uint16_t k = 0; k < count; ++k) release(r, static_cast<uint16_t>(k * 8));
    }
    if (!r.store.storage_area(kRecordArrayKind).is_null()) {
        uint16_t count = r.store.storage_count(kRecordArrayKind);
        for (uint16_t k = 0; k < count; ++k) release_array(r, static_cast<uint16_t>(k * 8));
    }
}

void register_record_primitives(PrimitiveTable& t) {
    t.set(tok::type_decl, prim_type_decl);
    t.set(tok::end_type, prim_end_type);
    t.set(tok::member_long, prim_member<kLong>);
    t.set(tok::member_word, prim_member<kWord>);
    t.set(tok::member_card, prim_member<kCard>);
    t.set(tok::member_byte, prim_member<kByte>);
    t.set(tok::member_ubyte, prim_member<kUbyte>);
    t.set(tok::member_double, prim_member<kDouble>);
    t.set(tok::member_single, prim_member<kSingle>);
    t.set(tok::member_string, prim_member_string);
    t.set(tok::dim_record, prim_dim_record);
    t.set(tok::erase_record, prim_erase_record);
    t.set(tok::record_ref, prim_record_ref);
    t.set(tok::record_at, prim_record_at);
    t.set(tok::record_copy, prim_record_copy);
    t.set(tok::type_size, prim_type_size);
    t.set(tok::record_size, prim_record_size);
    t.set(tok::ref_record, prim_ref_record);
    t.set(tok::push_rec_int, prim_push_rec_int);
    t.set(tok::push_rec_real, prim_push_rec_real);
    t.set(tok::push_rec_string, prim_push_rec_string);
    t.set(tok::store_rec_int, prim_store_rec_int);
    t.set(tok::store_rec_real, prim_store_rec_real);
    t.set(tok::store_rec_string, prim_store_rec_string);
    t.set(tok::peek_elem_int, prim_peek_elem_int);
    t.set(tok::peek_elem_real, prim_peek_elem_real);
    t.set(tok::peek_elem_string, prim_peek_elem_string);
    t.set(tok::poke_elem_int, prim_poke_elem_int);
    t.set(tok::poke_elem_real, prim_poke_elem_real);
    t.set(tok::poke_elem_string, prim_poke_elem_string);
    t.set(tok::dim_record_array, prim_dim_record_array);
    t.set(tok::erase_record_array, prim_erase_record_array);
    t.set(tok::record_array_element, prim_record_array_element<false>);
    t.set(tok::push_recarr_int, prim_push_recarr_int<false>);
    t.set(tok::push_recarr_real, prim_push_recarr_real<false>);
    t.set(tok::push_recarr_string, prim_push_recarr_string<false>);
    t.set(tok::store_recarr_int, prim_store_recarr_int<false>);
    t.set(tok::store_recarr_real, prim_store_recarr_real<false>);
    t.set(tok::store_recarr_string, prim_store_recarr_string<false>);
    t.set(tok::dim_record_array_n, prim_dim_record_array_n);
    t.set(tok::record_array_indices, prim_record_array_indices);
    t.set(tok::record_array_element_n, prim_record_array_element<true>);
    t.set(tok::push_recarr_int_n, prim_push_recarr_int<true>);
    t.set(tok::push_recarr_real_n, prim_push_recarr_real<true>);
    t.set(tok::push_recarr_string_n, prim_push_recarr_string<true>);
    t.set(tok::store_recarr_int_n, prim_store_recarr_int<true>);
    t.set(tok::store_recarr_real_n, prim_store_recarr_real<true>);
    t.set(tok::store_recarr_string_n, prim_store_recarr_string<true>);
    t.set(tok::record_element_argument_n, prim_record_array_element<true>);
    t.set(tok::record_argument, prim_record_argument);
    t.set(tok::var_param_record, prim_var_param_record);
    // As a VAR argument the element goes on the stack as a whole record.
    t.set(tok::record_element_argument, prim_record_array_element<false>);
    t.set(tok::record_address, prim_record_address);
    t.set(tok::record_length, prim_record_length);
    t.set(tok::swap_records, prim_swap_records);
    t.restore_record = restore_record_slot;
}

}  // namespace lyn::runtime
