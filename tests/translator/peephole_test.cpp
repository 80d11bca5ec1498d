// Peephole optimiser: golden token lines before and after, through the line tokenizer, and
// small hand-made lines for what source text cannot reach.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "numeric/real_arithmetic.h"
#include "startup/tokens_command.h"
#include "tokenizer/line_tokenizer.h"
#include "tokenizer/names_table.h"
#include "tokenizer/token_catalogue.h"
#include "translator/line_passes.h"
#include "translator/peephole.h"

using lyn::translator::optimise_line;
using lyn::translator::PeepholePhases;
namespace tokens = lyn::tokens;
namespace tokenizer = lyn::tokenizer;

namespace {

using Words = std::vector<uint16_t>;

// Strips the end token's name so that expectations list only the statement. A line holding nothing
// but the end token has no space before the name, hence the separate branch that turns it into an
// empty string.
std::string dump(const Words& w) {
    std::string s = tokens::disassemble(w.data(), w.size());
    const std::string end = " end_of_line";
    if (s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0)
        s.resize(s.size() - end.size());
    else if (s == "end_of_line")
        s.clear();
    return s;
}

// Runs a hand-made line (without its end token) through the optimiser.
Words optimise_words(Words w, PeepholePhases phases = PeepholePhases::both) {
    // The optimiser takes the index of the end token, which is the word count before that token is
    // added, and returns its new index. Keeping new_end + 1 words therefore keeps the end token
    // and cuts off what the shortened line left behind it.
    const size_t end = w.size();
    w.push_back(0);
    const size_t new_end = optimise_line(w.data(), end, phases);
    w.resize(new_end + 1);
    return w;
}

struct Case {
    const char* source;
    const char* expected;  // disassembly without the end token
};

// Each line gets a fresh names table, so that variable offsets follow from the line alone.
class Peephole : public ::testing::Test {
protected:
    // Variables get offsets as they are met, counted separately for each type, and the right side
    // of an assignment is met before its target. In "a% = b% + 1" b% is at 0 and a% at 4, while in
    // "a% = a% + b%" a% is at 0 and b% at 4. Steps follow the size: 8 for a real, 4 for a long or
    // a string, 2 for a word, 1 for a byte or a truth value.
    static Words tokenize(const char* source, bool optimise) {
        tokenizer::NamesTable names;
        tokenizer::LineTokenizer t{names};
        // Set before the line is tokenized, as the pass runs as part of tokenizing.
        t.set_optimise(optimise);
        lyn::translator::tokenize_line(t, source);
        // The words are copied out because the tokenizer that owns them ends with this function.
        return {t.tokens().begin(), t.tokens().end()};
    }

    static Words raw(const char* source) { return tokenize(source, false); }

    // Both phases as the tokenizer runs them on every accepted line.
    static Words optimised(const char* source) {
        Words w = tokenize(source, true);
        // Through expect() this length check also covers the source lines in the tables below,
        // beside their expected text.
        EXPECT_LE(w.size(), raw(source).size()) << source << ": the line grew";
        return w;
    }

    // The tokenizer's own pass is off here, so the phase asked for runs on plain tokens rather
    // than on a line that both phases have already rewritten.
    static Words first_phase(const char* source) {
        Words w = raw(source);
        // size() - 1 is the index of the end token, and the + 1 keeps that token in the result.
        w.resize(optimise_line(w.data(), w.size() - 1, PeepholePhases::first_only) + 1);
        return w;
    }

    // EXPECT goes on after a mismatch, so one changed rule shows up in all the rows it affects,
    // each labelled with its source line.
    static void expect(std::initializer_list<Case> cases) {
        for (const Case& c : cases) EXPECT_EQ(dump(optimised(c.source)), c.expected) << c.source;
    }
};

// The literal as the tokenizer scans it, and its bits.
double scanned(const char* literal) {
    tokenizer::NamesTable names;
    tokenizer::LineTokenizer t{names};
    // Without this the literal would be merged into a store token or a shorter push, and the
    // layout read below, one push_real followed by four words, would not be there.
    t.set_optimise(false);
    t.tokenize_line(std::string("x# = ") + literal);
    const uint16_t* w = t.tokens().data();
    EXPECT_EQ(w[0], tokens::tok::push_real);
    uint64_t b = 0;
    // The constant lies in the line with its lowest word first, so it is put together from the
    // last word down. For 1 the words are 0, 0, 0, 0x3FF0.
    for (int i = 4; i >= 1; --i) b = (b << 16) | w[i];
    return std::bit_cast<double>(b);
}

}  // namespace

// ==== The behaviours the rules exist for ====

