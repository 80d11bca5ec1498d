// Array primitives: DIM, ERASE, DIM?, OPTION BASE, element read, store,
// reference and update for every element type, whole arrays as references,
// arguments and VAR parameters, SWAP of whole arrays, and the clearing of
// strings and arrays before a run.
//
// Indices are checked against the descriptor: the index count must match the
// dimension count (11 "Number of dimensions wrong"; any index of an array that
// is not dimensioned is 9), and each index minus the option base must lie below
// its dimension's size as an unsigned value (9 "Array index too big"). Elements
// lie in row order: the last index varies fastest.
//
// A reference to an element or a whole array is a far address in the low half
// of its value-stack entry; the high half carries the bit of a boolean element
// and the element type of a whole array.
#include <cstring>

#include "program/program_store.h"
#include "machine/machine.h"
#include "numeric/integer_arithmetic.h"
#include "numeric/real_arithmetic.h"
#include "runtime/run_state.h"
#include "runtime/memory/array_store.h"
#include "runtime/memory/string_functions.h"
#include "runtime/memory/string_store.h"

namespace lyn::runtime {

namespace real = numeric::real;

namespace {

using namespace lyn::tokens;
namespace mem = lyn::runtime::memory;
namespace I = numeric::integer;
using mem::ElementType;

constexpr int kFirstArrayKind = 6;

// clang-format off
// Element type by its number in the scalar-kind order.
constexpr ElementType kTypes[] = {ElementType::Double, ElementType::Int32, ElementType::Boolean,
                                  ElementType::Int16,  ElementType::Byte,  ElementType::String};
// clang-format on

mem::ArrayStore& A(Run& r) {
    if (!r.arrays) raise_error(err::function_number_wrong);
    return *r.arrays;
}

// The descriptor of the array named by operand word `ref` of element type `type`.
FarPtr descriptor_far(Run& r, int type, uint16_t ref) { return r.store.storage_area(kFirstArrayKind + type) + ref; }

// 0-based element number of a one-index access.
uint32_t one_index(Run& r, const uint8_t* d, int32_t index) {
    if (d[mem::array_descriptor::kDimensions] != 1)
        raise_error(d[mem::array_descriptor::kDimensions] == 0 ? err::index_too_big : err::dimensions_wrong);
    uint32_t i = static_cast<uint32_t>(index) - r.option_base;
    if (i >= static_cast<uint32_t>(load32(d + mem::array_descriptor::kSizes))) raise_error(err::index_too_big);
    return i;
}

// 0-based element number of `n` indices at `first` (first index deepest on the stack).
uint32_t many_indices(Run& r, const uint8_t* d, const uint8_t* first, unsigned n) {
    uint8_t dimensions = d[mem::array_descriptor::kDimensions];
    if (dimensions != n) raise_error(dimensions == 0 ? err::index_too_big : err::dimensions_wrong);
    if (n == 1) return one_index(r, d, load32(first));
    uint32_t linear = 0;
    for (unsigned k = 0; k < n; ++k) {
        uint32_t i = static_cast<uint32_t>(load32(first + 8 * k)) - r.option_base;
        uint32_t size = load16(d + mem::array_descriptor::kSizes + 2 * k);
        if (i >= size) raise_error(err::index_too_big);
        linear = linear * size + i;
    }
    return linear;
}

struct Element {
    FarPtr at;    // the element, or the byte of a boolean element
    uint8_t bit;  // boolean elements: the bit in that byte
};

Element element_of(Run& r, int type, FarPtr descriptor, uint32_t index) {
    auto& memory = r.machine.memory();
    Element e{mem::element_address(memory, descriptor, index, kTypes[type]), 0};
    if (kTypes[type] == ElementType::Boolean) e.bit = static_cast<uint8_t>(index & 7);
    return e;
}

// Pops the index operands of a one-index token [ref] (ip on the operand).
Element pop_element_1(Run& r, int type) {
    FarPtr descriptor = descriptor_far(r, type, operand(r));
    uint32_t i = one_index(r, r.host(descriptor), pop_int(r));
    return element_of(r, type, descriptor, i);
}

// Pops the indices of a token [ref][count].
Element pop_element_n(Run& r, int type) {
    FarPtr descriptor = descriptor_far(r, type, operand(r));
    uint16_t n = operand(r);
    if (n == 0 || n > mem::array_descriptor::kMaxDimensions) raise_error(err::dimensions_wrong);
    r.sp -= 8 * n;
    uint32_t i = many_indices(r, r.host(descriptor), r.sp + 8, n);
    return element_of(r, type, descriptor, i);
}

// ---- reading and writing one element by type ----

void push_element(Run& r, int type, Element e) {
    uint8_t* p = r.host(e.at);
    switch (kTypes[type]) {
        case ElementType::Double: push_real(r, load_real(p)); break;
        case ElementType::Int32: push_int(r, load32(p)); break;
        case ElementType::Boolean: push_int(r, (*p >> e.bit) & 1 ? -1 : 0); break;
        case ElementType::Int16: push_int(r, load16s(p)); break;
        case ElementType::Byte: push_int(r, *p); break;
        case ElementType::String: push_far(r, e.at); break;
    }
}

// Stores the value entry at `value` (already popped) in the element.
void store_element(Run& r, int type, Element e, const uint8_t* value) {
    uint8_t* p = r.host(e.at);
    switch (kTypes[type]) {
        case ElementType::Double: std::memcpy(p, value, 8); break;
        case ElementType::Int32: std::memcpy(p, value, 4); break;
        case ElementType::Boolean:
            if (load32(value) != 0)
                *p = static_cast<uint8_t>(*p | (1u << e.bit));
            else
                *p = static_cast<uint8_t>(*p & ~(1u << e.bit));
            break;
        case ElementType::Int16: std::memcpy(p, value, 2); break;
        case ElementType::Byte: *p = *value; break;
        case ElementType::String:
            if (!r.strings) raise_error(err::function_number_wrong);
            mem::assign_string(*r.strings, e.at, FarPtr::from_u32(static_cast<uint32_t>(load32(value))));
            break;
    }
}

// The fast path of one-index numeric reads and stores (sieves, sorts): the
// element's host address straight from the descriptor.
template <int Type>
uint8_t* numeric_element_1(Run& r, int32_t index) {
    static_assert(kTypes[Type] != ElementType::Boolean && kTypes[Type] != ElementType::String);
    const uint8_t* d = r.host(descriptor_far(r, Type, operand(r)));
    uint32_t byte = one_index(r, d, index) << mem::kElementShift[Type];
    uint16_t segment = load16(d + mem::array_descriptor::data_segment_offset(1));
    if (d[mem::array_descriptor::kDataSegments] != 0)
        segment = load16(r.memory + (uint32_t{segment} << 4) + ((byte >> 16) << 1));
    return r.memory + (uint32_t{segment} << 4) + (byte & 0xFFFF);
}

template <int Type>
void prim_push_elem(Run& r) {
    if constexpr (kTypes[Type] == ElementType::Int32) {
        set_top_int(r, load32(numeric_element_1<Type>(r, top_int(r))));
    } else if constexpr (kTypes[Type] == ElementType::Double) {
        set_top_real(r, load_real(numeric_element_1<Type>(r, top_int(r))));
    } else {
        Element e = pop_element_1(r, Type);
        push_element(r, Type, e);
    }
}
template <int Type>
void prim_push_elem_n(Run& r) {
    Element e = pop_element_n(r, Type);
    push_element(r, Type, e);
}

template <int Type>
void prim_store_elem(Run& r) {
    if constexpr (kTypes[Type] == ElementType::Int32 || kTypes[Type] == ElementType::Double) {
        uint8_t* p = numeric_element_1<Type>(r, load32(r.sp - 8));
        std::memcpy(p, r.sp, mem::kElementBytes[Type]);
        r.sp -= 16;
        return;
    }
    uint8_t value[8];
    std::memcpy(value, r.sp, 8);
    r.sp -= 8;
    Element e = pop_element_1(r, Type);
    store_element(r, Type, e, value);
}
template <int Type>
void prim_store_elem_n(Run& r) {
    uint8_t value[8];
    std::memcpy(value, r.sp, 8);
    r.sp -= 8;
    Element e = pop_element_n(r, Type);
    store_element(r, Type, e, value);
}

// ARRPTR and VARPTR convert the reference to a number: that number is the far
// address alone, a 32-bit value, without the bit or type of the high half.
bool reference_is_converted(Run& r) { return load16(r.ip) == program::primitive_address(tok::int_to_real); }

void push_reference(Run& r, Element e) {
    push_far(r, e.at);
    if (!reference_is_converted(r)) store32(r.sp + 4, e.bit);
}
template <int Type>
void prim_ref_elem(Run& r) {
    push_reference(r, pop_element_1(r, Type));
}
template <int Type>
void prim_ref_elem_n(Run& r) {
    push_reference(r, pop_element_n(r, Type));
}

// ---- DIM, ERASE, DIM?, OPTION BASE ----

template <int Type>
void prim_dim(Run& r) {
    FarPtr descriptor = descriptor_far(r, Type, operand(r));
    A(r).create_1d(descriptor, kTypes[Type], pop_int(r), r.option_base);
}

template <int Type>
void prim_dim_n(Run& r) {
    FarPtr descriptor = descriptor_far(r, Type, operand(r));
    uint16_t n = operand(r);
    if (n == 0 || n > mem::array_descriptor::kMaxDimensions) raise_error(err::dim_too_big);
    int32_t bounds[mem::array_descriptor::kMaxDimensions];
    r.sp -= 8 * n;
    for (unsigned k = 0; k < n; ++k) bounds[k] = load32(r.sp + 8 + 8 * k);
    A(r).create(descriptor, kTypes[Type], std::span<const int32_t>(bounds, n), r.option_base);
}

template <int Type>
void prim_erase(Run& r) {
    FarPtr descriptor = descriptor_far(r, Type, operand(r));
    A(r).erase(descriptor, kTypes[Type]);
}

void prim_option_base(Run& r) { r.option_base = pop_int(r) != 0 ? 1 : 0; }

// ---- whole arrays ----

template <int Type>
void prim_whole_array(Run& r) {
    FarPtr descriptor = descriptor_far(r, Type, operand(r));
    push_far(r, descriptor);
    if (reference_is_converted(r)) return;
    // Every routine that takes a whole array walks its data: a damaged
    // descriptor stops here.
    mem::check_array_data(r.machine, descriptor, kTypes[Type]);
    store32(r.sp + 4, Type);
}

void prim_dim_query(Run& r) {
    FarPtr descriptor = FarPtr::from_u32(static_cast<uint32_t>(top_int(r)));
    set_top_int(r, static_cast<int32_t>(mem::array_element_count(r.machine.memory(), descriptor)));
}

void prim_nothing(Run&) {}

constexpr uint16_t kDescriptorBytes = 16;

// SWAP a(), b(): the descriptors change places.
void prim_swap_arrays(Run& r) {
    int32_t type_b = load32(r.sp + 4);
    FarPtr b = pop_far(r);
    int32_t type_a = load32(r.sp + 4);
    FarPtr a = pop_far(r);
    if (type_a != type_b) raise_error(err::parameter_mismatch);
    uint8_t tmp[kDescriptorBytes];
    std::memcpy(tmp, r.host(a), kDescriptorBytes);
    std::memmove(r.host(a), r.host(b), kDescriptorBytes);
    std::memcpy(r.host(b), tmp, kDescriptorBytes);
}

// VAR a() parameter [frame offset]: the stack holds [argument][code 6-11][parameter].
//   slot: +0 the parameter's own descriptor, saved | +16 caller's descriptor address
//         +20 the parameter's descriptor address   | +24 type 22
void prim_var_param_array(Run& r) {
    int32_t parameter_type = load32(r.sp + 4);
    FarPtr parameter = pop_far(r);
    int32_t code = pop_int(r);
    if (code != kFirstArrayKind + parameter_type) raise_error(err::parameter_mismatch);
    FarPtr argument = pop_far(r);
    uint8_t* s = local_at(r, operand(r));
    std::memcpy(s, r.host(parameter), kDescriptorBytes);
    store32(s + 16, static_cast<int32_t>(argument.as_u32()));
    store32(s + 20, static_cast<int32_t>(parameter.as_u32()));
    store16(s + 24, static_cast<uint16_t>(slot::kArray));
    std::memmove(r.host(parameter), r.host(argument), kDescriptorBytes);
}

// Unwinding the slot: what the procedure made of the array goes back to the
// caller's array, and the parameter's name gets its own array back. When both
// are one array (a procedure passing its parameter on to itself), the
// descriptor stays as it is, so that it never names blocks already released.
void restore_array_slot(Run& r, FarPtr slot_far) {
    const uint8_t* s = r.host(slot_far);
    FarPtr caller = FarPtr::from_u32(static_cast<uint32_t>(load32(s + 16)));
    FarPtr parameter = FarPtr::from_u32(static_cast<uint32_t>(load32(s + 20)));
    if (caller == parameter) return;
    std::memmove(r.host(caller), r.host(parameter), kDescriptorBytes);
    std::memmove(r.host(parameter), s, kDescriptorBytes);
}

// ---- element targets of statements that return values into variables ----
// [value][952][indices][953][store token][array][count]: 952 leaves the value
// where it is, 953 brings it back above the count indices of the store token after it.
void prim_target_release(Run& r) {
    uint16_t n = load16(r.ip + 4);
    if (n == 0 || n > mem::array_descriptor::kMaxDimensions) raise_error(err::dimensions_wrong);
    uint8_t value[8];
    uint8_t* at = r.sp - 8 * n;
    std::memcpy(value, at, 8);
    std::memmove(at, at + 8, 8u * n);
    std::memcpy(r.sp, value, 8);
}

// ---- updates in place: [reference][value][token] ----

struct Ref {
    uint8_t* p;
    uint8_t bit;
};
Ref pop_ref(Run& r) {
    auto bit = static_cast<uint8_t>(load32(r.sp + 4) & 7);
    return {r.host(pop_far(r)), bit};
}

inline int32_t word_of(const uint8_t* v) { return load16s(v); }
inline void set_word(uint8_t* v, int32_t x) { store16(v, static_cast<uint16_t>(x)); }
inline void set_byte(uint8_t* v, int32_t x) { *v = static_cast<uint8_t>(x); }
inline int32_t bit_of(const Ref& e) { return (*e.p >> e.bit) & 1 ? -1 : 0; }
inline void set_bit(const Ref& e, int32_t x) {
    *e.p = x ? static_cast<uint8_t>(*e.p | (1u << e.bit)) : static_cast<uint8_t>(*e.p & ~(1u << e.bit));
}

// An update with a value: x is the popped value, v the element.
#define UPDATE_INT(token, body)    \
    t.set(tok::token, [](Run& r) { \
        int32_t x = pop_int(r);    \
        Ref e = pop_ref(r);        \
        uint8_t* v = e.p;          \
        body;                      \
    })
#define UPDATE_REAL(token, body)   \
    t.set(tok::token, [](Run& r) { \
        double x = pop_real(r);    \
        Ref e = pop_ref(r);        \
        uint8_t* v = e.p;          \
        body;                      \
    })
#define UPDATE_BIT(token, body)    \
    t.set(tok::token, [](Run& r) { \
        int32_t x = pop_int(r);    \
        Ref e = pop_ref(r);        \
        body;                      \
    })
// An update without a value (++ and --).
#define STEP(token, body)          \
    t.set(tok::token, [](Run& r) { \
        uint8_t* v = pop_ref(r).p; \
        body;                      \
    })

void register_updates(PrimitiveTable& t) {
    STEP(inc_real_elem, store_real(v, real::add(load_real(v), 1.0)));
    STEP(dec_real_elem, store_real(v, real::subtract(load_real(v), 1.0)));
    UPDATE_REAL(add_to_real_elem, store_real(v, real::add(load_real(v), x)));
    UPDATE_REAL(sub_from_real_elem, store_real(v, real::subtract(load_real(v), x)));
    UPDATE_REAL(mul_real_elem, store_real(v, real::multiply(load_real(v), x)));
    UPDATE_REAL(div_real_elem, store_real(v, real::divide(load_real(v), x)));

    UPDATE_INT(add_to_long_elem, store32(v, I::add(load32(v), x)));
    UPDATE_INT(sub_from_long_elem, store32(v, I::subtract(load32(v), x)));
    UPDATE_INT(mul_long_elem, store32(v, I::multiply(load32(v), x)));
    UPDATE_INT(div_long_elem, store32(v, I::divide(load32(v), x)));
    UPDATE_INT(or_long_elem, store32(v, load32(v) | x));
    UPDATE_INT(and_long_elem, store32(v, load32(v) & x));
    UPDATE_INT(xor_long_elem, store32(v, load32(v) ^ x));
    UPDATE_INT(shr_long_elem, store32(v, I::shift_right(load32(v), x)));
    UPDATE_INT(shl_long_elem, store32(v, I::shift_left(load32(v), x)));
    STEP(inc_long_elem, store32(v, I::add(load32(v), 1)));
    STEP(dec_long_elem, store32(v, I::subtract(load32(v), 1)));

    UPDATE_BIT(or_bool_elem, set_bit(e, bit_of(e) | x));
    UPDATE_BIT(and_bool_elem, set_bit(e, bit_of(e) & x));
    UPDATE_BIT(xor_bool_elem, set_bit(e, bit_of(e) ^ x));

    UPDATE_INT(add_to_word_elem, set_word(v, I::add(word_of(v), x)));
    UPDATE_INT(sub_from_word_elem, set_word(v, I::subtract(word_of(v), x)));
    UPDATE_INT(mul_word_elem, set_word(v, I::multiply(word_of(v), x)));
    UPDATE_INT(div_word_elem, set_word(v, I::divide(word_of(v), x)));
    UPDATE_INT(or_word_elem, set_word(v, word_of(v) | x));
    UPDATE_INT(and_word_elem, set_word(v, word_of(v) & x));
    UPDATE_INT(xor_word_elem, set_word(v, word_of(v) ^ x));
    UPDATE_INT(shr_word_elem, set_word(v, I::shift_right16(word_of(v), x)));
    UPDATE_INT(shl_word_elem, set_word(v, I::shift_left16(word_of(v), x)));
    STEP(inc_word_elem, set_word(v, word_of(v) + 1));
    STEP(dec_word_elem, set_word(v, word_of(v) - 1));

    UPDATE_INT(add_to_byte_elem, set_byte(v, I::add(*v, x)));
    UPDATE_INT(sub_from_byte_elem, set_byte(v, I::subtract(*v, x)));
    UPDATE_INT(mul_byte_elem, set_byte(v, I::multiply(*v, x)));
    UPDATE_INT(div_byte_elem, set_byte(v, I::divide(*v, x)));
    UPDATE_INT(or_byte_elem, set_byte(v, *v | x));
    UPDATE_INT(and_byte_elem, set_byte(v, *v & x));
    UPDATE_INT(xor_byte_elem, set_byte(v, *v ^ x));
    UPDATE_INT(shr_byte_elem, set_byte(v, I::shift_right8(*v, x)));
    UPDATE_INT(shl_byte_elem, set_byte(v, I::shift_left8(*v, x)));
    STEP(inc_byte_elem, set_byte(v, *v + 1));
    STEP(dec_byte_elem, set_byte(v, *v - 1));
}

#undef UPDATE_INT
#undef UPDATE_REAL
#undef UPDATE_BIT
#undef STEP

// ---- SWAP with an element: [reference a][reference b][token] ----

template <size_t N>
void prim_swap_refs(Run& r) {
    uint8_t* b = pop_ref(r).p;
    uint8_t* a = pop_ref(r).p;
    uint8_t tmp[N];
    std::memcpy(tmp, a, N);
    std::memmove(a, b, N);
    std::memcpy(b, tmp, N);
}

// A boolean variable's byte holds the whole value; an element is one bit of its byte.
void prim_swap_bool_refs(Run& r) {
    uint16_t variables = operand(r);
    Ref b = pop_ref(r);
    Ref a = pop_ref(r);
    auto value = [](const Ref& e, bool variable) { return variable ? bool_value(*e.p) : bit_of(e); };
    auto set = [](const Ref& e, bool variable, int32_t x) {
        if (variable)
            *e.p = x ? 0xFF : 0;
        else
            set_bit(e, x);
    };
    int32_t va = value(a, variables & 1), vb = value(b, variables & 2);
    set(a, variables & 1, vb);
    set(b, variables & 2, va);
}

void prim_swap_string_refs(Run& r) {
    FarPtr b = pop_far(r);
    FarPtr a = pop_far(r);
    if (!r.strings) raise_error(err::function_number_wrong);
    mem::swap_strings(*r.strings, a, b);
}

// ---- before a run and at CLEAR ----

}  // namespace

// Every array erased, the store emptied, every string variable "" and the
// option base 0. Arrays go first: erasing marks string blocks dead, which
// must happen while their arenas still exist.
void clear_strings_and_arrays(Run& r) {
    auto& memory = r.machine.memory();
    if (r.arrays) {
        for (int type = 0; type < 6; ++type) {
            FarPtr area = r.store.storage_area(kFirstArrayKind + type);
            if (area.is_null()) continue;
            uint32_t count = r.store.storage_count(kFirstArrayKind + type);
            for (uint32_t k = 0; k < count; ++k)
                r.arrays->erase(area + static_cast<uint16_t>(k * kDescriptorBytes), kTypes[type]);
        }
    }
    if (r.strings) {
        r.strings->clear();
        FarPtr area = r.store.storage_area(5);
        if (!area.is_null()) {
            uint32_t count = r.store.storage_count(5);
            FarPtr empty = r.strings->empty_string();
            for (uint32_t k = 0; k < count; ++k) memory.write32(area.linear() + 4 * k, empty.as_u32());
        }
    }
    r.option_base = 0;
}

void register_array_primitives(PrimitiveTable& t) {
    t.restore_array = restore_array_slot;

    // clang-format off
    // Per element type:  read           store            reference        DIM             ERASE
    //                    read n         store n          reference n      DIM n           whole array
#define ARRAY_TOKENS(T, push, store, ref, dim, erase, push_n, store_n, ref_n, dim_n, whole) \
    if (tok::push != tok::ref) t.set(tok::push, prim_push_elem<T>);                              \
    t.set(tok::store, prim_store_elem<T>);                                                     \
    t.set(tok::dim, prim_dim<T>);             t.set(tok::erase, prim_erase<T>);                \
    if (tok::push_n != tok::ref_n) t.set(tok::push_n, prim_push_elem_n<T>);                    \
    t.set(tok::store_n, prim_store_elem_n<T>);                                                 \
    t.set(tok::ref_n, prim_ref_elem_n<T>);    t.set(tok::dim_n, prim_dim_n<T>);                \
    t.set(tok::whole, prim_whole_array<T>);   t.set(tok::ref, prim_ref_elem<T>)
    ARRAY_TOKENS(0, push_real_elem, store_real_elem, ref_real_elem, dim_real, erase_real,
                 push_real_elem_n, store_real_elem_n, ref_real_elem_n, dim_real_n, array_real);
    ARRAY_TOKENS(1, push_long_elem, store_long_elem, ref_long_elem, dim_long, erase_long,
                 push_long_elem_n, store_long_elem_n, ref_long_elem_n, dim_long_n, array_long);
    ARRAY_TOKENS(2, push_bool_elem, store_bool_elem, ref_bool_elem, dim_bool, erase_bool,
                 push_bool_elem_n, store_bool_elem_n, ref_bool_elem_n, dim_bool_n, array_bool);
    ARRAY_TOKENS(3, push_word_elem, store_word_elem, ref_word_elem, dim_word, erase_word,
                 push_word_elem_n, store_word_elem_n, ref_word_elem_n, dim_word_n, array_word);
    ARRAY_TOKENS(4, push_byte_elem, store_byte_elem, ref_byte_elem, dim_byte, erase_byte,
                 push_byte_elem_n, store_byte_elem_n, ref_byte_elem_n, dim_byte_n, array_byte);
    // A string element pushes its descriptor, which is its value and its reference at once.
    ARRAY_TOKENS(5, string_elem, store_string_elem, string_elem, dim_string, erase_string,
                 string_elem_n, store_string_elem_n, string_elem_n, dim_string_n, array_string);
#undef ARRAY_TOKENS
    // clang-format on

    t.set(tok::dim_query, prim_dim_query);
    t.set(tok::option_base, prim_option_base);
    t.set(tok::array_argument, prim_nothing);
    t.set(tok::var_param_array, prim_var_param_array);
    t.set(tok::swap_arrays, prim_swap_arrays);
    t.set(tok::swap_real_refs, prim_swap_refs<8>);
    t.set(tok::swap_long_refs, prim_swap_refs<4>);
    t.set(tok::swap_bool_refs, prim_swap_bool_refs);
    t.set(tok::swap_word_refs, prim_swap_refs<2>);
    t.set(tok::swap_byte_refs, prim_swap_refs<1>);
    t.set(tok::swap_string_refs, prim_swap_string_refs);
    t.set(tok::target_hold, prim_nothing);
    t.set(tok::target_release, prim_target_release);
    register_updates(t);
}

}  // namespace lyn::runtime
