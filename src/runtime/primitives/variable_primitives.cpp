// Variable primitives outside the run loop's inline set: the update-in-place
// forms of every scalar kind, constants, copies, swaps and references, each
// with its local twin.
#include "numeric/integer_arithmetic.h"
#include "numeric/real_arithmetic.h"
#include "runtime/run_state.h"

namespace lyn::runtime {

namespace real = numeric::real;

namespace {

using namespace lyn::tokens;
namespace I = numeric::integer;

// A variable of a two-variable local twin: offset 0 names a global.
uint8_t* either(Run& r, int kind, const uint8_t* words) {
    // The four bytes at words are a reference word and a frame offset word. A nonzero offset wins
    // and the reference is then ignored, so each side of a pair picks its storage by itself and a
    // local can be paired with a global.
    uint16_t offset = load16(words + 2);
    return offset == 0 ? global_at(r, kind, load16(words)) : local_at(r, offset);
}
FarPtr either_far(Run& r, int kind, const uint8_t* words) {
    uint16_t offset = load16(words + 2);
    return offset == 0 ? global_far(r, kind, load16(words)) : local_far(r, offset);
}

// Each update is written once and registered for the global token and its twin.
#define BOTH(token, kind, body)               \
    t.set(tok::token, [](Run& r) {            \
        uint8_t* v = global_operand(r, kind); \
        body;                                 \
    });                                       \
    t.set(tok::local_##token, [](Run& r) {    \
        uint8_t* v = local_operand(r);        \
        body;                                 \
    })

// Two variables: operands {v, offset, w, offset}.
#define PAIR(token, kind, body)                            \
    t.set(tok::token, [](Run& r) {                         \
        uint8_t* v = global_at(r, kind, load16(r.ip));     \
        uint8_t* w = global_at(r, kind, load16(r.ip + 4)); \
        r.ip += 8;                                         \
        body;                                              \
    });                                                    \
    t.set(tok::local_##token, [](Run& r) {                 \
        uint8_t* v = either(r, kind, r.ip);                \
        uint8_t* w = either(r, kind, r.ip + 4);            \
        r.ip += 8;                                         \
        body;                                              \
    })

// N must be the byte width of the variable's kind. The values move as raw bytes without
// conversion, so a real keeps its exact bit pattern.
template <size_t N>
void swap_bytes(uint8_t* a, uint8_t* b) {
    uint8_t tmp[N];
    std::memcpy(tmp, a, N);
    std::memcpy(a, b, N);
    std::memcpy(b, tmp, N);
}

// Reading extends the sign, so 0xFFFF becomes -1 and the 32-bit arithmetic sees the right value.
inline int32_t word_of(const uint8_t* v) { return load16s(v); }
// Only the low 16 bits are kept: 32767 + 1 gives 0x8000, which word_of reads back as -32768.
inline void set_word(uint8_t* v, int32_t x) { store16(v, static_cast<uint16_t>(x)); }
// The whole 32-bit value is tested before it is narrowed. 256 therefore stores 0xFF, although its
// low byte alone is zero.
inline void set_bool(uint8_t* v, int32_t x) { *v = x ? 0xFF : 0; }

}  // namespace

