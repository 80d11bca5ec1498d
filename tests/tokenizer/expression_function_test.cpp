// Function keywords: one or more functions of every syntax class, the keyword
// table's matching rules, user function calls and machine-code calls.
#include "expression_test_support.h"

#include <cstring>

#include "tokenizer/function_keywords.h"

using namespace lyn::tokenizer;
using namespace lyn::tokenizer::test;

namespace {

// googletest builds a new fixture for each test, so one test's names don't reach the next, while
// the cases within a test are all handed the same table.
class FunctionClasses : public ::testing::Test {
protected:
    NamesTable names;
};

// The d constants are the words of a plain numeric operand; the n constants add word 1, the form
// expected where a function takes an integer argument. SHL(1,2) expects n1 and n2, while
// MIN(1,2,3) expects d1, d2 and d3. The n line copies the d values as the program starts, so it
// has to stay below them.
const Words d1 = D(1), d2 = D(2), d3 = D(3), d4 = D(4);
const Words n1 = seq({d1, 1}), n2 = seq({d2, 1}), n3 = seq({d3, 1}), n4 = seq({d4, 1});
// Several functions share word 700 and are told apart by the number pushed just before it: STICK
// pushes 4, _Huge 6 and LOCK 9.
Words dispatch(int number) { return seq({I(number), 700}); }

}  // namespace

TEST(FunctionKeywordTable, MatchingRules) {
    // Returns the table's own spelling, not the input's, so cos gives COS and _huge gives _Huge. A
    // null result becomes "-", which lets a miss be compared like any other answer.
    auto word = [](const char* text) {
        const FunctionKeyword* k = find_function_keyword(text, std::strlen(text));
        return k ? std::string(k->word) : std::string("-");
    };
    EXPECT_EQ(word("COSX"), "-");        // a letter after a keyword ending in a letter
    EXPECT_EQ(word("COSH(1)"), "COSH");  // the longer keyword comes first
    EXPECT_EQ(word("cos(1)"), "COS");
    EXPECT_EQ(word("INTR(1)"), "INTR");
    // The brace belongs to this keyword, so INT{ and INT are two entries. A round parenthesis
    // isn't part of the match, as the next line shows.
    EXPECT_EQ(word("INT{1}"), "INT{");
    EXPECT_EQ(word("INT(1)"), "INT");
    EXPECT_EQ(word("LOG10(1)"), "LOG10");
    EXPECT_EQ(word("LOG2(1)"), "LOG2");
    EXPECT_EQ(word("ROL&(1,2)"), "ROL&");
    EXPECT_EQ(word("INPUT"), "-");  // INP with a letter after it
    EXPECT_EQ(word("_huge(1,2)"), "_Huge");
    EXPECT_EQ(word("#"), "-");
    EXPECT_TRUE(class_needs_parenthesis(1));
    // These are the syntax classes noted beside the cases in the tests below: RND is 13, PI 17 and
    // TRUE 39, and all three appear there without a parenthesis.
    for (int c : {13, 16, 17, 18, 22, 27, 33, 35, 39, 41, 50, 52, 61})
        EXPECT_FALSE(class_needs_parenthesis(uint8_t(c)));
}

