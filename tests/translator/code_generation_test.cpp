// Threaded-code generation: locals and parameters, variants, labels, DATA, storage, determinism.
#include "translator_fixture.h"

using namespace lyn;
using namespace lyn::test;
using machine::FarPtr;
namespace se = translator::structure_error;

namespace {

// Loads small token programs, translates them into threaded code and reads the resulting words
// back by line and token index, both counted from 0. The results are valid only after translate()
// has returned code 0, which is why the tests assert that first. Locals and parameters get
// negative offsets that grow downwards in the frame, and open FOR loops push them further down;
// the offsets are stored as unsigned words, so s16 turns them back into signed numbers. Further
// tests follow the DATA chain, the labels and the storage of globals.
int16_t s16(uint16_t w) { return static_cast<int16_t>(w); }
// In the untranslated program a variable is named by its number times the size of its value, so
// number 1 of this type is 4.
Tok local_long(uint16_t n) { return {tok::local_long, {static_cast<uint16_t>(n * 4), 0}}; }

TEST_F(TranslatorTest, LocalShadowsTheGlobalOnlyInsideItsProcedure) {
    load({
        {long_var(tok::store_long, 1)},  // 0: main
        {procedure(1)},                  // 1
        {local_long(1)},                 // 2
        {long_var(tok::store_long, 1)},  // 3
        {op(tok::return_proc)},          // 4
        {procedure(2)},                  // 5
        {long_var(tok::push_long, 1)},   // 6: another procedure sees the global again
        {op(tok::return_proc)},          // 7
    });
    ASSERT_EQ(translate().code, 0);
    EXPECT_EQ(token({0, 0}), tok::store_long);
    EXPECT_EQ(operand({0, 0}, 1), 0);
    // The first 32-bit local takes 6 bytes, and its declaration receives the offset that later
    // uses repeat.
    EXPECT_EQ(s16(operand({2, 0}, 1)), -6);
    EXPECT_EQ(token({3, 0}), tok::local_store_long);
    EXPECT_EQ(s16(operand({3, 0}, 1)), -6);
    EXPECT_EQ(s16(operand({1, 0}, 2)), -6);  // frame size at RETURN
    // The argument 4 selects procedure 1. The size is positive here, while the procedure's operand
    // stores it as -6.
    EXPECT_EQ(tr.frame_bytes(tr.procedure_body(4)), 6);
    // The scope ended with the first procedure, so the token stays the global one.
    EXPECT_EQ(token({6, 0}), tok::push_long);
    EXPECT_EQ(operand({6, 0}, 1), 0);
}

TEST_F(TranslatorTest, LocalsInsideNestedForLoopsAddTheForDepth) {
    load({
        {procedure(1)},                                             // 0
        {local_long(1), local_long(4)},                             // 1: a% at -6, k% at -12
        {cond(), cond(), for_long(2)},                              // 2: global i%, depth -6 inside
        {cond(), cond(), cond(), for_long(4, tok::for_long_step)},  // 3: local k%, depth -16 inside
        {long_var(tok::store_long, 1)},                             // 4
        {next_long(4)},                                             // 5
        {long_var(tok::store_long, 1)},                             // 6
        {next_long(2)},                                             // 7
        {long_var(tok::store_long, 1)},                             // 8
        {op(tok::return_proc)},                                     // 9
    });
    ASSERT_EQ(translate().code, 0);
    EXPECT_EQ(token({2, 2}), tok::for_long);
    EXPECT_EQ(operand({2, 2}, 1), 0);
    EXPECT_EQ(token({3, 3}), tok::local_for_long_step);
    // The loop's own block does not count yet for its FOR token. Only the outer loop is open, so
    // k% is at -12 - 6 = -18.
    EXPECT_EQ(s16(operand({3, 3}, 1)), -12 - 6);
    // Inside both loops the depth is -16, 6 for the plain loop and 10 for the one with a step, so
    // a% is at -22.
    EXPECT_EQ(s16(operand({4, 0}, 1)), -6 - 16);
    EXPECT_EQ(token({5, 0}), tok::local_next_long_step);
    // NEXT still runs inside its loop and therefore uses the full depth, unlike the FOR that
    // opened it: -12 - 16 = -28.
    EXPECT_EQ(s16(operand({5, 0}, 1)), -12 - 16);
    // After the inner NEXT only the outer loop counts, and after the outer one a% is back at -6.
    EXPECT_EQ(s16(operand({6, 0}, 1)), -6 - 6);
    EXPECT_EQ(token({7, 0}), tok::next_long);
    EXPECT_EQ(s16(operand({8, 0}, 1)), -6);
}

TEST_F(TranslatorTest, VariableOperandPositions) {
    struct Case {
        const char* what;
        Tok local;   // declares variable 1 of the kind
        Tok access;  // uses it
        uint16_t twin;
        // Operand word, counted from 0, that receives the frame offset: the second of the
        // variable's two words. A real constant fills words 0 to 3, so its variable has words 4
        // and 5 and the offset is in 5.
        int offset_word;
        // A slot is two bytes larger than the value: 10 for a real, 6 for 32 bits, 4 for 16 bits.
        int16_t offset;
    };
    const std::vector<Case> cases = {
        {"swap local with global", local_long(1), {tok::swap_long, {4, 0, 8, 0}}, tok::local_swap_long, 1, -6},
        {"swap global with local", local_long(1), {tok::swap_long, {8, 0, 4, 0}}, tok::local_swap_long, 3, -6},
        {"real = constant", {tok::local_real, {8, 0}}, {tok::store_real_const, {0, 0, 0, 0, 8, 0}}, 779, 5, -10},
        {"32-bit = constant", local_long(1), {tok::store_long_const, {7, 0, 4, 0}}, 780, 3, -6},
        {"16-bit = constant", {tok::local_word, {2, 0}}, {tok::store_word_const, {7, 2, 0}}, 781, 2, -4},
    };
    for (const Case& c : cases) {
        // The cases share one store, so the previous program has to go before the next one is
        // loaded.
        store.clear_program();
        load({{procedure(1)}, {c.local}, {c.access}, {op(tok::return_proc)}});
        ASSERT_EQ(translate().code, 0) << c.what;
        EXPECT_EQ(token({2, 0}), c.twin) << c.what;
        EXPECT_EQ(s16(operand({2, 0}, c.offset_word)), c.offset) << c.what;
        if (c.access.t == tok::swap_long) {
            // The two offset words of a swap are 1 and 3, so 4 minus one gives the other. The
            // global partner must not receive a frame offset.
            EXPECT_EQ(operand({2, 0}, 4 - c.offset_word), 0) << c.what;  // the global partner
        }
    }
}

TEST_F(TranslatorTest, ParametersTakeSlotsInOrder) {
    // Three parameters are written with four tokens, because array_long and var_param_array
    // together describe the third.
    load({
        {procedure(1, 3),
         {tok::param_long, {4, 0}},
         {tok::var_param_real, {8, 0}},
         {tok::array_long, {16}},
         {tok::var_param_array, {0}}},
        {{tok::local_string, {0, 0}}},
        {op(tok::return_proc)},
    });
    ASSERT_EQ(translate().code, 0);
    EXPECT_EQ(s16(operand({0, 1}, 1)), -6);
    EXPECT_EQ(s16(operand({0, 2}, 1)), -6 - 14);
    // The var_param_array token has a single operand, so the offset is in word 0. The slots add up
    // as 6 + 14 + 26 = 46.
    EXPECT_EQ(s16(operand({0, 4}, 0)), -6 - 14 - 26);
    EXPECT_EQ(s16(operand({1, 0}, 1)), -46 - 6);
    // The local string follows the parameters in the same frame, 46 + 6 = 52, but does not count
    // as a parameter.
    EXPECT_EQ(tr.frame_bytes(tr.procedure_body(4)), 52);
    EXPECT_EQ(tr.parameter_count(tr.procedure_body(4)), 3);
}

// A DEFFN within a procedure interrupts the procedure's scope: its offsets start again from 0, and
// names it does not declare itself are looked up among the globals.
TEST_F(TranslatorTest, DeffnHasItsOwnLocalsAndFrame) {
    load({
        {procedure(1)},                  // 0
        {local_long(2), local_long(1)},  // 1: b% -6, a% -12
        {slot(tok::deffn_skip),
         {tok::deffn, {4, 1, 0}},
         {tok::param_long, {4, 0}},  // 2: DEFFN f(a%)
         long_var(tok::push_long, 1),
         long_var(tok::push_long, 2),
         op(tok::return_value)},
        {long_var(tok::push_long, 1), local_long(3)},  // 3
        {op(tok::return_proc)},                        // 4
    });
    ASSERT_EQ(translate().code, 0);
    EXPECT_EQ(s16(operand({2, 2}, 1)), -6);  // the DEFFN's parameter
    EXPECT_EQ(token({2, 3}), tok::local_push_long);
    EXPECT_EQ(s16(operand({2, 3}, 1)), -6);
    EXPECT_EQ(token({2, 4}), tok::push_long);  // the procedure's b% is not the DEFFN's
    EXPECT_EQ(s16(operand({2, 1}, 2)), -6);    // DEFFN frame size
    EXPECT_EQ(s16(operand({3, 0}, 1)), -12);   // the procedure's a% again
    EXPECT_EQ(s16(operand({3, 1}, 1)), -18);   // and its frame counter went on
    // Three locals of 6 bytes; the parameter of the DEFFN adds nothing to the procedure's frame.
    EXPECT_EQ(s16(operand({0, 0}, 2)), -18);
}

TEST_F(TranslatorTest, LocalOutsideARoutineIsRefused) {
    load({{cond()}, {local_long(1)}});
    const auto r = translate();
    EXPECT_EQ(r.code, se::some_error);
    // Lines are counted from 0, so this is the second one, where the declaration is.
    EXPECT_EQ(r.line, 1);
}

TEST_F(TranslatorTest, DataChainsInProgramOrderAndLabelsRemember) {
    load({
        {data('a')},             // 0
        {label(1)},              // 1
        {data('b')},             // 2
        {procedure(1)},          // 3
        {data('c')},             // 4
        {op(tok::return_proc)},  // 5
        {procedure(2)},          // 6
        {data('d')},             // 7
        {op(tok::return_proc)},  // 8
    });
    ASSERT_EQ(translate().code, 0);
    std::vector<FarPtr> chain;
    // The head is a cell that points to the first DATA and is not a DATA itself, so the loop reads
    // before it stores. Each link lies in the operand words of a DATA, and a null link ends the
    // chain.
    for (FarPtr cell = tr.data_chain_head(); !(cell = FarPtr::from_u32(m.memory().read32(cell))).is_null();)
        chain.push_back(cell);
    const std::vector<FarPtr> expected = {{operands({0, 0}), segment(0)},
                                          {operands({2, 0}), segment(2)},
                                          {operands({4, 0}), segment(4)},
                                          {operands({7, 0}), segment(7)}};
    EXPECT_EQ(chain, expected);
    const auto l = tr.label(16);
    // A jump to the label continues with the word after the label token.
    EXPECT_EQ(l.code, (FarPtr{past({1, 0}), segment(1)}));
    // The label keeps the last DATA before it, whose link leads to the one behind the label.
    EXPECT_EQ(l.data, expected[0]);  // RESTORE to the label continues with the DATA after it
}

TEST_F(TranslatorTest, LabelInsideAForOfAProcedure) {
    load({{procedure(1)},
          {local_long(1)},
          {cond(), cond(), for_long(2)},
          {label(3)},
          {next_long(2)},
          {op(tok::return_proc)}});
    ASSERT_EQ(translate().code, 0);
    const auto l = tr.label(3 * 16);
    // The label stores the size of the locals and the depth of the open loops separately, together
    // with their sum, -6 - 6 = -12.
    EXPECT_EQ(l.frame_size, -6);
    EXPECT_EQ(l.for_depth, -6);
    EXPECT_EQ(l.frame_depth, -12);
    // No DATA precedes the label, so it refers to the head cell itself.
    EXPECT_EQ(l.data, tr.data_chain_head());
}

TEST_F(TranslatorTest, CountedStringsAreSkippedWhole) {
    // The string's characters spell an IF token; the walk must not see it.
    const uint16_t fake_if = program::primitive_address(tok::if_test);
    // Three characters fill two words with the pad byte, as four do. A walk that entered them
    // would find an IF without ENDIF and return an error code.
    load({{{tok::push_string, {3, fake_if, 0}}, {tok::print_string, {4, fake_if, fake_if}}, data('x')}});
    EXPECT_EQ(translate().code, 0);
}

TEST_F(TranslatorTest, NewVariablesGetStorageWithValueZero) {
    // The count is per type, here for the 32-bit integers, and decides how much storage
    // translate() provides.
    counts[1] = 2;
    load({{long_var(tok::store_long, 1)}});
    ASSERT_EQ(translate().code, 0);
    const FarPtr old_area = store.storage_area(1);
    // Offset 4 is the second variable. It exists before and after the growth, so its value has to
    // survive.
    m.memory().write32(old_area + 4, 1234);
    counts[1] = 4;
    ASSERT_EQ(translate().code, 0);
    // The address is fetched again because growing the storage may move it. Offset 12 is the
    // fourth variable, which is new and must be zero.
    const FarPtr area = store.storage_area(1);
    EXPECT_EQ(m.memory().read32(area + 4), 1234u);
    EXPECT_EQ(m.memory().read32(area + 12), 0u);
}

TEST_F(TranslatorTest, TranslatingTwiceWritesTheSameWords) {
    // The program mixes loops, branches, DEFFN, DATA, a label and locals, so that many kinds of
    // operands get filled in. Nothing is loaded again before the second run, which must cope with
    // what the first one left behind.
    load({
        {data('a'), long_var(tok::store_long, 1)},
        {op(tok::do_head)},
        {cond(), cond(), for_long(1)},
        {cond(), slot(tok::exit_if)},
        {cond(), slot(tok::select_head)},
        {slot(tok::case_head), cond(), slot(tok::case_list_end)},
        {slot(tok::default_case)},
        {op(tok::endselect)},
        {next_long(1)},
        {cond(), slot(tok::if_test)},
        {slot(tok::else_jump)},
        {op(tok::endif)},
        {slot(tok::loop_jump)},
        {slot(tok::deffn_skip), {tok::deffn, {4, 0, 0}}, cond(), op(tok::return_value)},
        {procedure(1)},
        {local_long(1), {tok::try_head, {0, 0}}},
        {cond(), cond(), for_long(1)},
        {long_var(tok::store_long, 1), label(2)},
        {next_long(1)},
        {op(tok::catch_proc)},
        {op(tok::return_proc)},
    });
    ASSERT_EQ(translate().code, 0);
    const auto first = all_code();
    ASSERT_EQ(translate().code, 0);
    EXPECT_EQ(all_code(), first);
    // Equal words would also result if neither run changed anything, so two replaced tokens are
    // checked: EXIT IF within an open FOR, and a FOR over a local.
    EXPECT_EQ(token({3, 1}), tok::exit_if_for);
    EXPECT_EQ(token({16, 2}), tok::local_for_long);
}

}  // namespace
