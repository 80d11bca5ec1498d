// Numeric expressions: every binding level, postfix order, integer and truth
// wrapping, prefix operators, constants and numeric primaries.
#include "expression_test_support.h"

#include <cstring>

#include "tokenizer/decimal_scanner.h"

using namespace lyn::tokenizer;
using namespace lyn::tokenizer::test;

namespace {

// The table is new for each test, so the default type set in one of them can't change how a bare
// name is read in another.
class NumericExpression : public ::testing::Test {
protected:
    NamesTable names;
};

const Words d1 = D(1), d2 = D(2), d3 = D(3);

}  // namespace

TEST_F(NumericExpression, EveryOperatorLevel) {
    expect_cases(names, {
                            {"1^^2", seq({d1, 49, d2, 49, 88, 2})},
                            {"1||2", seq({d1, 49, d2, 49, 10, 2})},
                            {"1&&2", seq({d1, 49, d2, 49, 9, 2})},
                            {"1 XOR 2", seq({d1, 1, d2, 1, 88, 2})},
                            {"1 imp 2", seq({d1, 1, d2, 1, 457, 2}), "1 IMP 2"},
                            {"1 EQV 2", seq({d1, 1, d2, 1, 460, 2})},
                            {"1 OR 2", seq({d1, 1, d2, 1, 10, 2})},
                            {"1 AND 2", seq({d1, 1, d2, 1, 9, 2})},
                            {"1|2", seq({d1, 1, d2, 1, 10, 2})},
                            {"1&2", seq({d1, 1, d2, 1, 9, 2})},
                            {"1<<2", seq({d1, 1, d2, 1, 12, 2})},
                            {"1>>2", seq({d1, 1, d2, 1, 13, 2})},
                            {"1+2", seq({d1, d2, 7})},
                            {"1-2", seq({d1, d2, 8})},
                            {"7 MOD 3", seq({D(7), d3, 82})},
                            {"7 div 3", seq({D(7), d3, 86}), "7 DIV 3"},
                            {"7 % 3", seq({D(7), 1, d3, 1, 83, 2})},
                            {"7\\3", seq({D(7), 1, d3, 1, 68, 2})},
                            {"1*2", seq({d1, d2, 5})},
                            {"1/2", seq({d1, d2, 6})},
                            {"2^3", seq({d2, d3, 47})},
                        });
}

TEST_F(NumericExpression, ComparisonsInEverySpelling) {
    // Operands are compared without a wrapper; only the result is followed by 2.
    auto cmp = [](int token) { return seq({d1, d2, token, 2}); };
    // Dotted spellings share the word of their symbol and are rewritten to it, with the blanks
    // left as typed: "1 .GE.2" becomes "1 >=2". The == operator has a word of its own, 651, apart
    // from the 34 of a single =.
    expect_cases(names, {
                            {"1<=2", cmp(32)},
                            {"1=<2", cmp(32)},
                            {"1 .le. 2", cmp(32), "1 <= 2"},
                            {"1>=2", cmp(30)},
                            {"1=>2", cmp(30)},
                            {"1 .GE.2", cmp(30), "1 >=2"},
                            {"1<>2", cmp(35)},
                            {"1><2", cmp(35)},
                            {"1!=2", cmp(35)},
                            {"1 .NE. 2", cmp(35), "1 <> 2"},
                            {"1<2", cmp(33)},
                            {"1 .lt. 2", cmp(33), "1 < 2"},
                            {"1>2", cmp(31)},
                            {"1 .GT. 2", cmp(31), "1 > 2"},
                            {"1==2", cmp(651)},
                            {"1=2", cmp(34)},
                            {"1 .EQ. 2", cmp(34), "1 = 2"},
                        });
}

TEST_F(NumericExpression, PrecedenceAssociativityAndPrefixes) {
    // Operators of one level group from the left, the power included: 2^3^2 is (2^3)^2 = 64, not
    // 2^9 = 512. A result used as an operand is wrapped again. In 1+2<3 AND 1 the comparison ends
    // with 33, 2, then word 1 prepares it for AND, whose own 9, 2 comes last. A leading plus
    // leaves no word, and a minus after ^ belongs to the exponent.
    expect_cases(names, {
                            {"1+2*3", seq({d1, d2, d3, 5, 7})},
                            {"1-2-3", seq({d1, d2, 8, d3, 8})},
                            {"2^3^2", seq({d2, d3, 47, d2, 47})},
                            {"(1+2)*3", seq({d1, d2, 7, d3, 5})},
                            {"1+2<3 AND 1", seq({d1, d2, 7, d3, 33, 2, 1, d1, 1, 9, 2})},
                            {"1 OR 2 AND 3", seq({d1, 1, d2, 1, d3, 1, 9, 2, 1, 10, 2})},
                            {"1 AND 2=3", seq({d1, 1, d2, d3, 34, 2, 1, 9, 2})},
                            {"1&&2||3", seq({d1, 49, d2, 49, 9, 2, 49, d3, 49, 10, 2})},
                            // The power binds before the sign.
                            {"-2^2", seq({d2, d2, 47, 50})},
                            {"+2^2", seq({d2, d2, 47})},
                            {"-2*3", seq({d2, 50, d3, 5})},
                            {"2^-1", seq({d2, d1, 50, 47})},
                            // NOT takes the whole rest, ~ only its primary.
                            {"NOT 1 AND 2", seq({d1, 1, d2, 1, 9, 2, 1, 48, 2})},
                            {"~1 AND 2", seq({d1, 1, 48, 2, 1, d2, 1, 9, 2})},
                            {"!1", seq({d1, 104, 2})},
                        });
}

