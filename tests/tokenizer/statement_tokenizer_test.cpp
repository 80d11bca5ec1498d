// Statement tokenizer: the line's alternatives, abbreviations, rewrites of the line text,
// reordering, the token-line limit, comments and refusals.
#include <gtest/gtest.h>

#include <string>

#include "statement_test_support.h"

using namespace lyn::tokenizer;
using lyn::tokenizer::test::tokenize;

namespace {

struct TextCase {
    const char* source;
    const char* text;   // the normalised line text
    const char* words;  // compact token line
};

void expect_cases(std::initializer_list<TextCase> cases) {
    for (const TextCase& c : cases) {
        auto r = tokenize(c.source);
        ASSERT_TRUE(r.ok) << c.source << ": syntax error at " << r.farthest;
        EXPECT_EQ(r.text, c.text) << c.source;
        EXPECT_EQ(r.words, c.words) << c.source;
    }
}

}  // namespace

TEST(StatementTokenizer, AbbreviationsTakeTheFirstKeywordInListOrder) {
    expect_cases({
        {"P x", "PRINT x", "557 158 0 0 252 255 256"},
        {"PRI x", "PRINT x", "557 158 0 0 252 255 256"},
        {"PL 1,2", "PLOT 1,2", "D1 1 D2 1 275"},
        {"PRINTx", "PRINT x", "557 158 0 0 252 255 256"},  // a keyword followed by a name
        {"cls", "CLS", "807"},
        {"_ES = 1", "_ES= 1", "D1 1 353"},  // typed in full: not an abbreviation of _ESI
    });
}

TEST(StatementTokenizer, NamesThatStartLikeKeywordsStillWork) {
    expect_cases({
        {"a = 1", "a = 1", "D1 159 0 0"},          // "a" abbreviates ADD, whose form fails
        {"i = 1", "i = 1", "D1 159 0 0"},          // and "i" IF
        {"address=5", "address=5", "D5 159 0 0"},  // ADD typed in full, then a name
        {"cls=2", "cls=2", "D2 159 0 0"},          // CLS must end the line
        {"add(1)", "add(1)", "D1 I-1 570 0 1"},    // a procedure called add
    });
}

TEST(StatementTokenizer, AssignmentsAndLabels) {
    expect_cases({
        {"a=1, b=2", "a=1, b=2", "D1 159 0 0 D2 159 8 0"},
        {"x:=5", "x :=5", "D5 159 0 0"},  // the label colon becomes ":="
        {"x:", "x:", "984 0"},
        {"w&:=70000", "w&:=70000", "D70000 1 897 161 0 0"},  // ":=" checks the range
        {"w&=70000", "w&=70000", "D70000 1 161 0 0"},        // "=" does not
        {"b|:=1", "b|:=1", "D1 1 899 163 0 0"},
        {"n%+=2", "n%+=2", "D2 1 39 0 0"},
        {"n%++", "n%++", "37 0 0"},
        {"a(1,2)-=3", "a(1,2)-=3", "D1 1 D2 1 387 0 2 D3 493"},
        {"a%(1):=3", "a%(1):=3", "D1 1 D3 1 361 0"},
        {"s$(2)=\"z\"", "s$(2)=\"z\"", "D2 1 S\"z\" 429 0"},
        {"f!=x", "f!=x", "158 0 0 49 165 0 0"},
        {"r.e=1", "r.e=1", "D1 1 638 0 0"},
        {"r.e+=1", "r.e+=1", "634 0 0 D1 1 65 638 0 0"},
        {"r.d#++", "r.d#++", "635 0 0 90 639 0 0"},
        {"r.t$=\"a\"", "r.t$=\"a\"", "S\"a\" 623 0 0"},
        {"r.=q.", "r.=q.", "646 0 646 8 647"},
        {"pt: r.", "pt: r.", "637 0 0"},
    });
    EXPECT_FALSE(tokenize("s$+=\"a\"").ok);  // no such operator for strings
    EXPECT_FALSE(tokenize("a=1,").ok);
}

