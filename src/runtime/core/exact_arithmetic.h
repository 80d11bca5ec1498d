// Exact integer arithmetic for the forms the optimiser puts in place of real arithmetic on
// integers: results live in a whole 64-bit stack entry, so a sum past 32 bits stays what
// the real operation would have given until a check or a conversion to real takes it.
// Results beyond 64 bits saturate: they are far outside 32 bits either way.
#pragma once
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "errors/run_error.h"

namespace lyn::runtime::exact {

inline constexpr int64_t kHigh = std::numeric_limits<int64_t>::max();
inline constexpr int64_t kLow = std::numeric_limits<int64_t>::min();

inline int64_t add(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) [[unlikely]]
        return a < 0 ? kLow : kHigh;
    return r;
}
inline int64_t subtract(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) [[unlikely]]
        return a < 0 ? kLow : kHigh;
    return r;
}
inline int64_t multiply(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) [[unlikely]]
        return (a < 0) != (b < 0) ? kLow : kHigh;
    return r;
}
// Toward zero, as truncating the real quotient does.
inline int64_t divide(int64_t a, int64_t b) {
    if (b == 0) raise_error(err::divide_by_zero);
    if (b == -1) return subtract(0, a);
    return a / b;
}
inline int64_t negate(int64_t a) { return subtract(0, a); }
inline int64_t absolute(int64_t a) { return a < 0 ? negate(a) : a; }

// The value as a 4-byte integer; past 32 bits it is the Overflow of a real-to-integer
// conversion.
inline int32_t narrow(int64_t v) {
    if (v != static_cast<int32_t>(v)) [[unlikely]]
        raise_error(err::overflow);
    return static_cast<int32_t>(v);
}

// To real with the mantissa truncated, as the real arithmetic would have left it.
inline double to_real(int64_t v) {
    if (v == static_cast<int32_t>(v)) [[likely]]
        return static_cast<double>(static_cast<int32_t>(v));
    const bool negative = v < 0;
    uint64_t m = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    const int excess = 64 - std::countl_zero(m) - 53;
    if (excess > 0) m = (m >> excess) << excess;
    const double d = static_cast<double>(m);  // exact: at most 53 significant bits
    return negative ? -d : d;
}

}  // namespace lyn::runtime::exact
