// Real arithmetic, conversions, functions and the random generators.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "numeric/math_functions.h"
#include "runtime/random_generators.h"
#include "numeric/real_arithmetic.h"
#include "errors/run_error.h"

using namespace lyn::runtime;
using namespace lyn::numeric;

namespace {
// Pins down the edges of the numeric layer: truncation, overflow, underflow to zero, domain errors
// and rounding of ties. Failing calls go through error_of, which returns the number of the
// RunError thrown, or 0 if the call returns normally, so an expected failure is compared like a
// value. Results are mostly compared with exact equality, because a difference in the last bit is
// what many of these cases are meant to show.
int error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const RunError& e) {
        return e.number;
    }
    return 0;
}
}  // namespace

TEST(RealArithmetic, TruncatesInsteadOfRounding) {
    // 0.1 + 0.2 rounds up to ...04 in IEEE; truncation keeps ...03.
    EXPECT_EQ(real::add(0.1, 0.2), std::nextafter(0.1 + 0.2, 0.0));
    EXPECT_EQ(real::add(1.0, 2.0), 3.0);
    EXPECT_EQ(real::subtract(1.0, 1.0), 0.0);
    EXPECT_EQ(real::add(1e20, 1.0), 1e20);  // exponents 52+ apart: larger operand unchanged
    EXPECT_EQ(real::multiply(3.0, 7.0), 21.0);
    EXPECT_EQ(real::divide(1.0, 4.0), 0.25);
    EXPECT_EQ(real::divide(1.0, 10.0), std::nextafter(0.1, 0.0));  // 0.1 rounds up in IEEE
    EXPECT_EQ(real::twice(1.5), 3.0);
    EXPECT_EQ(real::half(3.0), 1.5);
}

// Overflow raises 2 and division by zero 1, while a result too small, such as 1e-600, becomes 0
// without an error.
TEST(RealArithmetic, OverflowAndUnderflow) {
    EXPECT_EQ(error_of([] { real::multiply(1e300, 1e300); }), 2);
    EXPECT_EQ(real::multiply(1e-300, 1e-300), 0.0);
    EXPECT_EQ(error_of([] { real::divide(1.0, 0.0); }), 1);
    EXPECT_EQ(real::divide(0.0, 5.0), 0.0);
    EXPECT_EQ(error_of([] { real::add(1.7e308, 1.7e308); }), 2);
    EXPECT_EQ(real::divide(1e-300, 1e300), 0.0);
}

TEST(RealArithmetic, ComparisonsAreExact) {
    EXPECT_EQ(real::compare(0.0, -0.0), 0);
    // Neighbouring doubles must still differ, so no tolerance may creep into the comparison.
    EXPECT_EQ(real::compare(1.0, std::nextafter(1.0, 2.0)), -1);
    EXPECT_EQ(real::compare(-1.0, -2.0), 1);
    EXPECT_TRUE(real::is_zero(5e-324));  // a denormal reads as zero
}

TEST(RealConversions, Table) {
    EXPECT_EQ(real::cint(2.5), 3);
    EXPECT_EQ(real::cint(-2.5), -3);
    EXPECT_EQ(real::floor(-2.5), -3.0);
    EXPECT_EQ(real::trunc(-2.5), -2.0);
    // Halves go away from zero here and in cint, whereas floor, trunc and ceil of -2.5 give -3, -2
    // and -2.
    EXPECT_EQ(real::round(-2.5), -3.0);
    EXPECT_EQ(real::round(2.4), 2.0);
    EXPECT_EQ(real::ceil(-2.5), -2.0);
    EXPECT_EQ(real::frac(-2.5), -0.5);
    EXPECT_EQ(real::to_int32(-2147483648.0), INT32_MIN);
    // 2^31 is one past INT32_MAX, while -2^31 above still fits.
    EXPECT_EQ(error_of([] { real::to_int32(2147483648.0); }), 2);
    EXPECT_EQ(real::to_int32(-0.99), 0);
    EXPECT_EQ(real::to_int32(1e9 + 0.7), 1000000000);
    // The largest single is about 3.4e38; this overflow has its own number, 5, not the 2 of
    // to_int32.
    EXPECT_EQ(error_of([] { real::to_single(1e39); }), 5);
}

TEST(RealPowers, IntegerAndRealExponents) {
    EXPECT_EQ(real::power(-2.0, 3.0), -8.0);
    // A negative base is accepted with a whole exponent, as in the first case, but a third has no
    // real result here and raises 3.
    EXPECT_EQ(error_of([] { real::power(-8.0, 1.0 / 3.0); }), 3);
    EXPECT_EQ(real::power(0.0, 0.0), 1.0);
    EXPECT_EQ(real::power(0.0, 2.0), 0.0);
    EXPECT_EQ(error_of([] { real::power(0.0, -1.0); }), 3);
    EXPECT_EQ(real::power(2.0, -2.0), 0.25);
    EXPECT_NEAR(real::power(2.0, 0.5), std::sqrt(2.0), 1e-15);
    EXPECT_EQ(error_of([] { real::power(10.0, 400.0); }), 2);
}