TEST_F(Peephole, UpdateInPlaceFromAssignmentsOfTheFormVEqualsVOpX) {
    // When the variable pushed first is also the one stored, the push, the operation and the store
    // shrink to a single token, and only X is still computed on the stack. A step of 1 needs no
    // operand at all for + and -. "x# = 1 + x#" qualifies because addition may swap its sides. In
    // the division by 2, 16384 is 0x4000, the top word of the real 2; its other three words are 0
    // and are not stored.
    expect({
        {"a% = a% + 1", "inc_long(0,0)"},
        {"a% = a% - 1", "dec_long(0,0)"},
        {"a% = a% + b%", "push_long(4,0) add_to_long(0,0)"},
        {"a% = a% - b%", "push_long(4,0) sub_from_long(0,0)"},
        {"a% = a% * 3", "push_3 mul_long(0,0)"},
        {"a% = a% \\ 2", "push_2 div_long(0,0)"},
        {"a% = a% AND b%", "push_long(4,0) and_long(0,0)"},
        {"a% = a% OR b%", "push_long(4,0) or_long(0,0)"},
        {"a% = a% XOR b%", "push_long(4,0) xor_long(0,0)"},
        {"a% = a% << 2", "push_2 shl_long(0,0)"},
        {"a% = a% >> b%", "push_long(4,0) shr_long(0,0)"},
        {"a% = a% + b% * 2", "push_long(4,0) int_mul2 add_to_long(0,0)"},
        {"x# = x# + 1", "inc_real(0,0)"},
        {"x# = 1 + x#", "inc_real(0,0)"},
        {"x# = x# - 1", "dec_real(0,0)"},
        {"x# = x# + y#", "push_real_var(8,0) add_to_real(0,0)"},
        {"x# = x# - y#", "push_real_var(8,0) sub_from_real(0,0)"},
        {"x# = x# * y#", "push_real_var(8,0) mul_real(0,0)"},
        {"x# = x# / 2", "push_real_high(16384) div_real(0,0)"},
        {"x# = x# + 2 * y#", "push_real_var(8,0) real_mul2 add_to_real(0,0)"},
        {"a& = a& + 1", "inc_word(0,0)"},
        {"a& = a& - 1", "dec_word(0,0)"},
        {"a& = a& + b&", "push_word_var(2,0) add_to_word(0,0)"},
        {"a& = a& - b&", "push_word_var(2,0) sub_from_word(0,0)"},
        {"a& = a& * b&", "push_word_var(2,0) mul_word(0,0)"},
        {"a& = a& \\ 3", "push_3 div_word(0,0)"},
        {"a& = a& AND 3", "push_3 and_word(0,0)"},
        {"a& = a& OR 3", "push_3 or_word(0,0)"},
        {"a& = a& XOR 3", "push_3 xor_word(0,0)"},
        {"a& = a& << 1", "push_1 shl_word(0,0)"},
        {"a| = a| + 1", "inc_byte(0,0)"},
        {"a| = a| - 1", "dec_byte(0,0)"},
        {"a| = a| + b|", "push_byte_var(1,0) add_to_byte(0,0)"},
        {"a| = a| - b|", "push_byte_var(1,0) sub_from_byte(0,0)"},
        {"a| = a| * 2", "push_2 mul_byte(0,0)"},
        {"a| = a| \\ 2", "push_2 div_byte(0,0)"},
        {"a| = a| AND 15", "push_word(15) and_byte(0,0)"},
        {"a| = a| OR 1", "push_1 or_byte(0,0)"},
        {"a| = a| XOR 1", "push_1 xor_byte(0,0)"},
        {"a| = a| << 1", "push_1 shl_byte(0,0)"},
        {"a| = a| >> 1", "push_1 shr_byte(0,0)"},
    });
}

// In the first row a% is the left operand of the inner addition, not of the final * 2; in the
// second it is the right operand of a subtraction, which cannot swap sides. For the shift, take a&
// = -2: widened it is 0xFFFFFFFE, shifted 0x7FFFFFFF, and the stored low half 0xFFFF is -1. A
// 16-bit shift of 0xFFFE would give 0x7FFF, or 32767.
TEST_F(Peephole, AssignmentsThatAreNoUpdate) {
    expect({
        // The pushed value is not the left operand of the last operation.
        {"a% = (a% + 1) * 2", "push_long(0,0) int_succ int_mul2 store_long(0,0)"},
        {"a% = b% - a%", "push_long(0,0) push_long(4,0) int_sub store_long(4,0)"},
        {"a% = b% + 1", "push_long(0,0) int_succ store_long(4,0)"},
        // A logical shift of the widened 2-byte value brings ones into the low half: it is
        // not the 16-bit shift of the update token.
        {"a& = a& >> 1", "push_word_var(0,0) int_shr_const(1) store_word(0,0)"},
    });
}

// A copy token names the source first and the target second: in "a% = b%" b% is at 0 and a% at 4,
// giving copy_long(0,0,4,0). Constants stand before the target offset. Zero has tokens without any
// constant, and so does TRUE. Decimal and hexadecimal literals reach the same store_long_const.
TEST_F(Peephole, CopiesAndStoresOfConstants) {
    expect({
        {"a% = b%", "copy_long(0,0,4,0)"},
        {"x# = y#", "copy_real(0,0,8,0)"},
        {"a& = b&", "copy_word(0,0,2,0)"},
        {"a| = b|", "copy_byte(0,0,1,0)"},
        {"b! = c!", "copy_bool(0,0,1,0)"},
        {"a% = 0", "zero_long(0,0)"},
        {"x# = 0", "zero_real(0,0)"},
        {"a& = 0", "zero_word(0,0)"},
        {"a| = 0", "zero_byte(0,0)"},
        {"b! = FALSE", "zero_bool(0,0)"},
        {"b! = TRUE", "true_bool(0,0)"},
        {"x# = 1.5", "store_real_const(1.5,0,0)"},
        {"a% = 100000", "store_long_const(100000,0,0)"},
        {"a& = 1000", "store_word_const(1000,0,0)"},
        {"a| = 200", "store_byte_const(200,0,0)"},
        {"a% = &HFF", "store_long_const(255,0,0)"},
    });
}

// An integer variable is compared in integers only if the literal is a whole number; for 5.5 the
// variable is widened instead, as cutting the literal to 5 would make i% > 5.5 and i% > 5 differ
// for no value but leave >= wrong at 5. Zero has its own shorter tokens. For reals, "= 0" is
// real_not and "<> 0" is real_truth. Mirroring turns the relation round as well as the operands: 5
// >= x# becomes x# <= 5.
TEST_F(Peephole, ComparisonsAgainstConstantsAndZero) {
    expect({
        // A real literal compared with an integer compares in integers.
        {"IF i% > 5 THEN PRINT",
         "push_long(0,0) int_gt_const(5) if_test(0) select_screen print_newline print_end endif"},
        {"WHILE i% < 10", "while_head push_long(0,0) int_lt_const(10) while_test(0)"},
        {"b! = i% >= -3", "push_long(0,0) int_ge_const(-3) store_bool(0,0)"},
        {"b! = i% <= 7", "push_long(0,0) int_le_const(7) store_bool(0,0)"},
        {"b! = i% = 7", "push_long(0,0) int_eq_const(7) store_bool(0,0)"},
        {"b! = i% <> 7", "push_long(0,0) int_ne_const(7) store_bool(0,0)"},
        {"b! = i% <> 0", "push_long(0,0) int_ne_zero store_bool(0,0)"},
        {"b! = i% = 0", "push_long(0,0) int_eq_zero store_bool(0,0)"},
        {"b! = i% > 0", "push_long(0,0) int_gt_zero store_bool(0,0)"},
        {"b! = i% < 0", "push_long(0,0) int_lt_zero store_bool(0,0)"},
        {"b! = i% = j%", "push_long(0,0) push_long(4,0) int_eq store_bool(0,0)"},
        {"b! = i% < j%", "push_long(0,0) push_long(4,0) int_lt store_bool(0,0)"},
        // A fraction keeps the comparison in reals.
        {"b! = i% > 5.5", "push_long(0,0) int_to_real real_gt_const(5.5) store_bool(0,0)"},
        {"b! = x# < 2.5", "push_real_var(0,0) real_lt_const(2.5) store_bool(0,0)"},
        {"b! = x# >= 0", "push_real_var(0,0) real_ge_zero store_bool(0,0)"},
        {"b! = x# = 0", "push_real_var(0,0) real_not store_bool(0,0)"},
        {"b! = x# <> 0", "push_real_var(0,0) real_truth store_bool(0,0)"},
        // The constant on the left: the comparison is mirrored.
        {"b! = 5 < x#", "push_real_var(0,0) real_gt_const(5) store_bool(0,0)"},
        {"b! = 5 >= x#", "push_real_var(0,0) real_le_const(5) store_bool(0,0)"},
        {"b! = 5 = x#", "push_real_var(0,0) real_eq_const(5) store_bool(0,0)"},
        // Two constants compare at once.
        {"b! = 1 < 2", "true_bool(0,0)"},
        {"b! = 2.5 > 3", "zero_bool(0,0)"},
        // A truth value needs no further test before IF.
        {"IF i% THEN PRINT", "push_long(0,0) if_test(0) select_screen print_newline print_end endif"},
        {"IF a$ = \"x\" THEN PRINT",
         "push_string_var(0,0) push_string(\"x\") str_eq if_test(0) select_screen print_newline print_end endif"},
    });
}

