// Number text: exact digits at both ends of the double range, the rounding
// and layout rules of STR$ and PRINT, DEFNUM, and the fixed-width form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "numeric/number_text.h"

using namespace lyn::numeric;

namespace {

// The text is built from the returned length, so it does not depend on a terminating zero in the
// buffer.
std::string text_of(double x, int digits = kDefaultSignificantDigits) {
    char buffer[kNumberTextMax];
    size_t n = number_text(x, digits, buffer);
    EXPECT_LE(n, kNumberTextMax);
    return std::string(buffer, n);
}

// The buffer has exactly width characters and starts full of question marks, so a position that
// the call leaves unwritten shows up in the comparison.
std::string fixed_of(double x, int width, int decimals) {
    std::string out(static_cast<size_t>(width), '?');
    fixed_number_text(x, width, decimals, out.data());
    return out;
}

TEST(ExactDigits, AreTruncatedDigitsOfTheBinaryValue) {
    struct Case {
        double x;
        const char* digits;
        int exponent;
    };
    // The digits are read as a fraction after the point: 123 is 0.123 * 10^3, so its exponent is
    // 3, while 0.75 has exponent 0. The digits past the 17th show the stored binary value, not the
    // decimal literal.
    const Case cases[] = {
        {0.1, "10000000000000000555", 0},
        {1e308, "10000000000000000109", 309},
        {2.2250738585072014e-308, "22250738585072013830", -307},
        {123.0, "12300000000000000000", 3},
        {9007199254740993.0, "90071992547409920000", 16},  // not representable: the even neighbour
        {0.75, "75000000000000000000", 0},
    };
    for (const Case& c : cases) {
        char digits[20];
        int e = exact_digits(c.x, digits, 20);
        // The array has no room for a terminating zero, so the length is given explicitly.
        EXPECT_EQ(std::string(digits, 20), c.digits) << c.x;
        EXPECT_EQ(e, c.exponent) << c.x;
    }
}

TEST(NumberText, PlainAndExponentForms) {
    struct Case {
        double x;
        const char* text;
    };
    // Plain form reaches up to twelve integer digits: 999999999999 stays plain and 1e12 turns to
    // exponent form. At the small end 0.000001 is plain and 1e-7 is not. Trailing zeros are
    // dropped, but an exponent form keeps at least one decimal, and its exponent has a sign and
    // three digits.
    const Case cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1e-310, "0"},  // a denormal counts as zero
        {0.5, "0.5"},
        {-2.5, "-2.5"},
        {7.0, "7"},
        {123456789012.0, "123456789012"},
        {999999999999.0, "999999999999"},
        {1e12, "1.0E+012"},
        {1e13, "1.0E+013"},
        {1.5e13, "1.5E+013"},
        {-1.5e13, "-1.5E+013"},
        {1e-7, "1.0E-007"},
        {1.25e-7, "1.25E-007"},
        {0.00001, "0.00001"},
        {0.000001, "0.000001"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {999999999999999.9, "1.0E+015"},  // the carry through all nines raises the exponent
        {1234567890123456789.0, "1.23456789012346E+018"},
        {1.7976931348623157e308, "1.79769313486232E+308"},
        {2.2250738585072014e-308, "2.2250738585072E-308"},
        {-123.456, "-123.456"},
    };
    for (const Case& c : cases) EXPECT_EQ(text_of(c.x), c.text) << c.x;
}

TEST(NumberText, SignificantDigitsOfDefnum) {
    struct Case {
        double x;
        int digits;
        const char* text;
    };
    // Rounding can add a digit: 95 at one digit becomes 10 tens, printed as 100. Integer places
    // beyond the asked digits are filled with zeros, as in 12000.
    const Case cases[] = {
        {3.14159, 3, "3.14"},
        {0.96, 1, "1"},
        {12345.0, 2, "12000"},
        {0.1 + 0.2, 17, "0.30000000000000004"},
        {1.0 / 3.0, 40, "0.33333333333333331"},  // clamped to 17
        {2.5, 0, "3"},                           // clamped to 1
        {95.0, 1, "100"},
    };
    for (const Case& c : cases) EXPECT_EQ(text_of(c.x, c.digits), c.text) << c.x << " / " << c.digits;
}

TEST(FixedNumberText, RoundsJustifiesAndLosesTheLeft) {
    struct Case {
        double x;
        int width, decimals;
        const char* text;
    };
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. A value that rounds to zero
    // loses its minus sign. When the text is wider than the field its left end is cut: 12345.7 in
    // five characters leaves 345.7, and 1.500 in three leaves 500, without the point.
    const Case cases[] = {
        {3.14159, 8, 2, "    3.14"}, {-3.14159, 8, 2, "   -3.14"}, {2.5, 4, 0, "   3"},
        {-2.5, 4, 0, "  -3"},        {0.125, 6, 2, "  0.13"},      {0.005, 6, 2, "  0.01"},
        {0.96, 4, 1, " 1.0"},        {0.06, 4, 1, " 0.1"},         {0.04, 4, 1, " 0.0"},
        {-0.001, 6, 2, "  0.00"},    {0.0, 5, 2, " 0.00"},         {99.5, 3, 0, "100"},
        {12345.678, 5, 1, "345.7"},  {1.5, 3, 3, "500"},           {1e20, 25, 2, " 100000000000000000000.00"},
        {1e-300, 6, 3, " 0.000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fixed_of(c.x, c.width, c.decimals), c.text) << c.x << " " << c.width << " " << c.decimals;
}

TEST(FixedNumberText, WidestFieldHoldsTheExactExpansion) {
    std::string text = fixed_of(1e300, 600, 280);
    ASSERT_EQ(text.size(), 600u);
    // 301 integer digits, the point and 280 decimals: 18 spaces in front.
    EXPECT_EQ(text.substr(0, 19), std::string(18, ' ') + "1");
    // The point comes after the 18 spaces and 301 integer digits, so its index from 0 is their
    // sum, 319.
    EXPECT_EQ(text.find('.'), 18u + 301u);
    EXPECT_EQ(fixed_of(1e-310, 10, 3), "     0.000");  // a denormal reads as 0
}

}  // namespace
