// String expressions: literals, variables, elements, concatenation, the string
// functions, string comparisons and the try-string entry.
#include "expression_test_support.h"

using namespace lyn::tokenizer;
using namespace lyn::tokenizer::test;

namespace {

// Checks string expressions against token sequences spelled out by hand. expect_cases sends each
// source through run, which parses it in a fresh LineTokenizer, then compares the words and the
// normalised text and checks that no input is left over. Nothing here resolves names, so an
// expected name is still the length and column packed by N, not an index. Each test gets its own
// names table, shared by that test's cases.
class StringExpression : public ::testing::Test {
protected:
    NamesTable names;
};

// The double constant followed by the word 1. MKS$, MKDMBF$ and STR$ expect a bare D(1) as first
// argument, so the two spellings are not interchangeable.
const Words n1 = seq({D(1), 1}), n2 = seq({D(2), 1});

}  // namespace

TEST_F(StringExpression, PrimariesAndConcatenation) {
    // Operators follow their operands: a$+"x"+b$ has one 435 after "x" and another after b$, so it
    // groups from the left. A doubled quote counts as one character. Calls end in their argument
    // count, 1 for @f$(1) and 0 for FN g$.
    expect_cases(names,
                 {
                     {"\"ab\"", S("ab")},
                     {"\"abc\"", S("abc")},  // odd length: one pad byte
                     {"\"\"", Words{404, 0}},
                     {"\"say \"\"hi\"\"\"", S("say \"hi\"")},
                     {"\"open", S("open"), "\"open\""},
                     {"s$", seq({425, N(0, 1), 0})},
                     {"s$(1)", seq({n1, 428, N(0, 1)})},
                     {"s$(1,2)", seq({n1, n2, 432, N(0, 1), 2})},
                     {"r.name$", seq({636, N(0, 1), N(2, 4)})},
                     {"{1}.name$", seq({n1, 644, N(4, 4)})},
                     {"a$+\"x\"+b$", seq({425, N(0, 1), 0, S("x"), 435, 425, N(7, 1), 0, 435})},
                     {"PRED(a$)", seq({425, N(5, 1), 0, 441, 79, 406})},
                     {"@f$(1)", seq({D(1), I(-1), 969, N(1, 1), 1})},
                     {"FN g$", seq({969, N(3, 1), 0})},
                 },
                 Entry::string);
    EXPECT_FALSE(run(names, "x", Entry::string).ok);
    EXPECT_FALSE(run(names, "a$+", Entry::string).ok);
}

TEST_F(StringExpression, StringFunctions) {
    auto at = [](int column) { return seq({425, N(column, 1), 0}); };
    // The number and type of the arguments choose the token: STR$ gives 469, 470 or 471 for one,
    // two or three, and STRING$ gives 606 for a string but 473 for a number. MID$ without a length
    // gets -1 in its place. Lists are folded pairwise, so three MIN items give 1044 twice.
    expect_cases(names,
                 {
                     {"CHR$(1,2)", seq({n1, 406, n2, 406, 435})},
                     {"MKI$(1)", seq({n1, 408})},
                     {"MKL$(1)", seq({n1, 410})},
                     {"ERR$(1)", seq({n1, 979})},
                     {"MKDMBF$(1)", seq({D(1), 1049})},
                     {"MKS$(1)", seq({D(1), 439})},
                     {"SPACE$(1)", seq({n1, 472})},
                     {"STRING$(1,s$)", seq({n1, at(10), 606})},
                     {"STRING$(1,2)", seq({n1, n2, 473})},
                     {"HEX$(1)", seq({n1, 412})},
                     {"OCT$(1,2)", seq({n1, n2, 418})},
                     {"BIN$(1)", seq({n1, 420})},
                     {"DEC$(1,2)", seq({n1, n2, 458})},
                     {"STR$(1)", seq({D(1), 469})},
                     {"STR$(1,2)", seq({D(1), n2, 470})},
                     {"STR$(1,2,1)", seq({D(1), n2, n1, 471})},
                     {"LEFT$(s$)", seq({at(6), 446})},
                     {"RIGHT$(s$,1)", seq({at(7), n1, 449})},
                     {"MID$(s$,1)", seq({at(5), n1, I(-1), 485})},
                     {"MID$(s$,1,2)", seq({at(5), n1, n2, 485})},
                     {"TRIM$(s$)", seq({at(6), 1003})},
                     {"ucase$(s$)", seq({at(7), 479}), "UCASE$(s$)"},
                     {"MIRROR$(s$)", seq({at(8), 594})},
                     {"ZTRIM$(s$)", seq({at(7), I(14), 700})},
                     {"CHAR{1}", seq({n1, 486})},
                     {"PEEK$(1,2)", seq({n1, n2, 488})},
                     {"INPUT$(1)", seq({n1, 560})},
                     {"INPUT$(1,2)", seq({n1, n2, 561}), "INPUT$(1,#2)"},
                     {"XLATE$(s$,t%())", seq({at(7), 463, N(10, 1), 595})},
                     {"INKEY$", Words{608}},
                     {"DATE$", Words{808}},
                     {"TIME$", Words{809}},
                     {"TRACE$", Words{991}},
                     {"_Name$", seq({I(15), 700})},
                     {"DIR$(1)", seq({n1, 948})},
                     {"MIN(s$,\"a\",\"b\")", seq({at(4), S("a"), 1044, S("b"), 1044})},
                     {"MAX(s$,\"a\")", seq({at(4), S("a"), 1043})},
                 },
                 Entry::string);
    EXPECT_FALSE(run(names, "XLATE$(s$,t())", Entry::string).ok);  // a double array is refused
}