// The conversions to real and back disappear where the result goes straight into an integer.
// Constants then choose the shortest operation: 8 becomes a shift by 3 and 1024 one by 10, 3 fits
// the one-word form, while 40000 and -5 need the two-word form. Neighbouring constants are added
// first, so - 3 + 4 ends as int_succ. BYTE and WORD collapse to BYTE in either order, since both
// keep the low 8 bits.
TEST_F(Peephole, IntegerArithmeticStaysInIntegers) {
    expect({
        {"a% = b% + c%", "push_long(0,0) push_long(4,0) int_add store_long(8,0)"},
        {"a% = b% - c%", "push_long(0,0) push_long(4,0) int_sub store_long(8,0)"},
        {"a% = b% * c%", "push_long(0,0) push_long(4,0) int_mul store_long(8,0)"},
        {"a% = b% \\ c%", "push_long(0,0) push_long(4,0) int_div store_long(8,0)"},
        {"a% = 10 - b%", "push_word(10) push_long(0,0) int_sub store_long(4,0)"},
        {"a% = 3 * b%", "push_long(0,0) int_mul_word(3) store_long(4,0)"},
        {"a% = 1 + b%", "push_long(0,0) int_succ store_long(4,0)"},
        {"a% = 2 * (b% + 1)", "push_long(0,0) int_succ int_mul2 store_long(4,0)"},
        {"a% = b% - 5", "push_long(0,0) int_add_const(-5) store_long(4,0)"},
        {"a% = b% + 40000", "push_long(0,0) int_add_const(40000) store_long(4,0)"},
        {"a% = b% + 3 + 4", "push_long(0,0) int_add_word(7) store_long(4,0)"},
        {"a% = b% - 3 + 4", "push_long(0,0) int_succ store_long(4,0)"},
        {"a% = b% * 8", "push_long(0,0) int_shl_const(3) store_long(4,0)"},
        {"a% = b% * 1024", "push_long(0,0) int_shl_const(10) store_long(4,0)"},
        {"a% = b% * 40000", "push_long(0,0) int_mul_const(40000) store_long(4,0)"},
        {"a% = b% \\ 40000", "push_long(0,0) int_div_const(40000) store_long(4,0)"},
        {"a% = ABS(b%)", "push_long(0,0) int_abs store_long(4,0)"},
        {"a% = -b%", "push_long(0,0) int_neg store_long(4,0)"},
        {"x# = SGN(a%)", "push_long(0,0) int_sgn int_to_real store_real(0,0)"},
        {"x# = (a% > 5) + 1", "push_long(0,0) int_gt_const(5) int_succ int_to_real store_real(0,0)"},
        {"x# = a% ^ b%", "push_long(0,0) int_to_real push_long(4,0) real_pow_int store_real(0,0)"},
        {"PRINT a%", "select_screen push_long(0,0) print_int print_newline print_end"},
        // Operations that are no-ops vanish.
        {"a% = b% * 1", "copy_long(0,0,4,0)"},
        {"a% = b% \\ 1", "copy_long(0,0,4,0)"},
        {"a% = b% + 0", "copy_long(0,0,4,0)"},
        {"a% = b% AND -1", "copy_long(0,0,4,0)"},
        {"a% = b% OR 0", "copy_long(0,0,4,0)"},
        {"a% = b% << 0", "copy_long(0,0,4,0)"},
        {"a% = SUCC(PRED(b%))", "copy_long(0,0,4,0)"},
        {"a% = BYTE(WORD(b%))", "push_long(0,0) int_byte store_long(4,0)"},
        {"a% = WORD(BYTE(b%))", "push_long(0,0) int_byte store_long(4,0)"},
        // A real quotient and a product added to more stay real.
        {"x# = a% / b%", "push_long(0,0) int_to_real push_long(4,0) int_to_real real_div store_real(0,0)"},
        {"a% = b% + c% * d%",
         "push_long(0,0) int_to_real push_long(4,0) int_to_real push_long(8,0) int_to_real real_mul real_add "
         "real_to_int store_long(12,0)"},
    });
}