TEST_F(NumericExpression, RadixConstants) {
    // Here & and % begin a constant because an operand is expected; between two operands they are
    // operators. Values are 32-bit and signed, so eight F digits, 32 binary ones or &O37777777777
    // all give -1. &O17 is 1*8 + 7 = 15.
    expect_cases(names, {
                            {"&HFF", seq({I(255), 2})},
                            {"&hff", seq({I(255), 2})},
                            {"&FF", seq({I(255), 2})},  // "&" and a letter: hexadecimal at once
                            {"&10", seq({I(16), 2})},
                            {"&O17", seq({I(15), 2})},
                            {"&X101", seq({I(5), 2})},
                            {"%101", seq({I(5), 2})},
                            {"$1f", seq({I(31), 2})},
                            {"&HFFFFFFFF", seq({I(-1), 2})},
                            {"&X11111111111111111111111111111111", seq({I(-1), 2})},
                            {"&O37777777777", seq({I(-1), 2})},
                            {"&H000000012", seq({I(0x12), 2})},  // leading zeros are not significant
                        });
    // The first digit past the bound ends the constant.
    Outcome nine = run(names, "&H123456789");
    // Reading succeeds even though text is left over. The digits start at column 2 and eight are
    // taken, so the 9 at column 10 is where it stops.
    ASSERT_TRUE(nine.ok);
    EXPECT_EQ(nine.words, seq({I(0x12345678), 2}));
    EXPECT_EQ(nine.stopped_at, 10);
    Outcome bits = run(names, "%111111111111111111111111111111111");
    ASSERT_TRUE(bits.ok);
    // The prefix at column 0 and 32 binary digits bring the stop to column 33.
    EXPECT_EQ(bits.stopped_at, 33);
    // A prefix needs at least one digit of its own base: 8 isn't octal, 2 isn't binary, and G is
    // neither a base letter nor a hexadecimal digit.
    for (const char* bad : {"&H", "&G", "%", "$", "&O8", "&X2"}) EXPECT_FALSE(run(names, bad).ok) << bad;
}

TEST_F(NumericExpression, DecimalConstants) {
    // A lone point reads as 0, D serves as an exponent letter like E, and an E without digits is
    // dropped. 16677181699666569 is odd and above 2^53, where doubles are 2 apart, so it lies
    // exactly between ...568 and ...570. The upper one is expected; rounding ties to even would
    // give ...568.
    expect_cases(names, {
                            {"1.5", D(1.5)},
                            {".", D(0)},
                            {".5", D(0.5)},
                            {"5.", D(5)},
                            {"1E3", D(1000)},
                            {"2d2", D(200)},
                            {"1.5E-3", D(1.5e-3)},
                            {"1e", D(1)},
                            {"0.1", D(0.1)},
                            {"123.456", D(123.456)},
                            {"1E23", D(1.0000000000000001e23)},  // an exact tie in the extended format: away from zero
                            {"16677181699666569", D(16677181699666570.0)},
                            {"1.7976931348623157E308", D(1.7976931348623157e308)},
                            {"2.2250738585072014E-308", D(2.2250738585072014e-308)},
                        });
    // The smallest normal double is accepted above, but the subnormal 4.9E-324 is refused, as are
    // values past the largest double and exponents beyond 1000 in either direction.
    for (const char* bad : {"1E309", "4.9E-324", "1E1001", "1E-1001"}) EXPECT_FALSE(run(names, bad).ok) << bad;
}