TEST_F(StringExpression, ComparisonsInsideNumericExpressions) {
    // The second column is counted in the normalised text: in a$ .ne. b$ the b stands at input
    // column 8 but is expected at 6, its place in a$ <> b$.
    auto cmp = [](int second, int token) { return seq({425, N(0, 1), 0, 425, N(second, 1), 0, token, 2}); };
    // Spellings of one relation share a token. Symbols stay in the text as typed, while dotted
    // forms are rewritten.
    expect_cases(names, {
                            {"a$><b$", cmp(4, 451)},
                            {"a$!=b$", cmp(4, 451)},
                            {"a$ .ne. b$", cmp(6, 451), "a$ <> b$"},
                            {"a$<>b$", cmp(4, 451)},
                            {"a$=<b$", cmp(4, 455)},
                            {"a$ .LE. b$", cmp(6, 455), "a$ <= b$"},
                            {"a$<=b$", cmp(4, 455)},
                            {"a$=>b$", cmp(4, 453)},
                            {"a$ .GE. b$", cmp(6, 453), "a$ >= b$"},
                            {"a$>=b$", cmp(4, 453)},
                            {"a$ .EQ. b$", cmp(5, 450), "a$ = b$"},
                            {"a$=b$", cmp(3, 450)},
                            {"a$ .GT. b$", cmp(5, 452), "a$ > b$"},
                            {"a$>b$", cmp(3, 452)},
                            {"a$ .LT. b$", cmp(5, 454), "a$ < b$"},
                            {"a$<b$", cmp(3, 454)},
                            {"a$=b$ AND 1", seq({cmp(3, 450), 1, D(1), 1, 9, 2})},
                        });
    EXPECT_FALSE(run(names, "a$==b$").ok);  // "==" is not a string comparison
    EXPECT_FALSE(run(names, "a$").ok);      // a string alone is no number
    EXPECT_FALSE(run(names, "a$+1").ok);
}

TEST_F(StringExpression, TryStringLeavesComparisonsToTheNumericSide) {
    Outcome plain = run(names, "a$+b$", Entry::try_string);
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(plain.words, seq({425, N(0, 1), 0, 425, N(3, 1), 0, 435}));
    // In the first five sources a$ alone is a valid string, so the refusal has to come from what
    // follows it. run gives ok = false for a returned false and for a SyntaxError alike.
    for (const char* src : {"a$ = b$", "a$<b$", "a$>b$", "a$!=b$", "a$ .EQ. b$", "x", "1", "(a$)"}) {
        SCOPED_TRACE(src);
        Outcome out = run(names, src, Entry::try_string);
        EXPECT_FALSE(out.ok);
    }
    // A failed Outcome carries no cursor positions, so this part drives a tokenizer of its own.
    LineTokenizer t{names};
    t.rewrite_input(0, 0, "a$ = b$");
    EXPECT_FALSE(t.try_string_expression());
    // All three cursors must be back at the start, so that a numeric parse can read the same a$
    // again.
    EXPECT_EQ(t.input_pos(), 0);
    EXPECT_EQ(t.token_pos(), 0);
    EXPECT_EQ(t.text_pos(), 0);
}
