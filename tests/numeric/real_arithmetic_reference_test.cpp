// The inline real arithmetic against a plain reference written the obvious way:
// bit-identical results and the same errors on random operands of every shape.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "numeric/real_arithmetic.h"
#include "errors/run_error.h"

using namespace lyn::runtime;
using namespace lyn::numeric;

namespace {

namespace ref {

// A double is read as a sign in bit 63, an 11-bit exponent biased by 1023 and 52 fraction bits.
// The operations put kHidden back on top of the fraction, so a working mantissa lies between 2^52
// and 2^53 - 1. Exponent 0 counts as zero whatever the fraction holds.
constexpr uint64_t kFraction = (uint64_t{1} << 52) - 1;
constexpr uint64_t kHidden = uint64_t{1} << 52;
constexpr uint64_t kSign = uint64_t{1} << 63;

uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }
double real(uint64_t b) { return std::bit_cast<double>(b); }
int exponent(uint64_t b) { return static_cast<int>((b >> 52) & 0x7FF); }

// Takes m with or without the hidden bit, since the mask drops everything above the fraction. A
// result too small becomes a zero that keeps its sign; one too large raises error 2.
double assemble(uint64_t sign, int e, uint64_t m) {
    if (e <= 0) return real(sign);
    if (e > 0x7FE) raise_error(2);
    return real(sign | (uint64_t(e) << 52) | (m & kFraction));
}

double add(double a, double b) {
    uint64_t ua = bits(a), ub = bits(b);
    int ea = exponent(ua), eb = exponent(ub);
    // A zero operand hands back the other one untouched, so its sign and even a denormal's
    // fraction come through.
    if (ea == 0) return b;
    if (eb == 0) return a;
    // Ordering by magnitude keeps ma - mb from going below zero and lets the result take the sign
    // of the larger operand.
    if (ea < eb || (ea == eb && (ua & kFraction) < (ub & kFraction))) {
        std::swap(ua, ub);
        std::swap(ea, eb);
    }
    int shift = ea - eb;
    // From 53 places on, nothing of the smaller mantissa is left. Leaving here also keeps the
    // shift below 64, the most a 64-bit value allows, as exponents can lie some 2000 apart.
    if (shift > 52) return real(ua);
    uint64_t ma = (ua & kFraction) | kHidden;
    // Bits shifted out are dropped, not rounded.
    uint64_t mb = ((ub & kFraction) | kHidden) >> shift;
    uint64_t sign = ua & kSign;
    if ((ua ^ ub) & kSign) {
        uint64_t m = ma - mb;
        // Exact cancellation gives +0.0 for either sign, and the loop below would never end on 0.
        if (m == 0) return 0.0;
        int up = 0;
        // Brings the leading bit back to bit 52: 1.5 - 1.25 leaves 2^50, which takes two shifts,
        // so exponent 1023 becomes 1021 and the result is 0.25.
        while (!(m & kHidden)) {
            m <<= 1;
            ++up;
        }
        return assemble(sign, ea - up, m);
    }
    uint64_t m = ma + mb;
    // A carry into bit 53 is moved back down: 1.5 + 1.5 gives 3 * 2^52, halved to 1.5 * 2^52 with
    // the exponent one higher, which is 3.0.
    if (m >> 53) {
        m >>= 1;
        ++ea;
    }
    return assemble(sign, ea, m);
}

// The sign flip also reaches zeros: 0.0 - 0.0 becomes add(0.0, -0.0), which returns its second
// operand, -0.0.
double subtract(double a, double b) { return add(a, real(bits(b) ^ kSign)); }

double multiply(double a, double b) {
    uint64_t ua = bits(a), ub = bits(b);
    int ea = exponent(ua), eb = exponent(ub);
    if (ea == 0 || eb == 0) return 0.0;
    unsigned __int128 p = static_cast<unsigned __int128>((ua & kFraction) | kHidden) * ((ub & kFraction) | kHidden);
    int e = ea + eb - 1023;
    uint64_t m;
    // The product of two 53-bit mantissas lies in 2^104 to 2^106. With bit 105 set it is 2 or more
    // and needs one more shift: 1.5 * 1.5 gives 2.25 * 2^104, so m is 1.125 * 2^52 and e rises to
    // 1024.
    if (p >> 105) {
        m = static_cast<uint64_t>(p >> 53);
        ++e;
    } else {
        m = static_cast<uint64_t>(p >> 52);
    }
    // Underflow leaves here as +0.0; assemble would have kept the sign.
    if (e <= 0) return 0.0;
    return assemble((ua ^ ub) & kSign, e, m);
}

double divide(double a, double b) {
    uint64_t ua = bits(a), ub = bits(b);
    int ea = exponent(ua), eb = exponent(ub);
    // The divisor is tested first, so 0 / 0 raises error 1 too.
    if (eb == 0) raise_error(1);
    if (ea == 0) return 0.0;
    uint64_t ma = (ua & kFraction) | kHidden, mb = (ub & kFraction) | kHidden;
    int e = ea - eb + 1023;
    uint64_t q;
    // A quotient below 1 needs one more bit to fill bit 52: for 1 / 1.5, 2^53 / 1.5 gives about
    // 1.333 * 2^52, and e drops to 1022.
    if (ma < mb) {
        q = static_cast<uint64_t>((static_cast<unsigned __int128>(ma) << 53) / mb);
        --e;
    } else {
        q = static_cast<uint64_t>((static_cast<unsigned __int128>(ma) << 52) / mb);
    }
    if (e <= 0) return 0.0;
    return assemble((ua ^ ub) & kSign, e, q);
}

double twice(double x) {
    int e = exponent(bits(x));
    return e == 0 ? 0.0 : assemble(bits(x) & kSign, e + 1, bits(x));
}

// Halving the smallest negative normal number gives -0.0 through assemble, while any zero operand
// gives +0.0.
double half(double x) {
    int e = exponent(bits(x));
    return e == 0 ? 0.0 : assemble(bits(x) & kSign, e - 1, bits(x));
}

// The rounding functions and MOD and DIV as the truncating steps give them.
double trunc(double x) { return exponent(bits(x)) == 0 ? 0.0 : std::trunc(x); }
// Without the exponent test std::floor would turn a negative denormal into -1; here it counts as
// zero.
double floor(double x) { return exponent(bits(x)) == 0 ? 0.0 : std::floor(x); }
double ceil(double x) { return exponent(bits(x)) == 0 ? 0.0 : std::ceil(x); }
double frac(double x) { return exponent(bits(x)) == 0 ? 0.0 : subtract(x, trunc(x)); }
// 7 mod -2 goes through -3.5, -3 and 6 to 1. The errors of divide come through, including error 2
// when the quotient overflows.
double mod(double a, double b) { return subtract(a, multiply(trunc(divide(a, b)), b)); }
double int_div(double a, double b) { return trunc(divide(a, b)); }

int compare(double a, double b) {
    bool za = exponent(bits(a)) == 0, zb = exponent(bits(b)) == 0;
    if (za && zb) return 0;
    double x = za ? 0.0 : a, y = zb ? 0.0 : b;
    // A NaN fails both tests and so compares as 0.
    return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace ref

// The result bits, or 1000 + the error number.
uint64_t outcome(const std::function<double()>& f) {
    // Folding errors into the number lets one ASSERT_EQ check value and error together: error 2
    // becomes 1002. Comparing bits also tells -0.0 from 0.0.
    try {
        return std::bit_cast<uint64_t>(f());
    } catch (const RunError& e) {
        return 1000 + static_cast<uint64_t>(e.number);
    }
}

// Operands of every shape: any bits, zeros and denormals, the exponent extremes,
// and pairs whose exponents lie within a mantissa of each other.
struct Operands {
    std::mt19937_64 rng{20261222};

    // The mask wraps an exponent outside the field: -5 becomes 0x7FB.
    uint64_t with_exponent(int e) { return (rng() & (ref::kSign | ref::kFraction)) | (uint64_t(e & 0x7FF) << 52); }
    uint64_t one() {
        switch (rng() % 7) {
            case 0: return rng();
            case 1: return with_exponent(static_cast<int>(rng() % 3));          // zeros, denormals, the smallest
            case 2: return with_exponent(0x7FD + static_cast<int>(rng() % 3));  // near overflow
            case 3: return with_exponent(1023 + static_cast<int>(rng() % 64) - 32);
            case 4: return std::bit_cast<uint64_t>(static_cast<double>(static_cast<int32_t>(rng() % 2001) - 1000));
            case 5: return whole();
            default: return with_exponent(static_cast<int>(rng() % 0x800));
        }
    }
    // Whole numbers of any size up to past 2^53, and halves near the rounding edges.
    uint64_t whole() {
        const int width = static_cast<int>(rng() % 56);
        // Keeps the top width bits. The shift is split because width 0 needs 64 places in all,
        // more than a single shift may take.
        auto n = static_cast<int64_t>(rng() >> (64 - width - 1) >> 1);
        if (rng() & 1) n = -n;
        double x = static_cast<double>(n);
        if (rng() % 4 == 0) x += (rng() & 1) ? 0.5 : -0.25;
        return std::bit_cast<uint64_t>(x);
    }
    std::pair<double, double> pair() {
        uint64_t a = one(), b;
        switch (rng() % 4) {
            // Exponents from 60 below to 59 above a's fall on both sides of the 52-place limit in
            // add.
            case 0: b = with_exponent(ref::exponent(a) + static_cast<int>(rng() % 120) - 60); break;
            case 1: b = a ^ (rng() % 16) ^ (rng() & ref::kSign); break;  // nearly equal, either sign
            case 2:
                // Unless the exponent wraps, the two add up to 2044 to 2048, about twice the bias,
                // so normal operands multiply to between 2^-2 and 2^4.
                b = with_exponent(static_cast<int>(2046 - ref::exponent(a) + static_cast<int>(rng() % 5)) - 2);
                break;
            default: b = one(); break;
        }
        return {std::bit_cast<double>(a), std::bit_cast<double>(b)};
    }
};

// LYN_REAL_PAIRS sets the number of operand pairs (run hundreds of millions in a Release
// build before changing a fast path: LYN_REAL_PAIRS=300000000 lyn_tests --gtest_filter=Real*).
int pair_count() {
    const char* n = std::getenv("LYN_REAL_PAIRS");
    return n ? std::atoi(n) : 400000;
}

TEST(RealArithmeticReference, BitIdenticalOnRandomOperands) {
    Operands gen;
    const int pairs = pair_count();
    for (int i = 0; i < pairs; ++i) {
        auto [a, b] = gen.pair();
        // The operands are shown as bit patterns in decimal, so a failing pair can be rebuilt
        // exactly.
        std::string at = std::to_string(std::bit_cast<uint64_t>(a)) + ", " + std::to_string(std::bit_cast<uint64_t>(b));
        ASSERT_EQ(outcome([&] { return real::add(a, b); }), outcome([&] { return ref::add(a, b); })) << "add " << at;
        ASSERT_EQ(outcome([&] { return real::subtract(a, b); }), outcome([&] { return ref::subtract(a, b); }))
            << "subtract " << at;
        ASSERT_EQ(outcome([&] { return real::multiply(a, b); }), outcome([&] { return ref::multiply(a, b); }))
            << "multiply " << at;
        ASSERT_EQ(outcome([&] { return real::divide(a, b); }), outcome([&] { return ref::divide(a, b); }))
            << "divide " << at;
        ASSERT_EQ(outcome([&] { return real::twice(a); }), outcome([&] { return ref::twice(a); })) << "twice " << at;
        ASSERT_EQ(outcome([&] { return real::half(a); }), outcome([&] { return ref::half(a); })) << "half " << at;
        ASSERT_EQ(real::compare(a, b), ref::compare(a, b)) << "compare " << at;
        ASSERT_EQ(outcome([&] { return real::mod(a, b); }), outcome([&] { return ref::mod(a, b); })) << "mod " << at;
        ASSERT_EQ(outcome([&] { return real::int_div(a, b); }), outcome([&] { return ref::int_div(a, b); }))
            << "div " << at;
        if (ref::exponent(ref::bits(a)) == 0x7FF) continue;  // never a value of the run
        ASSERT_EQ(ref::bits(real::trunc(a)), ref::bits(ref::trunc(a))) << "trunc " << at;
        ASSERT_EQ(ref::bits(real::floor(a)), ref::bits(ref::floor(a))) << "floor " << at;
        ASSERT_EQ(ref::bits(real::ceil(a)), ref::bits(ref::ceil(a))) << "ceil " << at;
        ASSERT_EQ(ref::bits(real::frac(a)), ref::bits(ref::frac(a))) << "frac " << at;
    }
}

TEST(RealArithmeticReference, ConversionToIntegerTruncatesAndChecksTheRange) {
    // clang-format off
    struct Case { double x; int64_t want; };  // want > INT32_MAX: Overflow
    // The two ends differ: 2147483647.9 is cut to a value in range, but -2147483648.5 overflows
    // although cutting it would give INT32_MIN. 1LL << 40 lies outside 32 bits, so it marks an
    // error without clashing with a result.
    const Case cases[] = {
        {0.0, 0}, {-0.0, 0}, {5e-324, 0}, {0.99, 0}, {-0.99, 0}, {-1.5, -1}, {2.5, 2},
        {2147483647.9, 2147483647}, {-2147483648.0, INT32_MIN}, {-2147483648.5, 1LL << 40},
        {2147483648.0, 1LL << 40}, {1e300, 1LL << 40}, {-1e300, 1LL << 40},
    };
    // clang-format on
    for (const Case& c : cases) {
        int64_t got;
        try {
            got = real::to_int32(c.x);
        } catch (const RunError& e) {
            EXPECT_EQ(e.number, 2) << c.x;
            got = 1LL << 40;
        }
        EXPECT_EQ(got, c.want) << c.x;
    }
}

}  // namespace