TEST(StatementTokenizer, SingleLineIf) {
    auto r = tokenize("IF a THEN b=1");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.words, "158 0 0 49 235 0 D1 159 8 0 238");
    EXPECT_EQ(r.structure_class, 1);
    r = tokenize("IF a THEN RETURN 5");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.words, "158 0 0 49 235 0 D5 970 238");
    EXPECT_EQ(tokenize("IF a THEN END").words, "158 0 0 49 235 0 571 238");
    EXPECT_EQ(tokenize("IF a").structure_class, 2);  // the block form opens
    EXPECT_EQ(tokenize("IF a THEN").words, "158 0 0 49 235 0");
    // Keywords that open or close a block are refused after THEN.
    EXPECT_FALSE(tokenize("IF a THEN FOR i=1 TO 2").ok);
    EXPECT_FALSE(tokenize("IF a THEN WHILE x").ok);
    EXPECT_FALSE(tokenize("IF a THEN b=1 c").ok);
}

TEST(StatementTokenizer, IfThenExitIsShownAsExitIf) {
    NamesTable names;
    LineTokenizer t(names);
    auto r = tokenize(t, "IF ab>cd THEN EXIT 'why");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text, "EXIT IF ab>cd 'why");
    EXPECT_EQ(r.words, "158 0 0 158 8 0 31 2 49 149 0");
    EXPECT_EQ(r.structure_class, 1);  // a plain line, as EXIT IF typed
    // The names keep their columns in the rewritten text.
    auto occ = t.occurrences();
    ASSERT_EQ(occ.size(), 2u);
    EXPECT_EQ(r.text.substr(occ[0].position & 0xFF, occ[0].position >> 8), "ab");
    EXPECT_EQ(r.text.substr(occ[1].position & 0xFF, occ[1].position >> 8), "cd");
    EXPECT_EQ(tokenize("IF x THEN EXIT now").text, "EXIT IF x // now");
}

// Nested addresses are read once each: a line of sixty braces used to take 2^60 tries.
TEST(StatementTokenizer, NestedAddressesTakeLinearTime) {
    EXPECT_FALSE(tokenize(std::string(60, '{') + "F").ok);
    EXPECT_FALSE(tokenize("x = " + std::string(60, '{') + "1").ok);
    EXPECT_TRUE(tokenize("x = PEEK((2) + 0)").ok);
    EXPECT_TRUE(tokenize("x = PEEK((&HB800:0))").ok);
    EXPECT_TRUE(tokenize("x = DPEEK((2):(3))").ok);
}

TEST(StatementTokenizer, ControlStructureText) {
    expect_cases({
        {"FOR i=1 10", "FOR i=1 TO 10", "D1 D10 269 0 0 0"},      // TO added
        {"FOR i 1 TO 10", "FOR i =1 TO 10", "D1 D10 269 0 0 0"},  // "=" added
        {"FOR i=1 TO 9 2", "FOR i=1 TO 9 STEP 2", "D1 D9 D2 270 0 0 0"},
        {"FOR b|=1 TO 9", "FOR b|=1 TO 9", "D1 1 D9 1 263 0 0 0"},
        {"ELSE x", "ELSE IF x", "461 0 158 0 0 49 237 0"},
        {"EXIT x", "EXIT IF x", "158 0 0 49 149 0"},
        {"END WHILE", "END WHILE", "230 0"},
        {"ENDWHILE", "ENDWHILE", "230 0"},
        {"WEND", "WEND", "230 0"},
        {"END W", "END WHILE", "230 0"},  // the second word may be abbreviated
        {"END", "END", "571"},
        {"EN", "ENDIF", "238"},  // an abbreviated END is ENDIF and shows so
        {"END 'done", "END 'done", "571"},
        {"FORM INPUT 10 AS s$", "FORM INPUT 10 AS s$", "D10 1 425 0 0 998"},
        {"FORM 10,s$", "FORM INPUT 10,s$", "D10 1 425 0 0 997"},
        {"DOUBLE{a}=1.5", "DOUBLE{a}=1.5", "158 0 0 1 D1.5 287"},
    });
    EXPECT_FALSE(tokenize("END BOGUS").ok);  // ENDIF with a word left over
    EXPECT_EQ(tokenize("END TYPE").structure_class, 1);
    EXPECT_EQ(tokenize("DOUBLE{a}=1.5").structure_class, 1);
}

