// Real arithmetic on doubles, done on the integer mantissa: results are
// truncated, never rounded; overflow raises "Overflow", underflow gives 0.
// The peephole optimiser folds constants with these same routines.
#pragma once
#include <bit>
#include <cstdint>
#include <utility>

namespace lyn::runtime::real {

inline uint64_t bits_of(double x) { return std::bit_cast<uint64_t>(x); }
inline double from_bits(uint64_t b) { return std::bit_cast<double>(b); }
inline unsigned exponent_field(double x) { return static_cast<unsigned>((bits_of(x) >> 52) & 0x7FF); }
// A number whose exponent field is 0 counts as zero (denormals read as 0).
inline bool is_zero(double x) { return exponent_field(x) == 0; }

// The four operations, the halving and doubling, the comparison and the
// conversion to integers run on every real token, so they are inline here;
// only their failures leave the line.
[[noreturn]] void raise_overflow();
[[noreturn]] void raise_divide_by_zero();

namespace detail {
inline constexpr uint64_t kFraction = (uint64_t{1} << 52) - 1;
inline constexpr uint64_t kHidden = uint64_t{1} << 52;
inline constexpr uint64_t kSign = uint64_t{1} << 63;
inline constexpr int kMaxExponent = 0x7FE;

inline int exponent_of(uint64_t bits) { return static_cast<int>((bits >> 52) & 0x7FF); }

// Sign, biased exponent and a mantissa whose bit 52 is the hidden bit.
inline double assemble(uint64_t sign, int exponent, uint64_t mantissa) {
    if (exponent <= 0) [[unlikely]]
        return from_bits(sign);  // underflow gives zero
    if (exponent > kMaxExponent) [[unlikely]]
        raise_overflow();
    return from_bits(sign | (uint64_t(exponent) << 52) | (mantissa & kFraction));
}
}  // namespace detail

inline double negate(double x) { return from_bits(bits_of(x) ^ detail::kSign); }

// The smaller operand is aligned by shifting its mantissa right, dropping the
// bits shifted out, before the mantissas are added or subtracted.
inline double add(double a, double b) {
    using namespace detail;
    uint64_t ua = bits_of(a), ub = bits_of(b);
    if (exponent_of(ua) == 0) return b;
    if (exponent_of(ub) == 0) return a;
    // Without the sign, the bits order by exponent and then by fraction.
    if ((ua & ~kSign) < (ub & ~kSign)) std::swap(ua, ub);
    int ea = exponent_of(ua);
    int shift = ea - exponent_of(ub);
    if (shift > 52) return from_bits(ua);
    uint64_t ma = (ua & kFraction) | kHidden;
    uint64_t mb = ((ub & kFraction) | kHidden) >> shift;
    uint64_t sign = ua & kSign;
    if ((ua ^ ub) & kSign) {
        uint64_t m = ma - mb;
        if (m == 0) return 0.0;
        int up = std::countl_zero(m) - 11;  // bring the leading bit back to bit 52
        return assemble(sign, ea - up, m << up);
    }
    uint64_t m = ma + mb;
    int carry = static_cast<int>(m >> 53);
    return assemble(sign, ea + carry, m >> carry);
}

inline double subtract(double a, double b) { return add(a, negate(b)); }

inline double multiply(double a, double b) {
    using namespace detail;
    uint64_t ua = bits_of(a), ub = bits_of(b);
    int ea = exponent_of(ua), eb = exponent_of(ub);
    if (ea == 0 || eb == 0) return 0.0;
    uint64_t sign = (ua ^ ub) & kSign;
    unsigned __int128 p = static_cast<unsigned __int128>((ua & kFraction) | kHidden) * ((ub & kFraction) | kHidden);
    // The product of two 53-bit mantissas has 105 or 106 bits.
    int carry = static_cast<int>(static_cast<uint64_t>(p >> 64) >> 41);
    int e = ea + eb - 1023 + carry;
    if (e <= 0) return 0.0;
    return assemble(sign, e, static_cast<uint64_t>(p >> (52 + carry)));
}

// The quotient mantissa is the truncated one: the hardware's rounded quotient is it or one
// above it, which a multiplication tells apart; the long division is the path for the rest.
inline double divide(double a, double b) {
    using namespace detail;
    uint64_t ua = bits_of(a), ub = bits_of(b);
    int ea = exponent_of(ua), eb = exponent_of(ub);
    if (eb == 0) raise_divide_by_zero();
    if (ea == 0) return 0.0;
    uint64_t sign = (ua ^ ub) & kSign;
    uint64_t ma = (ua & kFraction) | kHidden, mb = (ub & kFraction) | kHidden;
    // A smaller dividend mantissa takes one more quotient bit and one less in the exponent.
    int low = ma < mb ? 1 : 0;
    int e = ea - eb + 1023 - low;
    const unsigned __int128 dividend = static_cast<unsigned __int128>(ma) << (52 + low);
    if (e > 0 && e <= kMaxExponent) [[likely]] {
        const uint64_t ur = bits_of(a / b);
        if (exponent_of(ur) == e) {
            uint64_t q = (ur & kFraction) | kHidden;
            if (static_cast<unsigned __int128>(q) * mb > dividend) --q;
            return from_bits(sign | (uint64_t(e) << 52) | (q & kFraction));
        }
    }
    uint64_t q = static_cast<uint64_t>(dividend / mb);
    if (e <= 0) return 0.0;
    return assemble(sign, e, q);
}

// 2 x and x / 2: only the exponent changes.
inline double twice(double x) {
    uint64_t u = bits_of(x);
    int e = detail::exponent_of(u);
    if (e == 0) return 0.0;
    return detail::assemble(u & detail::kSign, e + 1, u);
}

inline double half(double x) {
    uint64_t u = bits_of(x);
    int e = detail::exponent_of(u);
    if (e == 0) return 0.0;
    return detail::assemble(u & detail::kSign, e - 1, u);
}

// -1, 0 or 1, exact; both zeros are equal, and so are denormals, which read as zero.
inline int compare(double a, double b) {
    double x = is_zero(a) ? 0.0 : a, y = is_zero(b) ? 0.0 : b;
    return (x > y) - (x < y);
}

// Real to 32-bit integer by truncation (token 1, assignments, integer parameters).
inline int32_t to_int32(double x) {
    if (is_zero(x)) return 0;
    if (x >= 2147483648.0 || x < -2147483648.0) [[unlikely]]
        raise_overflow();
    return static_cast<int32_t>(x);  // truncates toward zero
}
// Rounds halves away from zero; same range and error as to_int32.
int32_t cint(double x);

namespace detail {
inline constexpr double kTwo52 = 4503599627370496.0;
inline constexpr double kTwo53 = 9007199254740992.0;
// x as a 64-bit integer when it is a whole number below 2^53 in magnitude (zero included).
inline bool whole(double x, int64_t& n) {
    if (!(x > -kTwo53 && x < kTwo53)) return false;
    n = static_cast<int64_t>(x);
    return static_cast<double>(n) == x;
}
inline double signed_zero(bool negative) { return negative ? -0.0 : 0.0; }
}  // namespace detail

// The rounding functions in integers where x has a fraction (below 2^52 in magnitude), else
// x itself: the same bits as the library's, a negative zero where it gives one.
inline double trunc(double x) {
    if (is_zero(x)) return 0.0;
    if (!(x > -detail::kTwo52 && x < detail::kTwo52)) return x;
    const auto n = static_cast<int64_t>(x);
    return n == 0 ? detail::signed_zero(x < 0) : static_cast<double>(n);
}
inline double floor(double x) {
    if (is_zero(x)) return 0.0;
    if (!(x > -detail::kTwo52 && x < detail::kTwo52)) return x;
    const auto n = static_cast<int64_t>(x);
    return static_cast<double>(static_cast<double>(n) > x ? n - 1 : n);
}
inline double ceil(double x) {
    if (is_zero(x)) return 0.0;
    if (!(x > -detail::kTwo52 && x < detail::kTwo52)) return x;
    const auto n = static_cast<int64_t>(x);
    const int64_t c = static_cast<double>(n) < x ? n + 1 : n;
    return c == 0 ? detail::signed_zero(x < 0) : static_cast<double>(c);
}
// x - FIX(x); exact, so the hardware subtraction gives the truncating one's bits.
inline double frac(double x) {
    if (is_zero(x)) return 0.0;
    if (!(x > -detail::kTwo52 && x < detail::kTwo52)) return 0.0;
    const auto n = static_cast<int64_t>(x);
    return n == 0 ? x : x - static_cast<double>(n);
}

// a MOD b = a - FIX(a / b) * b and a DIV b = FIX(a / b). For whole operands below 2^53 every
// step is exact, so the integer remainder and quotient are the truncating steps' results.
double mod_slow(double a, double b);
double int_div_slow(double a, double b);
inline double mod(double a, double b) {
    int64_t n, m;
    if (detail::whole(a, n) && detail::whole(b, m) && m != 0 && !is_zero(a)) [[likely]]
        return static_cast<double>(n % m);
    return mod_slow(a, b);
}
inline double int_div(double a, double b) {
    int64_t n, m;
    if (detail::whole(a, n) && detail::whole(b, m) && m != 0 && !is_zero(a)) [[likely]] {
        const int64_t q = n / m;
        return q == 0 ? detail::signed_zero((a < 0) != (b < 0)) : static_cast<double>(q);
    }
    return int_div_slow(a, b);
}
double round(double x);
// An extended-format result back to a double: 53 bits, halves away from zero. Below the
// smallest normal it is 0, past the largest an infinity (the caller raises its error).
double from_extended(long double x);
// To the 4-byte SINGLE{} form; too large raises "SINGLE{} overflow".
uint32_t to_single(double x);

double power(double base, double exponent);
double power_integer(double base, int32_t exponent);
double square(double x);

}  // namespace lyn::runtime::real