// Constants on the same side of a variable are combined: / 2 / 4 becomes a division by 8, and * 3
// / 4 a product with 0.75. In "5 - y# - 3" the 5 is the left operand of the first subtraction and
// stays where it is, so only the trailing 3 becomes an added -3. Powers 2, 0.5 and 1 turn into a
// square, a root and a plain copy; a whole exponent such as -3 is passed as an integer.
TEST_F(Peephole, RealOperationsWithConstants) {
    expect({
        {"x# = y# ^ 2", "push_real_var(0,0) real_square store_real(8,0)"},
        {"x# = y# ^ 0.5", "push_real_var(0,0) real_sqr store_real(8,0)"},
        {"x# = y# ^ 1", "copy_real(0,0,8,0)"},
        {"x# = y# ^ -3", "push_real_var(0,0) push_minus_3 real_pow_int store_real(8,0)"},
        {"x# = 2 * y# + 1", "push_real_var(0,0) real_mul2 real_inc store_real(8,0)"},
        {"x# = y# / 2", "push_real_var(0,0) real_div2 store_real(8,0)"},
        {"x# = y# + 1 + 2", "push_real_var(0,0) real_add_const(3) store_real(8,0)"},
        {"x# = 3 * y# * 4", "push_real_var(0,0) real_mul_const(12) store_real(8,0)"},
        {"x# = y# / 2 / 4", "push_real_var(0,0) real_div_const(8) store_real(8,0)"},
        {"x# = y# * 3 / 4", "push_real_var(0,0) real_mul_const(0.75) store_real(8,0)"},
        {"x# = 5 - y# - 3", "push_real_high(16404) push_real_var(0,0) real_sub real_add_const(-3) store_real(8,0)"},
        {"x# = - -y#", "copy_real(0,0,8,0)"},
        {"x# = ABS(-y#)", "push_real_var(0,0) real_abs store_real(8,0)"},
        {"x# = ABS(ABS(y#))", "push_real_var(0,0) real_abs store_real(8,0)"},
        // Nothing to do.
        {"x# = y# + z#", "push_real_var(0,0) push_real_var(8,0) real_add store_real(16,0)"},
        {"x# = 10 - y#", "push_real_high(16420) push_real_var(0,0) real_sub store_real(8,0)"},
    });
}

// ==== Constant folding ====

TEST_F(Peephole, ConstantExpressionsFold) {
    // The folds have to match the run-time functions at their widths. BYTE(300) keeps 300 - 256 =
    // 44, and WORD(&HFFFF) is sign-extended to -1. SHL by 40 shifts everything out and gives 0,
    // but ROL and BSET take 33 modulo 32, which is 1, and give 2. SHL&(1, 15) sets the sign bit of
    // a word, hence -32768, whereas ROR|(1, 1) is the unsigned byte 128. BTST answers -1 for a set
    // bit. The power 2 ^ 10 is left for the run.
    expect({
        {"x# = (1 + 2) * 3 - 4 / 2", "store_real_const(7,0,0)"},
        {"x# = -(3)", "store_real_const(-3,0,0)"},
        {"x# = ABS(-3)", "store_real_const(3,0,0)"},
        {"x# = -0", "zero_real(0,0)"},
        {"x# = 1 - 1 + y#", "copy_real(0,0,8,0)"},
        {"a% = 1 + 2 + 3", "store_long_const(6,0,0)"},
        {"LOCATE 1 + 2 + 3, 1", "push_6 htab push_1 vtab"},
        {"a% = 7 AND 3 OR 8", "store_long_const(11,0,0)"},
        {"a% = BYTE(300)", "store_long_const(44,0,0)"},
        {"a% = WORD(&HFFFF)", "store_long_const(-1,0,0)"},
        {"a% = SWAP(1)", "store_long_const(65536,0,0)"},
        {"a% = SHL(1, 40)", "zero_long(0,0)"},
        {"a% = ROL(1, 33)", "store_long_const(2,0,0)"},
        {"a% = BSET(0, 33)", "store_long_const(2,0,0)"},
        {"a% = BTST(8, 3)", "store_long_const(-1,0,0)"},
        {"a% = SHL&(1, 15)", "store_long_const(-32768,0,0)"},
        {"a% = ROR|(1, 1)", "store_long_const(128,0,0)"},
        {"a% = PRED(0)", "store_long_const(-1,0,0)"},
        {"a% = 2 ^ 10", "push_real_high(16384) push_word(10) real_pow_int real_to_int store_long(0,0)"},
    });
}

// Hexadecimal literals are integers from the start, so these folds wrap in 32 bits: 0x7FFFFFFF + 1
// is 0x80000000, or -2147483648. The decimal sum 2147483647 + 1 in FoldsThatMustNotHappen is a sum
// of reals and does not wrap.
TEST_F(Peephole, IntegerFoldsWrapAtTheEdges) {
    expect({
        {"a% = &H7FFFFFFF + 1", "store_long_const(-2147483648,0,0)"},
        {"a% = &H80000000 - 1", "store_long_const(2147483647,0,0)"},
        {"a% = &H7FFFFFFF * 2", "store_long_const(-2,0,0)"},
        {"a% = SUCC(&H7FFFFFFF)", "store_long_const(-2147483648,0,0)"},
        {"a% = ADD(&H7FFFFFFF, 1)", "store_long_const(-2147483648,0,0)"},
    });
}

// Compares bit patterns, as a difference in the last bit could be lost in printed text. The
// expected sum comes from the program's own add() and not from the host's +, which rounds where
// the run truncates.
TEST_F(Peephole, FoldedRealsAreTheRunTimesTruncatedResults) {
    Words w = optimised("x# = 0.1 + 0.2");
    // An ASSERT, because the loop below reads the four words behind this token as the constant.
    ASSERT_EQ(w[0], tokens::tok::store_real_const);
    uint64_t b = 0;
    for (int i = 4; i >= 1; --i) b = (b << 16) | w[static_cast<size_t>(i)];
    // Both literals go through the tokenizer's own scanner, so that a different conversion of 0.1
    // by the C++ compiler cannot disturb the comparison.
    const double expected = lyn::numeric::real::add(scanned("0.1"), scanned("0.2"));
    EXPECT_EQ(b, std::bit_cast<uint64_t>(expected));
}