TEST(StatementTokenizer, CaseItems) {
    expect_cases({
        {"CASE 1,2 TO 3", "CASE 1,2 TO 3", "904 0 I1 906 I2 905 I3 907 0"},
        {"CASE 5 TO", "CASE 5 TO", "904 0 I5 905 907 0"},     // open upper end
        {"CASE TO -5", "CASE TO -5", "904 0 905 I-5 907 0"},  // open lower end
        {"CASE \"AB\",&HFF,%101,n%", "CASE \"AB\",&HFF,%101,n%",
         "904 0 I16961 906 I255 906 I5 906 89 0 0 907 0"},  // "AB": first character low
    });
    EXPECT_FALSE(tokenize("CASE \"ABCDE\"").ok);
    EXPECT_FALSE(tokenize("CASE x").ok);  // a double is no case value
}

TEST(StatementTokenizer, ProceduresCallsAndHeaders) {
    auto r = tokenize("PROCEDURE p(a,b$,VAR c,d())");
    ASSERT_TRUE(r.ok);
    // The parameter groups in reverse order: d(), c, b$, a.
    EXPECT_EQ(r.words, "572 0 4 0 462 0 1011 0 853 0 0 852 0 0 847 8 0");
    EXPECT_EQ(r.structure_class, 2);
    NamesTable names;
    LineTokenizer t(names);
    ASSERT_TRUE(tokenize(t, "PROCEDURE p").ok);
    EXPECT_TRUE(t.procedure_header());
    ASSERT_TRUE(tokenize(t, "q(1,x").ok);  // the ")" is added in the text
    EXPECT_EQ(t.text(), "q(1,x)");
    EXPECT_TRUE(t.calls_procedure());
    EXPECT_FALSE(t.procedure_header());
    expect_cases({
        {"q(x,n%,s$,a())", "q(x,n%,s$,a())", "204 0 0 I0 205 0 0 I1 425 0 0 I5 462 0 1010 I6 570 0 4"},
        {"q(x+1,\"a\")", "q(x+1,\"a\")", "158 0 0 D1 7 I-1 S\"a\" I-2 570 0 2"},
        {"GOSUB q 1,2", "GOSUB q 1,2", "D1 I-1 D2 I-1 570 0 2"},
        {">PROCEDURE q", "PROCEDURE q", "572 0 0 0"},
        {"FUNCTION f$(n%)", "FUNCTION f$(n%)", "915 0 1 0 848 0 0"},
    });
    EXPECT_FALSE(tokenize("PROCEDURE p(a").ok);  // a missing ")" is an error
    EXPECT_FALSE(tokenize("q(1) x").ok);
}

TEST(StatementTokenizer, ResumeBecomesAComment) {
    auto r = tokenize("RESUME next_try");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text, "// OLD: USE TRY/CATCH RESUME next_try");
    EXPECT_EQ(r.words, "");
}

TEST(StatementTokenizer, OpenChoosesItsFormByBlankAsBlank) {
    expect_cases({
        // " AS " inside the quoted name is enough; without FOR the mode is BINARY.
        {"OPEN \"A AS B\" AS #1", "OPEN \"A AS B\" AS #1", "I512 D1 1 S\"A AS B\" I1024 555"},
        {"OPEN \"f\" FOR R AS #1", "OPEN \"f\" FOR RANDOM AS #1", "I256 D1 1 S\"f\" I128 555"},
        {"OPEN \"f\" FOR INPUT LOCK WRITE AS 2", "OPEN \"f\" FOR INPUT LOCK WRITE AS #2",
         "I25344 D2 1 S\"f\" I1024 555"},
        {"OPEN \"f\" FOR APPEND ACCESS WRITE AS #1 LEN 9", "OPEN \"f\" FOR APPEND ACCESS WRITE AS #1 LEN 9",
         "I5376 D1 1 S\"f\" D9 1 555"},
        {"OPEN i,#1,\"f\"", "OPEN \"i\",#1,\"f\"", "16 105 D1 1 S\"f\" I128 555"},
        {"OPEN m$,1,\"f\",64", "OPEN m$,#1,\"f\",64", "425 0 0 441 D1 1 S\"f\" D64 1 555"},
        {"OPEN W #1", "OPENW #1", "D1 1 679"},
        {"CLOSE W 1", "CLOSEW #1", "D1 1 828"},
    });
    EXPECT_FALSE(tokenize("OPEN \"f\" FOR BOGUS AS #1").ok);
}

