// The exact integer forms: results past 32 bits, saturation past 64, the check, and the
// conversion to real with the mantissa truncated as real arithmetic leaves it.
#include "runtime/core/exact_arithmetic.h"

#include <gtest/gtest.h>

#include "runtime/core/real_arithmetic.h"

namespace lyn::runtime {
namespace {

TEST(ExactArithmetic, KeepsResultsPast32BitsAndSaturatesPast64) {
    EXPECT_EQ(exact::add(INT32_MAX, 1), int64_t{1} << 31);
    EXPECT_EQ(exact::subtract(INT32_MIN, 1), -(int64_t{1} << 31) - 1);
    EXPECT_EQ(exact::multiply(INT32_MIN, INT32_MIN), int64_t{1} << 62);
    EXPECT_EQ(exact::divide(INT32_MIN, -1), int64_t{1} << 31);
    EXPECT_EQ(exact::negate(INT32_MIN), int64_t{1} << 31);
    EXPECT_EQ(exact::multiply(exact::kHigh, 3), exact::kHigh);
    EXPECT_EQ(exact::multiply(exact::kHigh, -3), exact::kLow);
    EXPECT_EQ(exact::add(exact::kLow, -1), exact::kLow);
    EXPECT_EQ(exact::negate(exact::kLow), exact::kHigh);
    EXPECT_EQ(exact::divide(-7, 2), -3);
}

TEST(ExactArithmetic, CheckRaisesOverflowOnlyPast32Bits) {
    EXPECT_EQ(exact::narrow(INT32_MIN), INT32_MIN);
    EXPECT_EQ(exact::narrow(INT32_MAX), INT32_MAX);
    for (int64_t v : {int64_t{1} << 31, -(int64_t{1} << 31) - 1, exact::kHigh, exact::kLow}) {
        try {
            exact::narrow(v);
            ADD_FAILURE() << v;
        } catch (const RunError& e) {
            EXPECT_EQ(e.number, lyn::err::overflow);
        }
    }
    EXPECT_THROW(exact::divide(5, 0), RunError);
}

TEST(ExactArithmetic, ToRealTruncatesLikeRealMultiplication) {
    EXPECT_EQ(exact::to_real(-5), -5.0);
    EXPECT_EQ(exact::to_real(int64_t{1} << 31), 2147483648.0);
    // 2^53 + 1 needs 54 bits: the low bit goes, toward zero for both signs.
    const int64_t odd = (int64_t{1} << 53) + 1;
    EXPECT_EQ(exact::to_real(odd), 9007199254740992.0);
    EXPECT_EQ(exact::to_real(-odd), -9007199254740992.0);
    const int32_t a = (1 << 27) + 1;
    EXPECT_EQ(exact::to_real(exact::multiply(a, a)), real::multiply(a, a));
    EXPECT_EQ(exact::to_real(exact::kHigh), 9223372036854774784.0);
}

}  // namespace
}  // namespace lyn::runtime
