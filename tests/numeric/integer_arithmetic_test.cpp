// 32-bit integer arithmetic: wrap, truncating division, shifts and narrow forms.
#include <gtest/gtest.h>

#include "numeric/integer_arithmetic.h"

using namespace lyn::runtime;
using namespace lyn::numeric;

TEST(IntegerArithmetic, WrapDivisionAndRemainder) {
    EXPECT_EQ(integer::add(INT32_MAX, 1), INT32_MIN);
    // The lowest value has no positive counterpart in 32 bits, so negating it wraps back to
    // itself. Dividing it by -1 below gives the same result.
    EXPECT_EQ(integer::negate(INT32_MIN), INT32_MIN);
    EXPECT_EQ(integer::divide(-7, 2), -3);
    // The remainder takes the sign of the dividend, which fits the truncated quotient: -3 * 2 + -1
    // = -7.
    EXPECT_EQ(integer::remainder(-7, 2), -1);
    EXPECT_EQ(integer::divide(INT32_MIN, -1), INT32_MIN);
    EXPECT_THROW(integer::divide(1, 0), RunError);
    EXPECT_THROW(integer::remainder(1, 0), RunError);
}

TEST(IntegerArithmetic, ShiftsRotationsAndBits) {
    EXPECT_EQ(integer::shift_left(1, 32), 0);
    EXPECT_EQ(integer::shift_right(-1, 28), 15);  // logical
    EXPECT_EQ(integer::rotate_left(static_cast<int32_t>(0x80000001u), 1), 3);
    // The narrow forms cut the result to their width: 0x8000 reads as a negative 16-bit number.
    EXPECT_EQ(integer::shift_left16(0x4000, 1), -32768);
    EXPECT_EQ(integer::rotate_right8(1, 1), 128);
    EXPECT_EQ(integer::shift_left8(0x81, 1), 2);
    EXPECT_EQ(integer::bit_test(8, 35), -1);  // bit n AND 31
    EXPECT_EQ(integer::bit_set(0, 31), INT32_MIN);
    EXPECT_EQ(integer::swap_halves(0x12345678), 0x56781234);
    EXPECT_EQ(integer::high_word(static_cast<int32_t>(0xFFFE0000u)), -2);
    EXPECT_EQ(integer::high_card(static_cast<int32_t>(0xFFFE0000u)), 0xFFFE);
    // Each argument gives its low 16 bits, the first forming the high half.
    EXPECT_EQ(integer::make_long(0x10001, 0x20002), 0x00010002);
    EXPECT_EQ(integer::eqv(0, 0), -1);
    EXPECT_EQ(integer::imp(-1, 0), 0);
    EXPECT_EQ(integer::scale(300, 300, 10), 9000);
    // The quotient 90000 is refused although it would fit 32 bits.
    EXPECT_THROW(integer::scale(300, 300, 1), RunError);
    EXPECT_THROW(integer::bound(5, 0, 4), RunError);
}
