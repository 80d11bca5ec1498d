// The structure pass: jump slots of IF, loops, SELECT, FOR/NEXT, routines and TRY, and its errors.
#include "translator_fixture.h"

using namespace lyn;
using namespace lyn::test;
using machine::FarPtr;
using translator::structure_message;
namespace se = translator::structure_error;

namespace {

// ==== IF ====

TEST_F(TranslatorTest, IfWithoutElseLeavesPastEndif) {
    // The operand of slot() is loaded as 0, so any match with a place in the block proves that the
    // pass wrote it. token_offset adds 2 for the line start, which means an expected target is not
    // 0 by accident.
    load({{cond(), slot(tok::if_test)}, {cond()}, {op(tok::endif)}});
    // Stops the test on a structure error, because the slot checks below have meaning only after a
    // successful translation.
    ASSERT_EQ(translate().code, 0);
    EXPECT_EQ(operand({0, 1}, 0), past({2, 0}));
}

// The IF test must land past the ELSE slot and not on it. Landing on the ELSE token would run its
// jump and skip the ELSE body as well.
TEST_F(TranslatorTest, IfWithElse) {
    load({{cond(), slot(tok::if_test)}, {cond()}, {slot(tok::else_jump)}, {cond()}, {op(tok::endif)}});
    ASSERT_EQ(translate().code, 0);
    EXPECT_EQ(operand({0, 1}, 0), past({2, 0}));  // false: just past the ELSE's slot
    EXPECT_EQ(operand({2, 0}, 0), past({4, 0}));  // ELSE: just past ENDIF
}

// An ELSE IF line has two slots. The leading else_of_else_if is reached by the branch above when
// it finishes and jumps to the end; the closing else_if_test is taken when the condition fails. A
// failed test therefore enters the next ELSE IF line one token in, at its condition.
TEST_F(TranslatorTest, ElseIfChainPointsEachTestAtTheNextBranch) {
    load({
        {cond(), slot(tok::if_test)},                                   // 0
        {cond()},                                                       // 1
        {slot(tok::else_of_else_if), cond(), slot(tok::else_if_test)},  // 2
        {cond()},                                                       // 3
        {slot(tok::else_of_else_if), cond(), slot(tok::else_if_test)},  // 4
        {slot(tok::else_jump)},                                         // 5
        {cond()},                                                       // 6
        {op(tok::endif)},                                               // 7
    });
    ASSERT_EQ(translate().code, 0);
    const uint16_t after_endif = past({7, 0});
    EXPECT_EQ(operand({0, 1}, 0), past({2, 0}));  // IF false: the first ELSE IF's test
    EXPECT_EQ(operand({2, 2}, 0), past({4, 0}));  // ELSE IF false: the next ELSE IF's test
    EXPECT_EQ(operand({4, 2}, 0), past({5, 0}));  // last ELSE IF false: the ELSE body
    // A finished branch leaves the whole chain in one jump, whichever branch it is, so these three
    // slots share one target.
    for (At unconditional : {At{2, 0}, At{4, 0}, At{5, 0}}) EXPECT_EQ(operand(unconditional, 0), after_endif);
}

// An open IF and an open ELSE give different codes, if_endif and endif_if, and each is reported at
// the line that was left open. A second ELSE is reported at its own line, 2.
TEST_F(TranslatorTest, IfErrors) {
    struct Case {
        const char* what;
        std::vector<Line> lines;
        int code;
        // Lines count from 0 through the whole program, in the order load() stores them.
        int line;
    };
    const std::vector<Case> cases = {
        {"two ELSE",
         {{cond(), slot(tok::if_test)}, {slot(tok::else_jump)}, {slot(tok::else_jump)}, {op(tok::endif)}},
         se::if_endif,
         2},
        {"ELSE alone", {{cond()}, {slot(tok::else_jump)}}, se::if_endif, 1},
        {"ENDIF alone", {{cond()}, {op(tok::endif)}}, se::if_endif, 1},
        {"IF left open", {{cond()}, {cond(), slot(tok::if_test)}, {cond()}}, se::if_endif, 1},
        {"ELSE left open", {{cond(), slot(tok::if_test)}, {slot(tok::else_jump)}}, se::endif_if, 1},
        {"ENDIF closing a DO", {{op(tok::do_head)}, {op(tok::endif)}}, se::some_error, 0},
    };
    for (const Case& c : cases) {
        store.clear_program();
        load(c.lines);
        const auto r = translate();
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_EQ(r.line, c.line) << c.what;
    }
}

// ==== Loops ====

TEST_F(TranslatorTest, WhileWendTargets) {
    load({{op(tok::while_head), cond(), slot(tok::while_test)}, {cond()}, {slot(tok::wend_jump)}, {cond()}});
    ASSERT_EQ(translate().code, 0);
    EXPECT_EQ(operand({2, 0}, 0), token_offset({0, 1}));  // back to the condition code
    EXPECT_EQ(operand({0, 2}, 0), past({2, 0}));          // the test leaves past WEND's slot
}

TEST_F(TranslatorTest, AnyCloserClosesAnyLoop) {
    load({
        {op(tok::do_head)},
        {slot(tok::wend_jump)},  // DO ... WEND
        {op(tok::repeat_head)},
        {slot(tok::loop_jump)},  // REPEAT ... LOOP
        {op(tok::do_head), cond(), slot(tok::while_test)},
        {cond(), slot(tok::until_test)},  // DO WHILE ... UNTIL
    });
    ASSERT_EQ(translate().code, 0);
    EXPECT_EQ(operand({1, 0}, 0), past({0, 0}));
    EXPECT_EQ(operand({3, 0}, 0), past({2, 0}));
    EXPECT_EQ(operand({5, 1}, 0), past({4, 0}));  // UNTIL back to the DO head, before the WHILE test
    EXPECT_EQ(operand({4, 2}, 0), past({5, 1}));
}

// Each kind of loop has its own code when it is left open, and the closer that is missing decides
// nothing about the line: the opener's line is reported, not the end of the program.
TEST_F(TranslatorTest, LoopsLeftOpenAreReportedAtTheOpener) {
    struct Case {
        const char* what;
        Line opener;
        int code;
    };
    const std::vector<Case> cases = {
        {"DO", {op(tok::do_head)}, se::some_error},
        {"WHILE", {op(tok::while_head), cond(), slot(tok::while_test)}, se::while_wend},
        {"REPEAT", {op(tok::repeat_head)}, se::until_repeat},
        {"FOR", {cond(), cond(), for_long(1)}, se::next_for_open},
    };
    for (const Case& c : cases) {
        store.clear_program();
        load({{cond()}, c.opener, {cond()}, {cond()}});
        const auto r = translate();
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_EQ(r.line, 1) << c.what;
    }
}

// With no loop open, the closer itself is at fault, so the line is the closer's and the code
// depends on its kind. A lone NEXT gives next_mismatch, whereas a FOR left open gives
// next_for_open.
TEST_F(TranslatorTest, ClosersWithoutTheirLoop) {
    struct Case {
        Tok closer;
        int code;
    };
    for (const Case& c : std::vector<Case>{{slot(tok::wend_jump), se::while_wend},
                                           {slot(tok::loop_jump), se::some_error},
                                           {slot(tok::until_test), se::until_repeat},
                                           {next_long(1), se::next_mismatch}}) {
        store.clear_program();
        load({{cond()}, {c.closer}});
        const auto r = translate();
        EXPECT_EQ(r.code, c.code) << c.closer.t;
        // The cases carry no name, so the token number identifies the failing closer in the
        // output.
        EXPECT_EQ(r.line, 1) << c.closer.t;
    }
}

// ==== EXIT IF ====

TEST_F(TranslatorTest, ExitIfInsideAnIfInsideADo) {
    load({
        {op(tok::do_head)},            // 0
        {cond(), slot(tok::if_test)},  // 1
        {cond(), slot(tok::exit_if)},  // 2
        {op(tok::endif)},              // 3
        {cond(), slot(tok::exit_if)},  // 4: a second exit of the same loop
        {slot(tok::loop_jump)},        // 5
    });
    ASSERT_EQ(translate().code, 0);
    EXPECT_EQ(token({2, 1}), tok::exit_if);
    EXPECT_EQ(operand({2, 1}, 0), past({5, 0}));
    EXPECT_EQ(operand({4, 1}, 0), past({5, 0}));
    EXPECT_EQ(operand({1, 1}, 0), past({3, 0}));  // ENDIF still closed the IF
}

// The search for the loop passes over the SELECT and stops at the FOR. Leaving a FOR uses a
// different token, so the pass rewrites exit_if to exit_if_for as well as filling the slot.
TEST_F(TranslatorTest, ExitIfInsideASelectInsideAForLeavesTheFor) {
    load({
        {cond(), cond(), for_long(1)},                             // 0
        {cond(), slot(tok::select_head)},                          // 1
        {slot(tok::case_head), cond(), slot(tok::case_list_end)},  // 2
        {cond(), slot(tok::exit_if)},                              // 3
        {op(tok::endselect)},                                      // 4
        {next_long(1)},                                            // 5
    });
    ASSERT_EQ(translate().code, 0);
    EXPECT_EQ(token({3, 1}), tok::exit_if_for);
    // NEXT has three operand words, and the exit target lies after all of them.
    EXPECT_EQ(operand({3, 1}, 0), past({5, 0}));
}

// An open IF does not count as a loop, and neither does a PROCEDURE body, so both programs fail
// with the same code.
TEST_F(TranslatorTest, ExitIfOutsideALoop) {
    for (const std::vector<Line>& program : std::vector<std::vector<Line>>{
             {{procedure(1)}, {cond(), slot(tok::exit_if)}, {op(tok::return_proc)}},
             {{cond()}, {cond(), slot(tok::if_test)}, {cond(), slot(tok::exit_if)}, {op(tok::endif)}},
         }) {
        store.clear_program();
        load(program);
        const auto r = translate();
        EXPECT_EQ(r.code, se::exit_outside_loop);
        EXPECT_EQ(structure_message(r.code), "EXIT ???");
    }
}

// ==== SELECT ====

TEST_F(TranslatorTest, SelectSlots) {
    load({
        {cond(), slot(tok::select_head)},                          // 0
        {slot(tok::case_head), cond(), slot(tok::case_list_end)},  // 1
        {cond()},                                                  // 2
        {slot(tok::case_head), cond(), slot(tok::case_list_end)},  // 3
        {slot(tok::default_case)},                                 // 4
        {op(tok::endselect)},                                      // 5
    });
    ASSERT_EQ(translate().code, 0);
    // Finished bodies jump to the ENDSELECT token itself, so it is still executed. This differs
    // from IF, where the jumps land past ENDIF.
    const uint16_t endselect = token_offset({5, 0});
    EXPECT_EQ(operand({0, 1}, 0), past({1, 0}));          // the first value list
    EXPECT_EQ(operand({1, 2}, 0), past({3, 0}));          // no match: the next list
    EXPECT_EQ(operand({3, 2}, 0), token_offset({4, 0}));  // no match: the DEFAULT token itself
    // The slot of the first CASE is filled too, although no body stands above it.
    for (At fall_out : {At{1, 0}, At{3, 0}, At{4, 0}}) EXPECT_EQ(operand(fall_out, 0), endselect);
}

TEST_F(TranslatorTest, SelectErrors) {
    const Line select = {cond(), slot(tok::select_head)};
    const Line case_list = {slot(tok::case_head), cond(), slot(tok::case_list_end)};
    struct Case {
        const char* what;
        std::vector<Line> lines;
        int line;
    };
    const std::vector<Case> cases = {
        {"ENDSELECT right after SELECT", {select, {op(tok::endselect)}}, 1},
        {"CASE after DEFAULT", {select, {slot(tok::default_case)}, case_list, {op(tok::endselect)}}, 2},
        {"two DEFAULT", {select, {slot(tok::default_case)}, {slot(tok::default_case)}, {op(tok::endselect)}}, 2},
        {"CASE outside SELECT", {{cond()}, case_list}, 1},
        {"IF open at ENDSELECT", {select, case_list, {cond(), slot(tok::if_test)}, {op(tok::endselect)}}, 3},
    };
    for (const Case& c : cases) {
        store.clear_program();
        load(c.lines);
        const auto r = translate();
        EXPECT_EQ(r.code, se::select_case) << c.what;
        EXPECT_EQ(r.line, c.line) << c.what;
    }
}

// ==== FOR and NEXT ====

TEST_F(TranslatorTest, ForNextSlotsAndForms) {
    load({
        {cond(), cond(), cond(), for_long(1, tok::for_long_step)},  // 0
        {cond(), cond(), for_long(2, tok::for_long_downto)},        // 1
        {next_long(2)},                                             // 2: tokenizer's plain NEXT
        {next_long(1)},                                             // 3
    });
    ASSERT_EQ(translate().code, 0);
    EXPECT_EQ(token({2, 0}), tok::next_long_downto);
    EXPECT_EQ(token({3, 0}), tok::next_long_step);
    EXPECT_EQ(operand({0, 3}, 2), past({3, 0}));  // FOR exit: past the NEXT
    EXPECT_EQ(operand({3, 0}, 2), past({0, 3}));  // NEXT body: past the FOR
    EXPECT_EQ(operand({1, 2}, 2), past({2, 0}));
    EXPECT_EQ(operand({2, 0}, 2), past({1, 2}));
}

// A NEXT must agree with the innermost open FOR in variable and in kind. next_long(2) carries 8
// where for_long(1) carries 4, so it is refused, and the error names the NEXT's line.
TEST_F(TranslatorTest, NextThatDoesNotCloseItsFor) {
    const Tok real_next = {tok::next_real, {8, 0, 0}};
    for (const std::vector<Line>& program : std::vector<std::vector<Line>>{
             {{cond(), cond(), for_long(1)}, {next_long(2)}},  // other variable
             {{cond(), cond(), for_long(1)}, {real_next}},     // other kind
         }) {
        store.clear_program();
        load(program);
        const auto r = translate();
        EXPECT_EQ(r.code, se::next_mismatch);
        EXPECT_EQ(r.line, 1);
    }
}

// ==== Procedures, functions, DEFFN ====

TEST_F(TranslatorTest, ProcedureWhileAForOfTheMainProgramIsOpen) {
    load({{cond()}, {cond(), cond(), for_long(1)}, {cond()}, {procedure(1)}, {op(tok::return_proc)}});
    const auto r = translate();
    EXPECT_EQ(r.code, se::next_for_open);
    EXPECT_EQ(r.line, 1);
}

// The second definition is the one reported. DEFFN and FUNCTION share one set of numbers: the
// DEFFN operand 4 equals function(1), which is 1 * 4, so the two collide.
TEST_F(TranslatorTest, Redefinitions) {
    struct Case {
        const char* what;
        std::vector<Line> lines;
        int line;
    };
    const std::vector<Case> cases = {
        {"procedure", {{cond()}, {procedure(1)}, {op(tok::return_proc)}, {procedure(1)}, {op(tok::return_proc)}}, 3},
        {"function", {{function(2)}, {op(tok::endfunc)}, {function(2)}, {op(tok::endfunc)}}, 2},
        {"label", {{label(1)}, {cond()}, {label(1)}}, 2},
        {"DEFFN over a FUNCTION",
         {{slot(tok::deffn_skip), {tok::deffn, {4, 0, 0}}, cond(), op(tok::return_value)},
          {function(1)},
          {op(tok::endfunc)}},
         1},
    };
    for (const Case& c : cases) {
        store.clear_program();
        load(c.lines);
        const auto r = translate();
        EXPECT_EQ(r.code, se::redefinition) << c.what;
        EXPECT_EQ(r.line, c.line) << c.what;
    }
}

// A body address is the first word past the header's operands, paired with the segment of the
// block that holds it. Names are looked up by their operand value, not their number: procedure 3
// is found under 12.
TEST_F(TranslatorTest, RoutinesRegisterTheirBodies) {
    load({
        {cond()},                                                                                 // 0
        {slot(tok::deffn_skip), {tok::deffn_string, {8, 1, 0}}, cond(), op(tok::return_string)},  // 1
        {procedure(3, 2)},                                                                        // 2
        {op(tok::return_proc)},                                                                   // 3
        {function(1)},                                                                            // 4
        {cond(), op(tok::return_value)},                                                          // 5
        {op(tok::endfunc)},                                                                       // 6
    });
    ASSERT_EQ(translate().code, 0);
    const FarPtr body = tr.procedure_body(3 * 4);
    EXPECT_EQ(body, (FarPtr{past({2, 0}), segment(2)}));
    // The parameter count is looked up by body address, so the pointer returned above serves as
    // the key.
    EXPECT_EQ(tr.parameter_count(body), 2);
    // Procedure 1 is within the name count but has no definition, which gives a null pointer and
    // not an error.
    EXPECT_TRUE(tr.procedure_body(1 * 4).is_null());
    // The flag chooses between numeric and string functions, which are numbered separately. A
    // DEFFN registers in the same way as a FUNCTION, but its body stays inside the main program's
    // block.
    EXPECT_EQ(tr.function_body(false, 4), (FarPtr{past({4, 0}), segment(4)}));
    EXPECT_EQ(tr.function_body(true, 8), (FarPtr{past({1, 1}), segment(1)}));
    EXPECT_EQ(operand({1, 0}, 0), past({1, 3}));  // straight-line code jumps over the DEFFN
}

// Each return token must suit the routine around it: return_value is refused in a string function
// and in the main program alike. A missing RETURN is reported at the PROCEDURE line, and an open
// FOR at the FOR.
TEST_F(TranslatorTest, RoutineErrors) {
    struct Case {
        const char* what;
        std::vector<Line> lines;
        int code;
        int line;
    };
    const std::vector<Case> cases = {
        {"RETURN x in a string FUNCTION",
         {{function(1, true)}, {cond(), op(tok::return_value)}, {op(tok::endfunc)}},
         se::function_return,
         1},
        {"RETURN x in the main program", {{cond()}, {cond(), op(tok::return_value)}}, se::function_return, 1},
        {"ENDFUNC in a PROCEDURE", {{procedure(1)}, {op(tok::endfunc)}}, se::function_endfunc, 1},
        {"RETURN in the main program", {{cond()}, {op(tok::return_proc)}}, se::procedure_return, 1},
        {"PROCEDURE without RETURN", {{cond()}, {procedure(1)}, {cond()}}, se::procedure_return, 1},
        {"FOR open at RETURN",
         {{procedure(1)}, {cond(), cond(), for_long(1)}, {op(tok::return_proc)}},
         se::next_for_open,
         1},
        {"RESUME", {{cond()}, {op(tok::resume)}}, se::old_error_forms, 1},
        {"old ON ERROR", {{op(tok::old_on_error_a)}}, se::old_error_forms, 0},
    };
    for (const Case& c : cases) {
        store.clear_program();
        load(c.lines);
        const auto r = translate();
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_EQ(r.line, c.line) << c.what;
    }
}

// ==== TRY ====

TEST_F(TranslatorTest, TryInAFunctionBecomesTheFunctionsCatch) {
    load({{function(1)},
          {{tok::try_head, {0, 0}}},
          {cond()},
          {op(tok::catch_proc)},
          {cond(), op(tok::return_value)},
          {op(tok::endfunc)}});
    ASSERT_EQ(translate().code, 0);
    EXPECT_EQ(operand({1, 0}, 0), past({3, 0}));
    // Operands are read as unsigned words, so -14 comes back as 65522 and needs the cast before it
    // can be compared.
    EXPECT_EQ(static_cast<int16_t>(operand({1, 0}, 1)), -14);
    EXPECT_EQ(token({3, 0}), tok::catch_function);
    EXPECT_EQ(static_cast<int16_t>(operand({0, 0}, 2)), -14);  // the frame holds the TRY frame
}

// A TRY is refused inside a FOR that is still open, even within a PROCEDURE, and also in the main
// program.
TEST_F(TranslatorTest, TryOutsideARoutineBody) {
    const Line try_line = {{tok::try_head, {0, 0}}};
    for (const std::vector<Line>& program : std::vector<std::vector<Line>>{
             {{procedure(1)},
              {cond(), cond(), for_long(1)},
              try_line,
              {op(tok::catch_proc)},
              {next_long(1)},
              {op(tok::return_proc)}},
             {{cond()}, try_line, {op(tok::catch_proc)}},
         }) {
        store.clear_program();
        load(program);
        const auto r = translate();
        EXPECT_EQ(r.code, se::try_catch);
        EXPECT_EQ(structure_message(r.code), "TRY - CATCH");
    }
}

// ==== Limits and robustness ====

TEST_F(TranslatorTest, EmptyBlocksTranslate) {
    EXPECT_EQ(translate().code, 0);
    EXPECT_TRUE(store.translated);
    load({{}, {}});
    EXPECT_EQ(translate().code, 0);
}

TEST_F(TranslatorTest, NestingDeeperThanTheStackIsAnErrorNotAnOverrun) {
    std::vector<Line> lines(1000, Line{op(tok::do_head)});
    load(lines);
    const auto r = translate();
    EXPECT_EQ(r.code, se::some_error);
    EXPECT_EQ(r.line, 999);  // the sentinel and 999 DOs fill the stack
}

// Operands are checked before they are used as a length or a table index. The fixture allows 4
// procedures, so number 9 must be stopped before it reaches the table.
TEST_F(TranslatorTest, DamagedCodeIsRefused) {
    // A counted string whose length runs past the end of the block.
    load({{cond()}, {{tok::push_string, {400}}}});
    EXPECT_EQ(translate().code, se::some_error);
    // A procedure number beyond the procedure table.
    store.clear_program();
    load({{procedure(9)}, {op(tok::return_proc)}});
    EXPECT_EQ(translate().code, se::some_error);
}

// Code 0 means success and has no text. A number past the last message, such as 23, gives an empty
// string too.
TEST_F(TranslatorTest, MessageTable) {
    EXPECT_EQ(structure_message(0), "");
    EXPECT_EQ(structure_message(17), "Redefinition");
    EXPECT_EQ(structure_message(22), "OLD: ON ERROR/RESUME --> TRY/CATCH");
    EXPECT_EQ(structure_message(23), "");
}

}  // namespace