// Folding must neither hide an error that the run raises nor change a value. For the exponent
// limit, 1E308 has the field 7FE0h and is left alone, while 1E307 has 7FA0h and folds. For the two
// factors of 1E-200, take x# = 1E200: step by step the result is 1E-200, but a combined factor of
// 1E-400 would already be 0. The shift count 65536 is 0x10000, whose low word alone would read as
// a shift by 0.
TEST_F(Peephole, FoldsThatMustNotHappen) {
    expect({
        // The run raises "Divide by zero".
        {"x# = 1 / 0", "push_real_high(16368) real_div_const(0) store_real(0,0)"},
        {"a% = 5 \\ 0", "push_5 int_div_const(0) store_long(0,0)"},
        {"a% = a% \\ 0", "push_0 div_long(0,0)"},
        // The run raises "Overflow".
        {"x# = 1E300 * 1E300",
         "push_real(1.0000000000000001e+300) real_mul_const(1.0000000000000001e+300) store_real(0,0)"},
        {"a% = 2147483647 + 1", "push_real_high(16864) real_to_int store_long(0,0)"},
        // Exponent fields above 7FD0h are not combined, even where no overflow follows.
        {"x# = 1E308 + 1E308", "push_real(1e+308) real_add_const(1e+308) store_real(0,0)"},
        {"x# = 1.7E308 + 1", "push_real(1.6999999999999999e+308) real_inc store_real(0,0)"},
        {"x# = 1E307 + 1E307", "store_real_const(2e+307,0,0)"},
        // Constants alone underflow to 0 as the run does; a reassociated product must not.
        {"x# = 1E-300 * 1E-300", "zero_real(0,0)"},
        {"x# = x# * 1E-200 * 1E-200",
         "push_real_var(0,0) real_mul_const(9.9999999999999998e-201) real_mul_const(9.9999999999999998e-201) "
         "store_real(0,0)"},
        // The real negation of -2^31 is 2^31, no 4-byte integer.
        {"x# = -&H80000000", "push_int(-2147483648) int_to_real real_neg store_real(0,0)"},
        // A shift count beyond one word does not fit the inline count.
        {"a% = b% << 65536", "push_long(0,0) push_int(65536) int_shl store_long(4,0)"},
    });
}

// ==== Strings and printing ====

TEST_F(Peephole, StringConstants) {
    // Character codes are packed with the first character in the low byte: "AB" is 0x4241, which
    // is 16961, and "ab" in the SELECT is 0x6261, which is 25185. CVI of a single character gives
    // 0 because it needs two. Constant strings are joined even behind a variable, so b$ + "b" +
    // "c" concatenates once at run time instead of twice.
    expect({
        {"PRINT \"ab\" + \"cd\"", "select_screen print_string(\"abcd\") print_newline print_end"},
        {"a$ = \"a\" + \"b\" + \"c\"", "push_string(\"abc\") store_string(0,0)"},
        {"a$ = \"abc\" + \"def\"", "push_string(\"abcdef\") store_string(0,0)"},
        {"a$ = b$ + \"b\" + \"c\"", "push_string_var(0,0) push_string(\"bc\") str_concat store_string(4,0)"},
        {"a% = LEN(\"hello\")", "store_long_const(5,0,0)"},
        {"a% = ASC(\"\")", "zero_long(0,0)"},
        {"a% = ASC(\"A\")", "store_long_const(65,0,0)"},
        {"a% = CVI(\"AB\")", "store_long_const(16961,0,0)"},
        {"a% = CVI(\"A\")", "zero_long(0,0)"},
        {"a% = CVI(\"\xFF\xFF\")", "store_long_const(65535,0,0)"},  // zero-extended, as the run computes it
        {"a% = CVL(\"ABCD\")", "store_long_const(1145258561,0,0)"},
        {"a$ = STRING$(3, \"x\")", "push_3 push_word(120) str_string_code store_string(0,0)"},
        {"a$ = MKI$(&H4241)", "push_string(\"AB\") store_string(0,0)"},
        {"a$ = MKL$(&H44434241)", "push_string(\"ABCD\") store_string(0,0)"},
        {"SELECT \"ab\"", "push_word(25185) select_head(0)"},
        {"SELECT a$", "push_string_var(0,0) string_selector select_head(0)"},
    });
}

// Characters lie two to a word, so a string of odd length ends with a fill byte. Joining cannot
// just append the words: the characters of the second string have to move by one byte to close the
// gap. Nine words become five.
TEST_F(Peephole, JoiningTwoOddStringsDropsTheFillByte) {
    const Words before = raw("a$ = \"abc\" + \"def\"");
    const Words after = optimised("a$ = \"abc\" + \"def\"");
    // 404 3 ab c. 404 3 de f. 435 -> 404 6 ab cd ef.
    EXPECT_EQ(before.size() - after.size(), 4u);
}

// The number goes to a print token for its format, without building a string first. DEC$ of an
// integer and STR$ of a real print just as the bare value does, so they share print_int and
// print_real.
TEST_F(Peephole, StringFunctionsPrintedDirectly) {
    expect({
        {"PRINT CHR$(65)", "select_screen push_word(65) print_chr print_newline print_end"},
        {"PRINT CHR$(a%)", "select_screen push_long(0,0) print_chr print_newline print_end"},
        {"PRINT HEX$(a%)", "select_screen push_long(0,0) print_hex print_newline print_end"},
        {"PRINT DEC$(a%)", "select_screen push_long(0,0) print_int print_newline print_end"},
        {"PRINT STR$(x#)", "select_screen push_real_var(0,0) print_real print_newline print_end"},
        {"PRINT a%, x#; \"a\"",
         "select_screen push_long(0,0) print_int print_comma push_real_var(0,0) print_real print_string(\"a\") "
         "print_newline print_end"},
    });
}

// ==== Phases, other statements, the switch ====