TEST(StatementTokenizer, MatWords) {
    expect_cases({
        {"MAT S a()=1", "MAT SET a()=1", "462 0 D1 532"},  // SET before SUB
        {"MAT C a()", "MAT CLR a()", "462 0 D0 532"},
        {"MAT T a()", "MAT TRANS a()", "462 0 462 0 846"},  // TRI needs the full word
        {"MAT TRI a(),1", "MAT TRI a(),1", "462 0 D1 1 664"},
        {"MAT ? a()", "MAT PRINT a()", "557 462 0 601 601 468"},
        {"MAT ADD a()=b() c()", "MAT ADD a()=b() +c()", "462 0 462 16 462 32 860"},
        {"MAT SUB a(),x", "MAT SUB a(),x", "462 0 158 0 0 50 862"},
        {"MAT CPY a(1,2)=b()", "MAT CPY a(1,2)=b()", "D1 1 D2 1 462 0 601 601 462 16 605 605 685"},
        {"MAT DET x=a(1,1),3", "MAT DET x=a(1,1),3", "462 0 D1 1 D1 1 D3 1 889 159 0 0"},
        {"MAT MUL x=a()*b()*c()", "MAT MUL x=a()*b()*c()", "462 0 462 16 462 32 871 159 0 0"},
        {"MAT MUL a(),2", "MAT MUL a(),2", "462 0 D2 884"},
    });
    EXPECT_FALSE(tokenize("MAT ADD a()=b()").ok);    // the third array is missing
    EXPECT_FALSE(tokenize("MAT MUL x=a() b()").ok);  // "*" is required in the scalar form
    EXPECT_FALSE(tokenize("MAT ONE a%()").ok);       // double arrays only
}

TEST(StatementTokenizer, ItemCountsDecideForms) {
    expect_cases({
        {"DRAGBOX 1,2,3,4,x,y", "DRAGBOX 1,2,3,4,x,y", "D1 1 D2 1 D3 1 D4 1 601 601 601 601 832 2 159 0 0 2 159 8 0"},
        {"DRAGBOX 1,2,3,4,5,6,7,8,x,y", "DRAGBOX 1,2,3,4,5,6,7,8,x,y",
         "D1 1 D2 1 D3 1 D4 1 D5 1 D6 1 D7 1 D8 1 832 2 159 0 0 2 159 8 0"},
        {"MOUSE x,y,k", "MOUSE x,y,k", "588 2 159 0 0 2 159 8 0 2 159 16 0"},
        {"EPOP a,b$,c()", "EPOP a,b$,c()", "462 0 I6 676 425 0 0 I5 676 204 0 0 I0 676"},  // c, b$, a
        {"FILL 1,2", "FILL 1,2", "D1 1 D2 1 605 812"},
        {"DEFTEXT 1,2,3,4,5", "DEFTEXT 1,2,3,4,5", "D1 1 656 D2 1 1033 D3 1 656 D4 1 656 D5 1 656"},
        {"INPUT \"p\";x", "INPUT \"p\";x", "557 S\"p\" 405 1042 551 159 0 0"},
        {"INPUT \"p\",x", "INPUT \"p\",x", "557 S\"p\" 405 551 159 0 0"},
        {"INPUT #1,x", "INPUT #1,x", "D1 1 556 551 159 0 0"},
        {"POKE 1,2", "POKE 1,2", "D1 1 D2 1 283"},
        {"BYTE{1}=2", "BYTE{1}=2", "D1 1 D2 1 283"},
        {"POKE$ 1,\"a\"", "POKE$ 1,\"a\"", "D1 1 S\"a\" 489"},
        {"LIST", "LIST", "S\"\" 1039"},
        {"SAVE prog.lyn", "SAVE \"prog.lyn\"", "S\"prog.lyn\" 965"},
        {"WRITE x;", "WRITE x;", "557 158 0 0 252"},
    });
}