TEST_F(FunctionClasses, NumericArguments) {
    // A row holds the input, the expected words and, where the text is rewritten, the new text:
    // EOF(1) gains its "#" and SINGLE{1 its brace. The trailing numbers are syntax classes.
    // Functions with an open argument list fold from the left: ADD(1,2,3) puts 65 after the second
    // argument and again after the third. The argument count can choose the word, as with ROUND
    // (81 or 203) and FRE (427 or 426). RND(5) gives the same single word as RND, so its argument
    // leaves nothing behind.
    expect_cases(names,
                 {
                     {"ABS(1)", seq({d1, 51})},  // 1
                     {"ABS (1)", seq({d1, 51})},
                     {"BYTE(1)", seq({n1, 117, 2})},                       // 3
                     {"SHL(1,2)", seq({n1, n2, 12, 2})},                   // 4
                     {"BOUND(1,2,3)", seq({n1, n2, n3, 896, 2})},          // 5
                     {"GETSIZE(1,2,3,4)", seq({n1, n2, n3, n4, 939, 2})},  // 6
                     {"ADD(1,2,3)", seq({n1, n2, 65, n3, 65, 2})},         // 7
                     {"PEEK(1)", seq({n1, 62, 2})},                        // 8
                     {"PEEK((1:2))", seq({n1, n2, 155, 62, 2})},
                     {"COMBIN(1,2)", seq({n1, n2, 110})},              // 9
                     {"IMIN(1,2,3)", seq({n1, n2, 153, n3, 153, 2})},  // 10
                     {"MIN(1,2,3)", seq({d1, d2, 151, d3, 151})},      // 11
                     {"FACT(1)", seq({n1, 109})},                      // 12
                     {"RND", Words{148}},                              // 13
                     {"RND(5)", Words{148}},
                     {"CINT(1)", seq({d1, 609, 2})},  // 14
                     {"ROUND(1)", seq({d1, 81})},     // 15
                     {"ROUND(1,2)", seq({d1, n2, 203})},
                     {"TIMER", seq({15, 2})},  // 16
                     {"_AX", seq({292, 2})},
                     {"PI", Words{14}},              // 17
                     {"DOUBLE{1}", seq({n1, 289})},  // 26
                     {"SINGLE{1", seq({n1, 288}), "SINGLE{1}"},
                     {"INT{1}", seq({n1, 63, 2})},              // 27
                     {"RANDOM(10)", seq({D(10), 148, 5, 84})},  // 28
                     {"FRE()", seq({427, 2})},                  // 29
                     {"FRE(0)", seq({426, 2})},
                     {"EOF(#1)", seq({n1, 977, 2})},  // 38
                     {"EOF(1)", seq({n1, 977, 2}), "EOF(#1)"},
                     {"TRUE", seq({I(-1), 2})},  // 39
                     {"FALSE", seq({I(0), 2})},
                     {"INP(#1)", seq({n1, 564, 2})},  // 40
                     {"INP&(1)", seq({n1, 563, 2}), "INP&(#1)"},
                     {"INP%(^1)", seq({n1, 621, 2})},
                     {"INP(PORT 1)", seq({n1, 617, 2})},
                     {"{1}", seq({n1, 64, 2})},                                                               // 41
                     {"INTR(1, _AX:=2,bx=3)", seq({n1, n2, 328, n3, 329, 661, 2}), "INTR(1, _AX:=2,_BX=3)"},  // 44
                     {"FSETDTA(1)", seq({n1, 874, 2})},                                                       // 48
                     {"FSNEXT()", seq({873, 2})},                                                             // 47
                     {"FGETDTA()", seq({875, 2})},                                                            // 49
                     {"MSHRINK(1,2)", seq({n1, n2, 926, 2})},                                                 // 51
                     {"HIWORD(1)", seq({n1, 112, 115, 2})},                                                   // 55
                     {"STICK(1)", seq({n1, dispatch(4), 2})},                                                 // 58
                     {"_Huge(1,2)", seq({n1, n2, dispatch(6), 2})},                                           // 59
                     {"FROUND(1)", seq({d1, 475, 0x3FE0, 7, 59})},                                            // 60
                     {"FROUND(1,2)", seq({d1, n2, dispatch(7)})},
                     {"_Share", seq({dispatch(8), 2})},                    // 61
                     {"LOCK(#1,2,3)", seq({n1, n2, n3, dispatch(9), 2})},  // 62
                     {"LOCK(1,2,3)", seq({n1, n2, n3, dispatch(9), 2}), "LOCK(#1,2,3)"},
                 });
}