TEST_F(Peephole, SecondPhasePicksCompactEncodings) {
    // The first phase settles the operations and leaves constants in their full width: the
    // exponent is already an integer here but still a push_int. Choosing the short push is the
    // second phase's work, as the next line shows.
    EXPECT_EQ(dump(first_phase("x# = 2 ^ 3")), "push_real(2) push_int(3) real_pow_int store_real(0,0)");
    EXPECT_EQ(dump(optimised("x# = 2 ^ 3")), "push_real_high(16384) push_3 real_pow_int store_real(0,0)");
    EXPECT_EQ(dump(first_phase("LOCATE 1 + 2 + 3, 1")), "push_int(6) htab push_int(1) vtab");

    using namespace lyn::tokens::tok;
    // Builds a push_int from its low and high word, with a drop behind it so that the value is
    // used up. The casts to unsigned come first so that the high word of a negative number is a
    // plain shift: -5 gives 0xFFFB, 0xFFFF.
    auto four = [](int32_t n) { return Words{push_int, uint16_t(uint32_t(n)), uint16_t(uint32_t(n) >> 16), drop}; };
    const struct {
        // Given without the end token, which optimise_words adds. The rows sit on both sides of a
        // limit: 8 still has a token of its own and 9 takes push_word, 32767 is the last value for
        // push_word and 32768 needs push_int, -4 is short and -5 is not. Subtracting 0xFFFF,
        // 0xFFFF is subtracting -1 and so becomes int_succ; the factor 0x4000 in the high word is
        // 2 to the power 30 and becomes a shift by 30.
        Words line;
        const char* expected;
    } cases[] = {
        {four(0), "push_0 drop"},
        {four(3), "push_3 drop"},
        {four(4), "push_4 drop"},
        {four(8), "push_8 drop"},
        {four(9), "push_word(9) drop"},
        {four(32767), "push_word(32767) drop"},
        {four(32768), "push_int(32768) drop"},
        {four(-1), "push_minus_1 drop"},
        {four(-4), "push_minus_4 drop"},
        {four(-5), "push_int(-5) drop"},
        {{push_real_var, 8, 0, push_real_var, 8, 0, real_mul, drop}, "push_real_var(8,0) dup_real real_mul drop"},
        {{push_word_var, 2, 0, push_word_var, 2, 0, int_mul, drop}, "push_word_var(2,0) dup_int int_mul drop"},
        {{push_long, 4, 0, push_long, 8, 0, int_mul, drop}, "push_long(4,0) push_long(8,0) int_mul drop"},
        {{push_long, 4, 0, int_add_const, 0x7FFF, 0, drop}, "push_long(4,0) int_add_word(32767) drop"},
        {{push_long, 4, 0, int_add_const, 0x8000, 0, drop}, "push_long(4,0) int_add_const(32768) drop"},
        {{push_long, 4, 0, int_sub_const, 0xFFFF, 0xFFFF, drop}, "push_long(4,0) int_succ drop"},
        {{push_long, 4, 0, int_mul_const, 0, 0x4000, drop}, "push_long(4,0) int_shl_const(30) drop"},
        {{push_long, 4, 0, int_mul_const, 6, 0, drop}, "push_long(4,0) int_mul_word(6) drop"},
        {{push_long, 4, 0, int_mul_const, 0xFFFF, 0xFFFF, drop}, "push_long(4,0) int_mul_const(-1) drop"},
        {{push_long, 4, 0, int_div_const, 7, 0, drop}, "push_long(4,0) int_div_word(7) drop"},
        {{push_long, 4, 0, int_div_const, 0, 0, drop}, "push_long(4,0) int_div_const(0) drop"},
    };
    for (const auto& c : cases) EXPECT_EQ(dump(optimise_words(c.line)), c.expected) << dump(c.line);
}

// The rules also apply inside statements that are no plain assignment. An array element has no
// update in place: the index pushed for the target is duplicated for the read, and the element is
// loaded, raised and stored. The last word of dim_real_n and push_real_elem_n is the number of
// indices, 2 in both rows. Loop bounds take the type of the loop variable, so the same 1 is push_1
// for i% and push_real_high(16368) for x#.
TEST_F(Peephole, StatementsAroundExpressions) {
    expect({
        {"DIM a%(10), y#(3, 3)", "push_word(10) dim_long(0) push_3 push_3 dim_real_n(0,2)"},
        {"a%(i%) = a%(i%) + 1", "push_long(0,0) dup_int push_long_elem(0) int_succ store_long_elem(0)"},
        {"x# = y#(1, 2) * 2", "push_1 push_2 push_real_elem_n(0,2) real_mul2 store_real(0,0)"},
        {"a% = b%(i% + 1) + 1", "push_long(0,0) int_succ push_long_elem(0) int_succ store_long(4,0)"},
        {"FOR i% = 1 TO 10 STEP 2", "push_1 push_word(10) push_2 for_long_step(0,0,0)"},
        {"FOR x# = 1 TO 2 + 3", "push_real_high(16368) push_real_high(16404) for_real(0,0,0)"},
        {"DATA 1, 2, \"x\"", "data(0,0,\"1, 2, \\\"x\\\"\")"},
        // Case lists are read item by item by the SELECT walk: only constant encodings change.
        {"CASE 1 TO 5, a%, a%",
         "case_head(0) push_1 case_to push_5 case_next_item push_long(0,0) case_next_item push_long(0,0) "
         "case_list_end(0)"},
        // Nothing matches.
        {"x# = MAX(a%, y#)", "push_long(0,0) int_to_real push_real_var(0,0) real_max store_real(8,0)"},
        {"VOID x#", "push_real_var(0,0) drop"},
        {"PRINT", "select_screen print_newline print_end"},
    });
}