TEST(DecimalScanner, ConsumptionAndStatus) {
    struct Row {
        const char* text;
        double value;
        int consumed;
        DecimalStatus status;
    };
    // On an error consumed still covers the number that was read, while value is 0. An oversized
    // exponent is reported even for a zero mantissa: 0E99999 is exponent_too_large, not 0.
    const Row rows[] = {
        {"12abc", 12, 2, DecimalStatus::ok},
        {"1E+", 1, 2, DecimalStatus::ok},  // a sign without a digit stays
        {"1e-5x", 1e-5, 4, DecimalStatus::ok},
        {"3END", 3, 2, DecimalStatus::ok},  // the word loses its E
        {"1.2.3", 1.2, 3, DecimalStatus::ok},
        {"x", 0, 0, DecimalStatus::no_number},
        {"1E400", 0, 5, DecimalStatus::out_of_range},
        {"1E-330", 0, 6, DecimalStatus::out_of_range},
        {"1E12345", 0, 7, DecimalStatus::exponent_too_large},
        {"0E99999", 0, 7, DecimalStatus::exponent_too_large},
        {"0.0000", 0, 6, DecimalStatus::ok},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        DecimalScan s = scan_decimal(r.text, std::strlen(r.text));
        EXPECT_EQ(s.status, r.status);
        EXPECT_EQ(s.consumed, r.consumed);
        // Exact equality on purpose: 1e-5 and 1.2 must be the very doubles the compiler makes from
        // the same literals.
        EXPECT_EQ(s.value, r.value);
    }
    // Mantissa digits past 2^60 only scale; the length bound is respected.
    DecimalScan big = scan_decimal("123456789012345678901234567890", 30);
    EXPECT_EQ(big.consumed, 30);
    // Unlike the exact checks around it, this one allows a difference of up to 4 units in the last
    // place.
    EXPECT_DOUBLE_EQ(big.value, 1.2345678901234568e29);
    // With a length of 2 the scanner must not look at the 5, so the value is 12.
    EXPECT_EQ(scan_decimal("125", 2).value, 12);
    EXPECT_EQ(scan_decimal("0.30000000000000000000000000001", 31).value, 0.3);
}

TEST_F(NumericExpression, VariablesElementsAndRecords) {
    // A bare x gives the same words as x#, the default type of a name. A member without a suffix
    // differs: r.e uses 634 with a closing 2, r.e# uses 635 without one. Array indices are wrapped
    // with 1 and come before the array word; with two of them the count 2 follows the name, ahead
    // of the closing 2.
    expect_cases(names, {
                            {"x", seq({158, N(0, 1), 0})},
                            {"x#", seq({158, N(0, 1), 0})},
                            {"n%", seq({89, N(0, 1), 0, 2})},
                            {"f!", seq({164, N(0, 1), 0, 2})},
                            {"w&", seq({160, N(0, 1), 0, 2})},
                            {"b|", seq({162, N(0, 1), 0, 2})},
                            {"a(1)", seq({d1, 1, 356, N(0, 1)})},
                            {"a%(1,2)", seq({d1, 1, d2, 1, 389, N(0, 1), 2, 2})},
                            {"a|(1)", seq({d1, 1, 372, N(0, 1), 2})},
                            {"r.e", seq({634, N(0, 1), N(2, 1), 2})},
                            {"r.e#", seq({635, N(0, 1), N(2, 1)})},
                            {"count  +  1", seq({158, N(0, 5), 0, d1, 7}), "count + 1"},
                            // A keyword with a letter after it is a name.
                            {"COSX", seq({158, N(0, 4), 0})},
                            {"ABS", seq({158, N(0, 3), 0})},  // no "(": not the function
                        });
    // Seven indices are too many, and an array's closing parenthesis isn't filled in. An operator
    // needs its right operand, and an empty line isn't an expression.
    EXPECT_FALSE(run(names, "a(1,2,3,4,5,6,7)").ok);
    EXPECT_FALSE(run(names, "a(1").ok);
    EXPECT_FALSE(run(names, "1+").ok);
    EXPECT_FALSE(run(names, "").ok);
}

TEST_F(NumericExpression, DefaultTypeDecidesTheBareName) {
    names.set_default_type('I' - 'A', kind::kInt32);
    expect_cases(names, {
                            {"i", seq({89, N(0, 1), 0, 2})},
                            {"i%", seq({89, N(0, 1), 0, 2})},
                            {"i#", seq({158, N(0, 1), 0})},
                        });
}

TEST_F(NumericExpression, FailureSetsThePositionsBack) {
    LineTokenizer t{names};
    t.rewrite_input(0, 0, "1+(2*");
    // The line ends where the operand after * should be. The input, token and text positions
    // return to 0, dropping what was already read for 1+(2, but the farthest column keeps 5, the
    // point the reader had reached.
    EXPECT_THROW(t.numeric_expression(), SyntaxError);
    EXPECT_EQ(t.input_pos(), 0);
    EXPECT_EQ(t.token_pos(), 0);
    EXPECT_EQ(t.text_pos(), 0);
    EXPECT_EQ(t.farthest_column(), 5);
}
