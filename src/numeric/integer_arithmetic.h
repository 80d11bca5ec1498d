// 32-bit integer arithmetic as the language defines it: wrapping, truncating
// division, logical shifts, rotations, bit tests, narrowing.
#pragma once
#include <bit>
#include <cstdint>

#include "errors/run_error.h"

namespace lyn::numeric::integer {

using errors::raise_error;

// Integer operations whose results are defined for operands where plain C++ would overflow or
// shift too far. Most work on unsigned or 64-bit values and cast back, as wrap does by keeping the
// low 32 bits: adding 1 to the largest int32_t gives the smallest. The 16-bit shifts and rotations
// use the low half of the operand and return it sign-extended, while the 8-bit ones return 0 to
// 255. Division by zero and range violations go to raise_error.
inline int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
inline int32_t add(int32_t a, int32_t b) { return wrap(int64_t{a} + b); }
inline int32_t subtract(int32_t a, int32_t b) { return wrap(int64_t{a} - b); }
inline int32_t multiply(int32_t a, int32_t b) {
    // Signed overflow would be undefined; the low 32 bits are the same for an unsigned product, so
    // 65536 * 65536 gives 0.
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t negate(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }
inline int32_t divide(int32_t a, int32_t b) {
    // The division below relies on raise_error not returning.
    if (b == 0) raise_error(err::divide_by_zero);
    if (b == -1) return negate(a);  // INT_MIN / -1 wraps
    return a / b;
}
inline int32_t remainder(int32_t a, int32_t b) {
    if (b == 0) raise_error(err::divide_by_zero);
    // The smallest int32_t % -1 is undefined in C++, although the true remainder is 0.
    if (b == -1) return 0;
    return a % b;
}
inline int32_t shift_left(int32_t a, int32_t n) {
    // A negative count becomes a huge unsigned one and so gives 0, as does any count of 32 or
    // more.
    uint32_t c = static_cast<uint32_t>(n);
    return c >= 32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(a) << c);
}
inline int32_t shift_right(int32_t a, int32_t n) {
    uint32_t c = static_cast<uint32_t>(n);
    // The unsigned operand makes zeros enter from the left: -1 shifted by 28 is 15.
    return c >= 32 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(a) >> c);
}
inline int32_t rotate_left(int32_t a, int32_t n) {
    // Masking also handles negative counts: -1 becomes 31, which is one step to the right.
    return static_cast<int32_t>(std::rotl(static_cast<uint32_t>(a), n & 31));
}
inline int32_t rotate_right(int32_t a, int32_t n) {
    return static_cast<int32_t>(std::rotr(static_cast<uint32_t>(a), n & 31));
}
inline int32_t sign_extend16(int32_t a) { return static_cast<int16_t>(static_cast<uint16_t>(a)); }
inline int32_t zero_extend16(int32_t a) { return static_cast<uint16_t>(a); }
inline int32_t low_byte(int32_t a) { return static_cast<uint8_t>(a); }
inline int32_t shift_left16(int32_t a, int32_t n) {
    uint32_t c = static_cast<uint32_t>(n);
    // The promoted value still fits an int at the largest count, 15. Bit 15 of the result becomes
    // the sign: 0x4000 shifted by 1 gives -32768.
    return c >= 16 ? 0 : sign_extend16(static_cast<int32_t>(static_cast<uint16_t>(a) << c));
}
inline int32_t shift_right16(int32_t a, int32_t n) {
    uint32_t c = static_cast<uint32_t>(n);
    // Zero-extending first keeps the shift logical: -32768 shifted by 15 is 1, not -1.
    return c >= 16 ? 0 : sign_extend16(static_cast<uint16_t>(a) >> c);
}
inline int32_t rotate_left16(int32_t a, int32_t n) {
    return sign_extend16(std::rotl(static_cast<uint16_t>(a), n & 15));
}
inline int32_t rotate_right16(int32_t a, int32_t n) {
    return sign_extend16(std::rotr(static_cast<uint16_t>(a), n & 15));
}
inline int32_t shift_left8(int32_t a, int32_t n) {
    uint32_t c = static_cast<uint32_t>(n);
    // The outer cast drops bits pushed past bit 7: 0xC0 shifted by 1 gives 0x80.
    return c >= 8 ? 0 : static_cast<uint8_t>(static_cast<uint8_t>(a) << c);
}
inline int32_t shift_right8(int32_t a, int32_t n) {
    uint32_t c = static_cast<uint32_t>(n);
    return c >= 8 ? 0 : static_cast<uint8_t>(a) >> c;
}
inline int32_t rotate_left8(int32_t a, int32_t n) { return std::rotl(static_cast<uint8_t>(a), n & 7); }
inline int32_t rotate_right8(int32_t a, int32_t n) { return std::rotr(static_cast<uint8_t>(a), n & 7); }
inline int32_t bit_set(int32_t a, int32_t n) {
    // Bit numbers are taken modulo 32, so 33 sets bit 1.
    return static_cast<int32_t>(static_cast<uint32_t>(a) | (1u << (n & 31)));
}
inline int32_t bit_clear(int32_t a, int32_t n) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) & ~(1u << (n & 31)));
}
inline int32_t bit_change(int32_t a, int32_t n) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) ^ (1u << (n & 31)));
}
inline int32_t bit_test(int32_t a, int32_t n) { return (static_cast<uint32_t>(a) >> (n & 31)) & 1 ? -1 : 0; }
inline int32_t swap_halves(int32_t a) { return static_cast<int32_t>(std::rotl(static_cast<uint32_t>(a), 16)); }
inline int32_t high_word(int32_t a) { return sign_extend16(swap_halves(a)); }
inline int32_t high_card(int32_t a) { return zero_extend16(swap_halves(a)); }
inline int32_t make_long(int32_t a, int32_t b) {
    // Cutting b to 16 bits stops its sign from flooding the high half: (1, -1) gives 0x0001FFFF.
    return static_cast<int32_t>((static_cast<uint32_t>(a) << 16) | static_cast<uint16_t>(b));
}
// The smallest int32_t has no positive counterpart and comes back unchanged.
inline int32_t absolute(int32_t a) { return a < 0 ? negate(a) : a; }
inline int32_t sign(int32_t a) { return (a > 0) - (a < 0); }
inline int32_t truth(bool b) { return b ? -1 : 0; }
inline int32_t eqv(int32_t a, int32_t b) { return ~(a ^ b); }
inline int32_t imp(int32_t a, int32_t b) { return ~a | b; }
inline int32_t bound(int32_t x, int32_t lo, int32_t hi) {
    // Both limits are inclusive; if lo exceeds hi, every x raises the error.
    if (x < lo || x > hi) raise_error(err::bound_error);
    return x;
}
// a * b / c on 16-bit values.
inline int32_t scale(int32_t a, int32_t b, int32_t c) {
    int32_t divisor = sign_extend16(c);
    if (divisor == 0) raise_error(err::divide_by_zero);
    // The product is at most 2^30 in magnitude, so it is exact before the division: 1000 * 1000 /
    // 500 gives 2000 although the product exceeds 16 bits.
    int32_t q = sign_extend16(a) * sign_extend16(b) / divisor;
    if (q < -32768 || q > 32767) raise_error(err::overflow);
    return q;
}

}  // namespace lyn::numeric::integer