TEST_F(Peephole, HandMadeLines) {
    using namespace lyn::tokens::tok;
    // Splits a double into the four operand words of a real constant, lowest word first, the order
    // that scanned() puts together again.
    auto real = [](double d) {
        const uint64_t b = std::bit_cast<uint64_t>(d);
        return Words{uint16_t(b), uint16_t(b >> 16), uint16_t(b >> 32), uint16_t(b >> 48)};
    };
    // Joins token words and constants into one line, since a real constant is built at run time
    // and cannot stand inside a plain word list.
    auto cat = [](std::initializer_list<Words> parts) {
        Words w;
        for (const Words& p : parts) w.insert(w.end(), p.begin(), p.end());
        return w;
    };
    // Values narrow to the width of their target before a short form is chosen: 0x0001FFFF added
    // to a word counts as 0xFFFF, which is -1, so it becomes dec_word, and 0x0101 taken from a
    // byte counts as 1. Adding -1 lowers and subtracting -1 raises. Conversion to integer cuts
    // towards zero, 2.5 to 2 and -2.5 to -2. A comparison already yields a truth value, so an
    // int_ne_zero behind it is dropped.
    const struct {
        Words line;
        const char* expected;
    } cases[] = {
        // Constant operations in a row.
        {cat({{push_real_var, 0, 0, real_add_const}, real(1.5), {real_add_const}, real(2), {drop}}),
         "push_real_var(0,0) real_add_const(3.5) drop"},
        {cat({{push_real_var, 0, 0, real_add_const}, real(1.5), {real_sub_const}, real(1.5), {drop}}),
         "push_real_var(0,0) drop"},
        {cat({{push_real_var, 0, 0, real_mul_const}, real(3), {real_div_const}, real(2), {drop}}),
         "push_real_var(0,0) real_mul_const(1.5) drop"},
        {cat({{push_real_var, 0, 0, real_eq_const}, real(0), {drop}}), "push_real_var(0,0) real_not drop"},
        {cat({{push_real_var, 0, 0, real_gt_const}, real(0), {int_ne_zero, drop}}),
         "push_real_var(0,0) real_gt_zero drop"},
        {{push_long, 0, 0, int_ge_const, 0, 0, drop}, "push_long(0,0) int_ge_zero drop"},
        {{push_long, 0, 0, int_add_const, 5, 0, int_sub_const, 7, 0, drop}, "push_long(0,0) int_add_const(-2) drop"},
        {{push_long, 0, 0, int_add_const, 5, 0, int_succ, drop}, "push_long(0,0) int_add_word(6) drop"},
        {{push_long, 0, 0, int_shl_const, 1, drop}, "push_long(0,0) int_mul2 drop"},
        {{push_long, 0, 0, int_shr_const, 0, drop}, "push_long(0,0) drop"},
        {{push_int, 5, 0, int_to_real, real_neg, store_real, 0, 0}, "push_int(-5) int_to_real store_real(0,0)"},
        // Real constant folds behind the integer ones.
        {cat({{push_real}, real(2.5), {real_to_int, drop}}), "push_2 drop"},
        {cat({{push_real}, real(-2.5), {real_to_int, drop}}), "push_minus_2 drop"},
        {cat({{push_real}, real(0.5), {real_truth, drop}}), "push_minus_1 drop"},
        {cat({{push_real}, real(0.5), {real_not, drop}}), "push_0 drop"},
        {cat({{push_real}, real(1), {add_to_real, 0, 0}}), "inc_real(0,0)"},
        {cat({{push_real}, real(-1), {add_to_real, 0, 0}}), "dec_real(0,0)"},
        {cat({{push_real}, real(-1), {sub_from_real, 0, 0}}), "inc_real(0,0)"},
        // Integer constants into updates, string functions and tests.
        {{push_int, 0xFFFF, 0xFFFF, add_to_long, 0, 0}, "dec_long(0,0)"},
        {{push_int, 0xFFFF, 0xFFFF, sub_from_long, 0, 0}, "inc_long(0,0)"},
        {{push_int, 0xFFFF, 0x0001, add_to_word, 2, 0}, "dec_word(2,0)"},
        {{push_int, 0x0101, 0, sub_from_byte, 1, 0}, "dec_byte(1,0)"},
        {{push_int, 2, 0, add_to_long, 0, 0}, "push_2 add_to_long(0,0)"},
        {{push_int, 0x41, 0, str_chr, drop}, "push_string(\"A\") drop"},
        {{push_int, 7, 0, int_eq_zero, drop}, "push_0 drop"},
        {{push_int, 7, 0, int_div_const, 2, 0, drop}, "push_3 drop"},
        {{push_int, 7, 0, int_div_const, 0, 0, drop}, "push_7 int_div_const(0) drop"},
        {{push_int, 7, 0, int_gt, drop}, "int_gt_const(7) drop"},
        // Strings: the selector of up to four characters is a number; joins after a join.
        {{push_string, 4, 0x4241, 0x4443, string_selector, drop}, "push_int(1145258561) drop"},
        {{push_string, 3, 0x4241, 0x0043, string_selector, drop}, "push_string(\"ABC\") string_selector drop"},
        {{push_string_var, 0, 0, push_string, 1, 0x41, str_concat, push_string, 1, 0x42, str_concat, drop},
         "push_string_var(0,0) push_string(\"AB\") str_concat drop"},
        // Two pushes of one variable inside a case list stay two items.
        {{case_head, 0, push_long, 0, 0, push_long, 0, 0, case_to, case_list_end, 0},
         "case_head(0) push_long(0,0) push_long(0,0) case_to case_list_end(0)"},
        {{push_long, 0, 0, push_long, 0, 0, int_mul, drop}, "push_long(0,0) dup_int int_mul drop"},
        // The consumer search stops at a token marked EF.
        {cat({{push_real}, real(3), {push_long, 0, 0, int_to_real, mshrink, real_add, drop}}),
         "push_real_high(16392) push_long(0,0) int_to_real mshrink real_add drop"},
    };
    // The label is the line before the pass, so a failure shows input, result and expectation
    // together.
    for (const auto& c : cases) EXPECT_EQ(dump(optimise_words(c.line)), c.expected) << dump(c.line);
}

TEST_F(Peephole, LinesThatDoNotStepCleanlyAreLeftAlone) {
    using namespace lyn::tokens::tok;
    // A counted string that runs past the end token, and a stray end token inside.
    Words cut{push_int, 4, 0, push_string, 40, 0x4141, 0};
    // The unchanged end index says that the line kept its length. The count of 40 asks for 20
    // words of characters, far more than the line has.
    EXPECT_EQ(optimise_line(cut.data(), cut.size() - 1), cut.size() - 1);
    Words stray{push_int, 4, 0, 0, int_to_real, real_to_int, 0};
    EXPECT_EQ(optimise_line(stray.data(), stray.size() - 1), stray.size() - 1);
    // The words are compared too, since a replacement of equal length would not move the end. In a
    // line that steps cleanly push_int 4 would have become push_4.
    EXPECT_EQ(stray, (Words{push_int, 4, 0, 0, int_to_real, real_to_int, 0}));
}

TEST_F(Peephole, TheSwitchDecidesForEveryNewTokenizer) {
    EXPECT_EQ(dump(raw("a% = a% + 1")), "push_long(0,0) int_to_real push_real(1) real_add real_to_int store_long(0,0)");
    // The default is shared by the whole process, so it is saved here and put back at the end;
    // otherwise later tests would run with whatever the loop set last.
    const bool saved = tokenizer::LineTokenizer::optimise_default();
    for (bool on : {true, false}) {
        // Start-up sets the default once: on, or off with --no-optimise.
        tokenizer::LineTokenizer::set_optimise_default(on);
        tokenizer::NamesTable names;
        // No set_optimise() here: a tokenizer takes the default when it is constructed, so the
        // switch has to be set before this line.
        tokenizer::LineTokenizer t{names};
        EXPECT_EQ(t.optimise(), on);
        lyn::translator::tokenize_line(t, "a% = 0");
        // Switched on, the literal and its conversion vanish into zero_long; switched off, the
        // real 0 is converted and stored at run time.
        EXPECT_EQ(dump({t.tokens().begin(), t.tokens().end()}),
                  on ? "zero_long(0,0)" : "push_real(0) real_to_int store_long(0,0)");
    }
    // The loop uses EXPECT and not ASSERT, so a mismatch in it still reaches this line.
    tokenizer::LineTokenizer::set_optimise_default(saved);
}

