// Translating small listings through the statement tokenizer: slots, variants and errors as the user writes them.
#include "translator_fixture.h"

#include "progfile/program.h"
#include "progfile/program_builder.h"
#include "progfile/tokenizer_glue.h"
#include "tokenizer/line_tokenizer.h"
#include "tokenizer/names_table.h"

using namespace lyn;
using namespace lyn::test;
namespace se = translator::structure_error;

namespace {

// The parts are declared in the order they depend on each other: the tokenizer and the names
// adapter refer to the table, the source to the tokenizer, the program to the adapter, the builder
// to program and source. C++ constructs members in declaration order, so moving one up would hand
// it an object that does not exist yet.
class ListingTest : public TranslatorTest {
protected:
    tokenizer::NamesTable table{m};
    tokenizer::LineTokenizer tokenizer{table};
    progfile::TableNames names{table};
    progfile::TokenizerSource source{tokenizer, false};
    progfile::Program program{m, store, names};
    progfile::ProgramBuilder builder{program, source};

    ListingTest() { table.set_lower_names(true); }

    // A refused line ends only this helper, since ASSERT returns from the function it stands in;
    // the test body then goes on with the lines inserted so far.
    void listing(const std::vector<const char*>& lines) {
        program.clear();
        for (const char* l : lines) {
            // Moving behind the last line makes the insert an append, so a line's index in the
            // list is also its line number in the store. The expected line numbers rest on this.
            store.locate(store.total_lines());
            ASSERT_TRUE(builder.insert_text(l)) << l;
        }
        // Copied after the last insert, because tokenizing a line can still add names to the
        // table.
        for (int k = 0; k < lyn::program::kNameKinds; ++k) counts[static_cast<size_t>(k)] = names.count(k);
    }
    // Frame offsets are negative, so the 16-bit operand has to be read as signed: 0xFFFA is -6.
    int16_t offset_word(At at, int word) { return static_cast<int16_t>(operand(at, word)); }
};

TEST_F(ListingTest, IfElseIfElseChain) {
    listing({
        "IF a% = 1",       // 0
        "  b% = 1",        // 1
        "ELSE IF a% = 2",  // 2
        "  b% = 2",        // 3
        "ELSE",            // 4
        "  b% = 3",        // 5
        "ENDIF",           // 6
    });
    ASSERT_EQ(translate().code, 0);
    // The ELSE IF line carries two tokens: a jump that ends the branch above it, and the test of
    // its own condition.
    const At else_of_else_if = find(2, tok::else_of_else_if);
    const At else_if_test = find(2, tok::else_if_test);
    ASSERT_GE(else_of_else_if.token, 0);
    ASSERT_GE(else_if_test.token, 0);
    // A false IF must land behind that jump, at the second condition. Landing on the jump itself
    // would leave the chain without testing a% = 2.
    EXPECT_EQ(operand(find(0, tok::if_test), 0), past(else_of_else_if));
    EXPECT_EQ(operand(else_if_test, 0), past(find(4, tok::else_jump)));
    // Both finished branches leave for the same place behind ENDIF.
    EXPECT_EQ(operand(else_of_else_if, 0), past(find(6, tok::endif)));
    EXPECT_EQ(operand(find(4, tok::else_jump), 0), past(find(6, tok::endif)));
}

TEST_F(ListingTest, LoopsAndTheirExits) {
    listing({
        "WHILE a% < 3",        // 0
        "  INC a%",            // 1
        "WEND",                // 2
        "FOR i% = 1 TO 9",     // 3
        "  SELECT i%",         // 4
        "  CASE 2",            // 5
        "    EXIT IF a% = 1",  // 6
        "  ENDSELECT",         // 7
        "NEXT i%",             // 8
        "REPEAT",              // 9
        "  EXIT IF a% = 2",    // 10
        "UNTIL a% = 3",        // 11
    });
    ASSERT_EQ(translate().code, 0);
    EXPECT_EQ(operand(find(2, tok::wend_jump), 0), token_offset({0, 0}) + 2);  // back before the condition
    EXPECT_EQ(operand(find(0, tok::while_test), 0), past(find(2, tok::wend_jump)));
    // The SELECT between the FOR and the exit is no loop, so EXIT IF leaves the FOR, and there it
    // takes a token of its own. In the REPEAT below it is the plain exit_if.
    const At exit_for = find(6, tok::exit_if_for);
    ASSERT_GE(exit_for.token, 0);
    EXPECT_EQ(operand(exit_for, 0), past(find(8, tok::next_long)));
    const At exit_repeat = find(10, tok::exit_if);
    ASSERT_GE(exit_repeat.token, 0);
    EXPECT_EQ(operand(exit_repeat, 0), past(find(11, tok::until_test)));
    EXPECT_EQ(operand(find(11, tok::until_test), 0), token_offset({10, 0}) - 2);  // back to the line start after REPEAT
}

TEST_F(ListingTest, LocalsParametersAndSwaps) {
    listing({
        "a% = 1",              // 0
        "PROCEDURE p(n%)",     // 1
        "  LOCAL a%",          // 2
        "  FOR i% = 1 TO n%",  // 3
        "    a% = i%",         // 4
        "  NEXT i%",           // 5
        "  SWAP a%, b%",       // 6
        "RETURN",              // 7
    });
    ASSERT_EQ(translate().code, 0);
    EXPECT_EQ(operand(find(0, tok::store_long), 1), 0);
    // n% at -6 and a% at -12 account for the 12 bytes of frame checked at the end.
    EXPECT_EQ(offset_word(find(1, tok::param_long), 1), -6);
    EXPECT_EQ(offset_word(find(2, tok::local_long), 1), -12);
    const At inner = find(4, tok::local_store_long);
    ASSERT_GE(inner.token, 0);
    // The open FOR moves a% by 6 more, to -18; after NEXT the SWAP finds it at -12 again.
    EXPECT_EQ(offset_word(inner, 1), -12 - 6);  // inside the FOR
    const At swap = find(6, tok::local_swap_long);
    ASSERT_GE(swap.token, 0);
    EXPECT_EQ(offset_word(swap, 1), -12);
    EXPECT_EQ(operand(swap, 3), 0);
    EXPECT_EQ(tr.frame_bytes(tr.procedure_body(0)), 12);
    EXPECT_EQ(tr.parameter_count(tr.procedure_body(0)), 1);
}

TEST_F(ListingTest, DataOfSeveralProceduresIsChainedInProgramOrder) {
    listing({"DATA 1", "PROCEDURE p", "  DATA 2", "RETURN", "PROCEDURE q", "  DATA 3", "RETURN", "DATA 4"});
    ASSERT_EQ(translate().code, 0);
    std::vector<int> lines;
    // The head is a cell that holds the address of the first link, so it is read before a line is
    // recorded. The loop follows the 32-bit pointers until a null one.
    for (FarPtr cell = tr.data_chain_head();;) {
        cell = FarPtr::from_u32(m.memory().read32(cell));
        if (cell.is_null()) break;
        lines.push_back(store.line_of_position(cell));
    }
    EXPECT_EQ(lines, (std::vector<int>{0, 2, 5, 7}));
}

TEST_F(ListingTest, StructureErrorsAtTheirLines) {
    struct Case {
        std::vector<const char*> lines;
        int code;
        int line;
    };
    // The reported line, counted from 0, is where the rule is broken, or the opening line if a
    // block is never closed: the second ELSE gives 2, the WHILE without WEND gives 0.
    const std::vector<Case> cases = {
        {{"IF a%", "ELSE", "ELSE", "ENDIF"}, se::if_endif, 2},
        {{"x% = 1", "DO", "  PRINT x%"}, se::some_error, 1},
        {{"WHILE x%", "  PRINT x%"}, se::while_wend, 0},
        {{"FOR i% = 1 TO 2", "NEXT j%"}, se::next_mismatch, 1},
        {{"FOR i% = 1 TO 2", "NEXT x#"}, se::next_mismatch, 1},
        {{"SELECT a%", "ENDSELECT"}, se::select_case, 1},
        {{"SELECT a%", "DEFAULT", "CASE 1", "ENDSELECT"}, se::select_case, 2},
        {{"FOR i% = 1 TO 2", "PROCEDURE p", "RETURN"}, se::next_for_open, 0},
        {{"PROCEDURE p", "  EXIT IF a%", "RETURN"}, se::exit_outside_loop, 1},
        {{"PROCEDURE p", "RETURN", "PROCEDURE p", "RETURN"}, se::redefinition, 2},
        {{"lab:", "PRINT 1", "lab:"}, se::redefinition, 2},
        {{"TRY", "CATCH"}, se::try_catch, 0},
        {{"PROCEDURE p", "  FOR i% = 1 TO 2", "    TRY", "    CATCH", "  NEXT i%", "RETURN"}, se::try_catch, 2},
        {{"FUNCTION f$", "  RETURN 1", "ENDFUNC"}, se::function_return, 1},
        {{"x% = 1", "LOCAL y%"}, se::some_error, 1},
    };
    for (const Case& c : cases) {
        listing(c.lines);
        const auto r = translate();
        EXPECT_EQ(r.code, c.code) << c.lines[0];
        EXPECT_EQ(r.line, c.line) << c.lines[0];
        EXPECT_FALSE(store.translated);
    }
}

TEST_F(ListingTest, SecondTranslationWritesTheSameWords) {
    listing({
        "PROCEDURE p(a%, VAR b#)",
        "  LOCAL c%",
        "  FOR c% = 1 TO 3",
        "    EXIT IF c% = 2",
        "    SELECT c%",
        "    CASE 1",
        "      PRINT 1",
        "    CASE 2 TO 3",
        "    DEFAULT",
        "    ENDSELECT",
        "  NEXT c%",
        "  TRY",
        "    PRINT 1",
        "  CATCH",
        "RETURN",
        "FUNCTION f$(x%)",
        "  RETURN \"a\"",
        "ENDFUNC",
        "DEFFN g(y%) = y% * 2",
        "DATA 1,2",
        "lab:",
        "GOTO lab",
    });
    ASSERT_EQ(translate().code, 0);
    // Taken by value, so the second run over the same store cannot change what it is compared
    // with.
    const auto first = all_code();
    ASSERT_EQ(translate().code, 0);
    EXPECT_EQ(all_code(), first);
    EXPECT_TRUE(store.translated);
}

}  // namespace