// The lambdas capture nothing, so they convert to the plain function pointers the table holds. In
// the BOTH forms the code pointer is already past the two operand words when the body runs, and
// the body takes its right-hand value from the value stack. PrimitiveTable::set asserts that a
// token is registered only once.
void register_variable_primitives(PrimitiveTable& t) {
    // ---- 32-bit integers (kind 1); push, store, +1, -1, +=, -= are inline ----
    BOTH(mul_long, 1, store32(v, I::multiply(load32(v), pop_int(r))));
    // The variable is the left operand and the popped value the right one. Swapping them would go
    // unnoticed in the commutative updates but break this one, the subtractions and the shifts.
    BOTH(div_long, 1, store32(v, I::divide(load32(v), pop_int(r))));
    BOTH(and_long, 1, store32(v, load32(v) & pop_int(r)));
    BOTH(or_long, 1, store32(v, load32(v) | pop_int(r)));
    BOTH(xor_long, 1, store32(v, load32(v) ^ pop_int(r)));
    BOTH(shl_long, 1, store32(v, I::shift_left(load32(v), pop_int(r))));
    BOTH(shr_long, 1, store32(v, I::shift_right(load32(v), pop_int(r))));
    BOTH(zero_long, 1, store32(v, 0));
    // The first variable named by the operands is the source and the second the target.
    PAIR(copy_long, 1, std::memcpy(w, v, 4));
    PAIR(swap_long, 1, swap_bytes<4>(v, w));

    // ---- reals (kind 0) ----
    BOTH(inc_real, 0, store_real(v, real::add(load_real(v), 1.0)));
    BOTH(dec_real, 0, store_real(v, real::subtract(load_real(v), 1.0)));
    BOTH(add_to_real, 0, store_real(v, real::add(load_real(v), pop_real(r))));
    BOTH(sub_from_real, 0, store_real(v, real::subtract(load_real(v), pop_real(r))));
    BOTH(mul_real, 0, store_real(v, real::multiply(load_real(v), pop_real(r))));
    BOTH(div_real, 0, store_real(v, real::divide(load_real(v), pop_real(r))));
    BOTH(zero_real, 0, store_real(v, 0.0));
    PAIR(copy_real, 0, std::memcpy(w, v, 8));
    PAIR(swap_real, 0, swap_bytes<8>(v, w));
    // The operands are 12 bytes: the 8-byte constant, the reference at +8 and the frame offset at
    // +10. The global form reads the reference and the local twin the offset, but both must step
    // over all 12.
    t.set(tok::store_real_const, [](Run& r) {
        std::memcpy(global_at(r, 0, load16(r.ip + 8)), r.ip, 8);
        r.ip += 12;
    });
    t.set(tok::local_store_real_const, [](Run& r) {
        std::memcpy(local_at(r, load16(r.ip + 10)), r.ip, 8);
        r.ip += 12;
    });

    // ---- 16-bit integers (kind 3): the arithmetic of the language on the variable's width ----
    BOTH(inc_word, 3, set_word(v, word_of(v) + 1));
    // Wraps at the lower end: -32768 - 1 is stored as 0x7FFF and reads back as 32767.
    BOTH(dec_word, 3, set_word(v, word_of(v) - 1));
    BOTH(add_to_word, 3, set_word(v, I::add(word_of(v), pop_int(r))));
    BOTH(sub_from_word, 3, set_word(v, I::subtract(word_of(v), pop_int(r))));
    BOTH(mul_word, 3, set_word(v, I::multiply(word_of(v), pop_int(r))));
    BOTH(div_word, 3, set_word(v, I::divide(word_of(v), pop_int(r))));
    BOTH(or_word, 3, set_word(v, word_of(v) | pop_int(r)));
    BOTH(and_word, 3, set_word(v, word_of(v) & pop_int(r)));
    BOTH(xor_word, 3, set_word(v, word_of(v) ^ pop_int(r)));
    BOTH(shl_word, 3, set_word(v, I::shift_left16(word_of(v), pop_int(r))));
    BOTH(shr_word, 3, set_word(v, I::shift_right16(word_of(v), pop_int(r))));
    BOTH(zero_word, 3, set_word(v, 0));
    PAIR(copy_word, 3, std::memcpy(w, v, 2));
    PAIR(swap_word, 3, swap_bytes<2>(v, w));
    // The operands are three words: constant, reference, frame offset. The constant is copied as a
    // raw 16-bit pattern, so its sign needs no handling.
    t.set(tok::store_word_const, [](Run& r) {
        store16(global_at(r, 3, load16(r.ip + 2)), load16(r.ip));
        r.ip += 6;
    });
    t.set(tok::local_store_word_const, [](Run& r) {
        store16(local_at(r, load16(r.ip + 4)), load16(r.ip));
        r.ip += 6;
    });

    // ---- bytes (kind 4), 0 to 255 ----
    BOTH(inc_byte, 4, *v = static_cast<uint8_t>(*v + 1));
    // Bytes are unsigned and wrap, so 0 - 1 stores 255.
    BOTH(dec_byte, 4, *v = static_cast<uint8_t>(*v - 1));
    // The byte enters the arithmetic as 0 to 255, and only the low 8 bits of the result are kept:
    // 260 would be stored as 4.
    BOTH(add_to_byte, 4, *v = static_cast<uint8_t>(I::add(*v, pop_int(r))));
    BOTH(sub_from_byte, 4, *v = static_cast<uint8_t>(I::subtract(*v, pop_int(r))));
    BOTH(mul_byte, 4, *v = static_cast<uint8_t>(I::multiply(*v, pop_int(r))));
    BOTH(div_byte, 4, *v = static_cast<uint8_t>(I::divide(*v, pop_int(r))));
    BOTH(or_byte, 4, *v = static_cast<uint8_t>(*v | pop_int(r)));
    BOTH(and_byte, 4, *v = static_cast<uint8_t>(*v & pop_int(r)));
    BOTH(xor_byte, 4, *v = static_cast<uint8_t>(*v ^ pop_int(r)));
    BOTH(shl_byte, 4, *v = static_cast<uint8_t>(I::shift_left8(*v, pop_int(r))));
    BOTH(shr_byte, 4, *v = static_cast<uint8_t>(I::shift_right8(*v, pop_int(r))));
    BOTH(zero_byte, 4, *v = 0);
    PAIR(copy_byte, 4, *w = *v);
    PAIR(swap_byte, 4, swap_bytes<1>(v, w));
    // The constant takes a full operand word even for a byte, so the layout and the 6-byte step
    // match the word form. Only its low byte is stored: 0x012C leaves 0x2C.
    t.set(tok::store_byte_const, [](Run& r) {
        *global_at(r, 4, load16(r.ip + 2)) = static_cast<uint8_t>(load16(r.ip));
        r.ip += 6;
    });
    t.set(tok::local_store_byte_const, [](Run& r) {
        *local_at(r, load16(r.ip + 4)) = static_cast<uint8_t>(load16(r.ip));
        r.ip += 6;
    });

    // ---- booleans (kind 2): any set bit reads as TRUE (-1) ----
    BOTH(push_bool_var, 2, push_int(r, bool_value(*v)));
    BOTH(store_bool, 2, set_bool(v, pop_int(r)));
    BOTH(zero_bool, 2, *v = 0);
    BOTH(true_bool, 2, *v = 0xFF);
    // The variable is widened to -1 or 0 before it meets the full popped value, and set_bool
    // reduces the result to 0xFF or 0. With TRUE in the variable, AND with 4 gives 4, which is
    // stored as TRUE.
    BOTH(or_bool, 2, set_bool(v, bool_value(*v) | pop_int(r)));
    BOTH(and_bool, 2, set_bool(v, bool_value(*v) & pop_int(r)));
    BOTH(xor_bool, 2, set_bool(v, bool_value(*v) ^ pop_int(r)));
    // The byte is copied as it is, not normalised: a 1 stays 1 and still reads as TRUE.
    PAIR(copy_bool, 2, *w = *v);
    PAIR(swap_bool, 2, swap_bytes<1>(v, w));

    // ---- references push far addresses ----
    t.set(tok::ref_real, [](Run& r) {
        push_far(r, global_far(r, 0, load16(r.ip)));
        // The frame offset word is not used for a global but is still part of the operands, so the
        // step is 4 bytes.
        r.ip += 4;
    });
    t.set(tok::ref_long, [](Run& r) {
        push_far(r, global_far(r, 1, load16(r.ip)));
        r.ip += 4;
    });
    t.set(tok::ref_bool, [](Run& r) {
        push_far(r, global_far(r, 2, load16(r.ip)));
        r.ip += 4;
    });
    t.set(tok::ref_word, [](Run& r) {
        push_far(r, global_far(r, 3, load16(r.ip)));
        r.ip += 4;
    });
    t.set(tok::ref_byte, [](Run& r) {
        push_far(r, global_far(r, 4, load16(r.ip)));
        r.ip += 4;
    });
    // One body serves all five kinds, because a local's address depends only on the frame pointer
    // and its offset, while a global's also needs the storage area of its kind.
    for (uint16_t k :
         {tok::local_ref_real, tok::local_ref_long, tok::local_ref_bool, tok::local_ref_word, tok::local_ref_byte})
        t.set(k, [](Run& r) {
            // The address lies in the run stack segment and is worked out from the current fp, so
            // it refers to the variable only as long as its frame exists.
            push_far(r, local_far(r, load16(r.ip + 2)));
            r.ip += 4;
        });
    (void)either_far;
}

#undef BOTH
#undef PAIR

}  // namespace lyn::runtime