// The smallest normal double is a result, not an underflow; one below it is 0.
TEST(RealPowers, ReachTheSmallestNormal) {
    const double smallest = 2.2250738585072014e-308;
    EXPECT_EQ(real::power(2.0, -1022.0), smallest);
    EXPECT_EQ(real::power(0.5, 1022.0), smallest);
    // The even exponent makes the result positive despite the negative base.
    EXPECT_EQ(real::power_integer(-2.0, -1022), smallest);
    EXPECT_EQ(real::power(2.0, -1023.0), 0.0);
    EXPECT_EQ(real::power(2.0, 1023.0), 8.98846567431158e307);
    EXPECT_EQ(error_of([] { real::power(2.0, 1024.0); }), 2);
}

// Extended results go back to 53 bits with halves away from zero, not to even.
TEST(RealConversions, ExtendedHalvesGoAwayFromZero) {
    // From 2^53 to 2^54 doubles are 2 apart, so 2^53 + 1 lies exactly between two of them. The
    // cases need a long double with more than 53 bits of mantissa to hold such values.
    const long double two53 = 9007199254740992.0L;
    struct Case {
        long double in;
        double out;
    } cases[] = {
        {two53 + 1, 9007199254740994.0},  // a tie: up, where even would go down
        {two53 + 3, 9007199254740996.0},  // a tie whose even neighbour is up too
        {-(two53 + 1), -9007199254740994.0},
        {two53 + 0.75L, 9007199254740992.0},  // under a half: down
        {1.0L + 0x1p-53L, 1.0 + 0x1p-52},     // tie just above one
        {1.0L + 0x1p-54L, 1.0},
        {0x1p-1023L, 0.0},                            // below the smallest normal
        {0x1p-1022L * (1.0L - 0x1p-54L), 0x1p-1022},  // rounds up onto it
    };
    // The cast serves only the failure message and may itself round the input.
    for (const Case& c : cases) EXPECT_EQ(real::from_extended(c.in), c.out) << static_cast<double>(c.in);
    // 3^34 is 16677181699666569, a tie between ...568 and ...570. Going away from zero gives a
    // difference of 2; ties to even would give 0.
    EXPECT_EQ(real::power(3.0, 34.0) - 16677181699666568.0, 2.0);
}

TEST(MathFunctions, ValuesAndErrors) {
    EXPECT_EQ(error_of([] { math::log(0.0); }), 3);
    EXPECT_EQ(error_of([] { math::sqr(-1.0); }), 4);
    EXPECT_EQ(error_of([] { math::asin(1.5); }), 3);
    EXPECT_EQ(error_of([] { math::arcosh(0.5); }), 3);
    EXPECT_EQ(error_of([] { math::artanh(1.0); }), 3);
    // Too large a result raises 3 from exp but 2 from sinh, so the two numbers are not
    // interchangeable.
    EXPECT_EQ(error_of([] { math::exp(1000.0); }), 3);
    EXPECT_EQ(error_of([] { math::sinh(1000.0); }), 2);
    EXPECT_EQ(error_of([] { math::fact(-1.0); }), 3);
    EXPECT_EQ(error_of([] { math::combin(3.0, 4.0); }), 3);
    EXPECT_EQ(math::sqr(16.0), 4.0);
    EXPECT_EQ(math::fact(10.0), 3628800.0);
    EXPECT_EQ(math::permut(5.0, 2.0), 20.0);
    EXPECT_EQ(math::combin(52.0, 5.0), 2598960.0);
    EXPECT_NEAR(math::sin(math::pi() / 6), 0.5, 1e-15);
    EXPECT_NEAR(math::log10(1000.0), 3.0, 1e-15);
    EXPECT_EQ(math::exp(-1000.0), 0.0);
}

TEST(MathFunctions, QuickSineTable) {
    EXPECT_EQ(math::sinq(30.0), 0.5);
    EXPECT_EQ(math::cosq(60.0), 0.5);
    EXPECT_EQ(math::sinq(-90.0), -1.0);
    EXPECT_EQ(math::sinq(90.0), 1.0);
    EXPECT_EQ(math::sinq(0.0), 0.0);
    // Whole turns drop out: 1e8 is 277777 turns of 360 plus 280 degrees.
    EXPECT_EQ(math::sinq(1e8), math::sinq(std::fmod(1e8, 360.0)));
    // The argument is in degrees, and the tolerance is far wider than the 1e-15 asked of
    // math::sin.
    EXPECT_NEAR(math::sinq(45.5), std::sin(45.5 * M_PI / 180), 5e-5);
}

TEST(RandomGenerators, SeedOneGivesKnownFirstValues) {
    RandomGenerators r;
    r.seed(1);
    // The divisor is 2^48 and both numbers fit a double exactly, so the quotient can be compared
    // without a tolerance.
    EXPECT_EQ(r.rnd(), 253355825823755.0 / 281474976710656.0);
    // Expected after one rnd call on the same seeded object, so keep the order of the two draws.
    EXPECT_EQ(r.rand(100), 25);
}