TEST(StatementTokenizer, CommentsProduceNoTokens) {
    expect_cases({
        {"", "", ""},
        {"   ", "", ""},
        {"' note", "' note", ""},
        {"// note", "// note", ""},
        {"REM note", "REM note", ""},
        {"$option", "$option", ""},
        {".dot", ".dot", ""},
        {"/* a */ x=1 /* b", "/* a */ x=1 /* b", "D1 159 0 0"},
        {"x=1 ' set x", "x=1 ' set x", "D1 159 0 0"},
        {"\tx\t=  1", "x = 1", "D1 159 0 0"},                       // runs of blanks and tabs show as one blank
        {"PRINT 'x'", "PRINT 'x'", "557 251 158 0 0 252 251 256"},  // a separator in PRINT
        {"DATA a, 'b'", "DATA a, 'b'", "666 0 0 6 11361 10016 10082"},
    });
}

TEST(StatementTokenizer, TokenLineLimit) {
    // "a=1" takes 8 words, "f!=x" 7: 48 of the one and the other make exactly 391.
    std::string line = "a=1";
    for (int i = 0; i < 47; ++i) line += ",a=1";
    NamesTable names;
    LineTokenizer t(names);
    EXPECT_EQ(t.tokenize_line(line + ",f!=x"), 391);
    EXPECT_EQ(t.tokens().size(), 392u);
    EXPECT_EQ(t.tokens().back(), 0);
    EXPECT_FALSE(tokenize(line + ",a=1").ok);  // 392 words
    // Reordered items stay inside the limit too: 55 EPOP items of 7 words fit, 56 do not.
    std::string items = "EPOP a";
    for (int i = 0; i < 54; ++i) items += ",a";
    EXPECT_TRUE(tokenize(items).ok);
    EXPECT_FALSE(tokenize(items + ",a").ok);
}

TEST(StatementTokenizer, RefusedLinesReportTheFarthestColumn) {
    struct Bad {
        const char* source;
        int column;
    };
    const Bad kBad[] = {
        {"PRINT 1+", 8}, {"x=", 2}, {"FOR i=1 TO", 10}, {"CLS 1", 4}, {"%%%", 0},
    };
    for (const Bad& b : kBad) {
        auto r = tokenize(b.source);
        EXPECT_FALSE(r.ok) << b.source;
        EXPECT_EQ(r.farthest, b.column) << b.source;
    }
    EXPECT_FALSE(tokenize(std::string("x=1\0y", 5)).ok);  // a zero byte in the line
    EXPECT_FALSE(tokenize(std::string(300, 'x')).ok);
}

TEST(StatementTokenizer, HostileLinesEndInATokenLineOrASyntaxError) {
    std::string every_byte;
    for (int c = 1; c < 256; ++c) every_byte += static_cast<char>(c);
    const std::string lines[] = {
        std::string(240, '('),
        std::string(240, '"'),
        "x=" + std::string(238, '9'),
        [] {
            std::string s;
            while (s.size() < 236) s += "IF ";
            return s;
        }(),
        [] {
            std::string s = "a";
            while (s.size() < 236) s += ",a";
            return "EPOP " + s;
        }(),
        [] {
            std::string s = "P ";
            while (s.size() < 236) s += "a;";
            return s;
        }(),  // keywords grow the text
        every_byte.substr(0, 240),
        every_byte.substr(120),
    };
    NamesTable names;
    LineTokenizer t(names);
    for (const std::string& line : lines) {
        try {
            int end = t.tokenize_line(line);
            EXPECT_LE(end, kMaxTokenWords);
            EXPECT_EQ(t.tokens().back(), 0);
        } catch (const SyntaxError&) {
            EXPECT_LE(t.farthest_column(), static_cast<int>(line.size()));
        }
    }
}