TEST_F(FunctionClasses, StringArguments) {
    // Column 4 is built in, so this fits only where the name follows a four-character start such
    // as "LEN(".
    const Words a = seq({425, N(4, 1), 0});
    // N takes the column and length of a name in the input: in INSTR(a$,b$) the names start at
    // columns 6 and 9. INSTR changes its word when a start position is given (601 without, 581
    // with). RINSTR keeps 583 and pushes -1 for the missing start instead. In the last row MAX
    // works on strings, and the comparison with "c" turns the whole into a numeric expression.
    expect_cases(names, {
                            {"ASC(\"A\")", seq({S("A"), 441, 2})},                                   // 30
                            {"VAL(\"1\")", seq({S("1"), 549})},                                      // 31
                            {"INSTR(a$,b$)", seq({425, N(6, 1), 0, 425, N(9, 1), 0, 601, 478, 2})},  // 32
                            {"INSTR(1,a$,b$)", seq({n1, 425, N(8, 1), 0, 425, N(11, 1), 0, 581, 478, 2})},
                            {"RINSTR(a$,b$)", seq({425, N(7, 1), 0, 425, N(10, 1), 0, I(-1), 583, 2})},
                            {"RINSTR(a$,b$,2)", seq({425, N(7, 1), 0, 425, N(10, 1), 0, n2, 583, 2})},
                            {"LEN(a$)", seq({a, 438, 2})},  // 42
                            {"LEN(r.)", seq({649, N(4, 1), 2})},
                            {"LEN(T:)", seq({648, N(4, 1), 2})},
                            {"POPUP(\"m\",1,2,3)", seq({S("m"), n1, n2, n3, 660, 2})},          // 43
                            {"FSFIRST(\"*\",1)", seq({S("*"), n1, 872, 2})},                    // 46
                            {"ALERT(1,\"a\",2,\"b\")", seq({n1, S("a"), n2, S("b"), 584, 2})},  // 53
                            {"EXEC(\"a\",\"b\")", seq({S("a"), S("b"), 1019, 2})},              // 54
                            {"FSATTR(\"f\",1)", seq({S("f"), n1, dispatch(3), 2})},             // 56
                            {"FGATTR(\"f\")", seq({S("f"), dispatch(2), 2})},                   // 57
                            {"MAX(a$,\"b\")=\"c\"", seq({425, N(4, 1), 0, S("b"), 1043, S("c"), 450, 2})},
                        });
}

TEST_F(FunctionClasses, References) {
    // The star and VARPTR give the same words for x; only the column differs, 1 against 7. For a
    // string, V: adds 157 after the words that *s$ gives. With two indices their number follows
    // the name, so V:a|(1,2) ends in the count 2 and then the closing 2; a single index has no
    // count. In DPEEK({2}) the inner braces finish with 64, 2 as they would alone, then word 1
    // makes that result an integer argument for 63.
    expect_cases(names, {
                            {"*x", seq({204, N(1, 1), 0, 2})},  // 33
                            {"*n%", seq({205, N(1, 1), 0, 2})},
                            {"*a()", seq({462, N(1, 1), 2})},
                            {"*s$", seq({425, N(1, 1), 0, 2})},
                            {"*r.", seq({659, N(1, 1), 2})},
                            {"ARRPTR(a$())", seq({467, N(7, 1), 2})},  // 34
                            {"V:x$", seq({425, N(2, 1), 0, 157, 2})},  // 35
                            {"V:a(1)", seq({n1, 376, N(2, 1), 2})},
                            {"V:a|(1,2)", seq({n1, n2, 403, N(2, 1), 2, 2})},
                            {"V:s$(1)", seq({n1, 428, N(2, 1), 157, 2})},
                            {"VARPTR(x)", seq({204, N(7, 1), 0, 2})},     // 36
                            {"DIM?(a%())", seq({463, N(5, 1), 533, 2})},  // 37
                            {"{1}.e", seq({n1, 640, N(4, 1), 2})},        // 41
                            {"{1}.e#", seq({n1, 641, N(4, 1)})},
                            {"DPEEK({2})", seq({n2, 64, 2, 1, 63, 2})},
                        });
}