TEST(TokensCommand, OptimisedShowsTheLinesAfterThePass) {
    auto run = [](bool optimised) {
        char buffer[256] = {};
        // The stream gets one byte less than the buffer, which was filled with zeros, so the text
        // read back below is terminated even if the output fills the stream.
        std::FILE* out = fmemopen(buffer, sizeof buffer - 1, "w");
        // One line ends in CR LF and the other in LF, and both endings are accepted. The second
        // line lacks its expression and is refused, yet it still gets a line of output.
        lyn::startup::print_token_lines("a% = a% + 1\r\nx% = \n", out, optimised);
        // Closing flushes the stream into the buffer, so it has to come before the text is read.
        std::fclose(out);
        return std::string(buffer);
    };
    // 37 is inc_long, followed by its two offset words and the end token 0.
    EXPECT_EQ(run(true), "C1 37 0 0 0\nE4\n");
    // The same statement unoptimised: 89 0 0 pushes a%, 2 widens it, 3 with four words pushes the
    // real 1 (16368 is 0x3FF0), 7 adds, 1 converts back, 36 0 0 stores, and 0 ends the line.
    EXPECT_EQ(run(false), "C1 89 0 0 2 3 0 0 0 16368 7 1 36 0 0 0\nE4\n");
}

TEST(TokensCommand, NamesFollowTheWordsAndRefusedLinesStayBare) {
    char buffer[512] = {};
    std::FILE* out = fmemopen(buffer, sizeof buffer - 1, "w");
    // The last argument asks for the names behind the numbers. They come straight from the command
    // and not from dump(), so end_of_line is part of the expected text; the refused line gets
    // neither a semicolon nor names.
    lyn::startup::print_token_lines("a% = a% + 1\r\nx% = \n", out, false, true);
    std::fclose(out);
    EXPECT_EQ(std::string(buffer),
              "C1 89 0 0 2 3 0 0 0 16368 7 1 36 0 0 0 ; push_long(0,0) int_to_real push_real(1) real_add real_to_int "
              "store_long(0,0) end_of_line\nE4\n");
}

// Random lines of the tokens the rules look at: the pass must stay inside the line, never
// grow it, and leave a line that still steps cleanly to its end token.
TEST(PeepholeRandomLines, StayWellFormedAndNeverGrow) {
    // clang-format off
    static constexpr uint16_t kTokens[] = {
        1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 17, 18, 19, 20, 30, 31, 32, 33, 34, 35, 36, 39, 40,
        47, 49, 50, 51, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 88, 89, 90,
        91, 96, 97, 98, 99, 102, 103, 104, 105, 106, 107, 108, 112, 113, 114, 115, 116, 117, 118,
        119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 132, 133, 134, 135, 136, 137, 138,
        139, 140, 141, 142, 143, 146, 158, 159, 160, 161, 162, 163, 164, 165, 174, 175, 180, 181,
        189, 190, 229, 235, 239, 240, 241, 242, 243, 244, 252, 385, 404, 405, 406, 408, 410, 435,
        438, 441, 442, 443, 606, 656, 666, 904, 905, 907, 909, 926,
    };
    // clang-format on
    uint32_t seed = 12345;
    // A small generator with a fixed seed, so that a failing round comes back in the next run. The
    // low 8 bits are dropped because in a generator modulo a power of two they repeat after short
    // periods. n must not be 0.
    auto rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    // Operand words drawn from values the rules single out.
    static constexpr uint16_t kOperandWords[] = {0, 1, 2, 3, 0xFFFF, 0x3FF0, 0x4000, 0xBFF0, 0x3FE0, 0x7FE0, 0x8000, 7};
    for (int round = 0; round < 3000; ++round) {
        Words w;
        const uint32_t count = 1 + rnd(24);
        for (uint32_t i = 0; i < count; ++i) {
            const uint16_t t = kTokens[rnd(sizeof kTokens / sizeof kTokens[0])];
            w.push_back(t);
            // A negative size marks a token with a counted string; at -2 two more words stand
            // before the count, as in data(0,0,"..."). Other tokens have that many plain operand
            // words.
            const int8_t size = tokens::operand_size(t);
            if (size < 0) {
                if (size == -2) w.insert(w.end(), {0, 0});
                const uint16_t length = static_cast<uint16_t>(rnd(7));
                w.push_back(length);
                // Lengths run from 0 to 6 bytes and are rounded up to whole words: 5 bytes take 3
                // words, and a length of 0 takes none.
                for (uint16_t k = 0; k < (length + 1) / 2; ++k) w.push_back(static_cast<uint16_t>(0x4100 + rnd(0x1A)));
            } else {
                // Drawing from the chosen values makes special constants frequent: a real whose
                // last word is 0x3FF0 and whose others are 0 is exactly 1, with 0x4000 it is 2,
                // and with 0xBFF0 it is -1.
                for (int k = 0; k < size; ++k)
                    w.push_back(kOperandWords[rnd(sizeof kOperandWords / sizeof kOperandWords[0])]);
            }
        }
        // The token list does not contain 0, so the end token added next is the only one the line
        // steps to.
        const size_t end = w.size();
        w.push_back(0);
        w.push_back(0xBEEF);  // the word after the end token stays as it is
        const size_t new_end = optimise_line(w.data(), end);
        // Checked first, because it keeps the index used in the next check inside the line.
        ASSERT_LE(new_end, end);
        ASSERT_EQ(w[new_end], 0);
        ASSERT_EQ(w[end + 1], 0xBEEF);
        // words_of() steps from token to token up to and including the end token. Getting new_end
        // + 1 shows that no rewritten token has a wrong operand count, which would make the walk
        // miss the end or stop early.
        ASSERT_EQ(tokens::words_of(w.data()), new_end + 1) << dump(w);
    }
}