TEST_F(FunctionClasses, CallsAndMachineCode) {
    // In a user function call a number after each argument tells how it is passed, and the
    // argument count ends the call. In the five-argument case x is followed by 0, n% by 1, a() by
    // 6, s$ by 5 and "t" by -2. A bare x uses 204, the word of *x, but x+1 is read with 158 and
    // marked -1 like a constant. In C: and P: calls the number before the call word grows by 2 for
    // a plain argument and by 4 for an L: one: 2 + 4 = 6 in the first case.
    expect_cases(names, {
                            // 52: by value, by reference, whole arrays, strings
                            {"FN f(1)", seq({d1, I(-1), 968, N(3, 1), 1})},
                            {"@f(x,n%,a(),s$,\"t\")",
                             seq({204,  N(3, 1), 0,        I(0), 205,  N(5, 1), 0,     I(1), 462,     N(8, 1), 1010,
                                  I(6), 425,     N(12, 1), 0,    I(5), S("t"),  I(-2), 968,  N(1, 1), 5})},
                            {"@f(x+1)", seq({158, N(3, 1), 0, d1, 7, I(-1), 968, N(1, 1), 1})},
                            {"@f", seq({968, N(1, 1), 0})},
                            {"@f()", seq({968, N(1, 1), 0})},
                            {"@f(1", seq({d1, I(-1), 968, N(1, 1), 1}), "@f(1)"},
                            // 50
                            {"C:a%(1,L:2)", seq({89, N(2, 1), 0, n1, 920, n2, 921, I(6), 922, 2})},
                            {"P:a%(L:2)", seq({89, N(2, 1), 0, n2, 112, 921, I(4), 1034, 2})},
                            {"C:(1)()", seq({n1, I(0), 922, 2})},
                        });
    // The tokenizer is driven by hand here because calls_procedure is asked of the tokenizer
    // object after the expression has been read.
    LineTokenizer t{names};
    t.rewrite_input(0, 0, "@f(1)");
    t.numeric_expression();
    EXPECT_TRUE(t.calls_procedure());
}

TEST_F(FunctionClasses, ResultsReadBackIntoVariables) {
    // 45: the last four arguments receive 32-bit results, a double converted first.
    const Words xs = seq({158, N(21, 1), 0, 1}), ys = seq({89, N(23, 1), 0, 2, 1}), ws = seq({160, N(26, 1), 0, 2, 1}),
                hs = seq({162, N(29, 1), 0, 2, 1});
    // The last four variables appear twice with the same columns: before 834 they are read as
    // arguments, after it they are stored to. The word pairs depend on the type: 158 and 159 for
    // x, 89 and 36 for y%, 160 and 161 for w&, 162 and 163 for h|. The stores follow in argument
    // order.
    expect_cases(names, {
                            {"RC_INTERSECT(1,2,3,4,x,y%,w&,h|)",
                             seq({n1,       n2, n3, n4,       xs, ys,  ws,       hs, 834, 2,        159,
                                  N(21, 1), 0,  36, N(23, 1), 0,  161, N(26, 1), 0,  163, N(29, 1), 0})},
                        });
    // Eight constants are refused because the last four arguments must be something a result can
    // be stored in.
    EXPECT_FALSE(run(names, "RC_INTERSECT(1,2,3,4,5,6,7,8)").ok);
}

TEST_F(FunctionClasses, MissingParenthesesMakeANameOrAnError) {
    // Without its "(" the keyword is read as a name.
    expect_cases(names, {
                            {"SQR", seq({158, N(0, 3), 0})},
                            {"SQR (4)", seq({d4, 11})},
                        });
    // SQR(4 fails although SINGLE{1 and @f(1 have their missing closer filled in, so that leniency
    // doesn't extend to ordinary functions. The others lack a comma, an argument or the "()" of an
    // array, or give the wrong kind: numbers where INSTR wants strings, a string for SGN, a
    // constant after V:.
    for (const char* bad : {"SQR(4", "SHL(1 2)", "ABS()", "INSTR(1,2)", "SGN(\"a\")", "V:1", "DIM?(a)"})
        EXPECT_FALSE(run(names, bad).ok) << bad;
}
