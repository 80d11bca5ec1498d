// The run loop on hand-built threaded code: dispatch, variables, loops, calls,
// frames, SELECT, DATA, errors with TRY/CATCH and ON ERROR GOSUB, the stack limit.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "program/program_store.h"
#include "machine/machine.h"
#include "runtime/run_state.h"
#include "machine/dos_blocks.h"

using namespace lyn;
using namespace lyn::runtime;
using namespace lyn::numeric;
using lyn::tokens::tok::line_start;
namespace tk = lyn::tokens::tok;

namespace {

// Words of one code block; token words become primitive addresses.
class Code {
public:
    // Appends a token with its operands; returns the byte offset of its first operand.
    uint16_t op(uint16_t token, std::initializer_list<uint16_t> operands = {}) {
        // The token word goes in before the offset is taken, so the result lies just past the
        // token. The token itself sits at the result minus 2, which the SELECT test relies on.
        m_words.push_back(program::primitive_address(token));
        uint16_t at = here();
        m_words.insert(m_words.end(), operands.begin(), operands.end());
        return at;
    }
    // The result is the offset after the line_start word, the same place an error reports in
    // error_position.offset, so tests compare the two directly.
    uint16_t line() { return op(line_start); }
    void int32(int32_t v) {
        // The low word comes first: 5 becomes 5, 0 and -1 becomes FFFFh, FFFFh.
        op(tk::push_int, {static_cast<uint16_t>(v), static_cast<uint16_t>(static_cast<uint32_t>(v) >> 16)});
    }
    void real(double v) {
        uint64_t b;
        // Copies the bit pattern, which then goes out as four words, lowest first: 1.5 is
        // 3FF8000000000000h, so its words are 0, 0, 0, 3FF8h.
        std::memcpy(&b, &v, 8);
        op(tk::push_real, {static_cast<uint16_t>(b), static_cast<uint16_t>(b >> 16), static_cast<uint16_t>(b >> 32),
                           static_cast<uint16_t>(b >> 48)});
    }
    void raw(uint16_t w) { m_words.push_back(w); }
    uint16_t here() const { return static_cast<uint16_t>(m_words.size() * 2); }
    // Writes `value` into the word at byte offset `at`.
    void patch(uint16_t at, uint16_t value) { m_words[at / 2] = value; }
    const std::vector<uint16_t>& words() const { return m_words; }

private:
    std::vector<uint16_t> m_words;
};

class RunLoopTest : public ::testing::Test {
protected:
    machine::Machine m;
    program::ProgramStore store{m};
    FarPtr stack = machine::allocate_block(m, 16384);
    FarPtr block = machine::allocate_block(m, 8192);
    // Members are built in declaration order, so the stack block must stay declared above the run
    // that takes its segment. 16382 is the offset of the last word in its 16384 bytes.
    runtime::Run run{m, store, stack.segment, 16384, 16382};
    std::string printed;

    void SetUp() override {
        // Kinds not set below keep a count of zero. Kinds 0 and 1 hold the variables that real_var
        // and long_var read back; 12 and 19 are the tables that define fills for procedures and
        // functions.
        std::array<uint16_t, program::kNameKinds> counts{};
        counts[0] = counts[1] = counts[2] = counts[3] = counts[4] = 8;
        counts[12] = counts[19] = 4;
        counts[21] = 4;
        store.rebuild_variable_storage(counts, {});
        run.bind_storage();
        run.hooks.echo_text = [this](std::string_view s) { printed += s; };
    }

    // Copies the code into the block, closes it and runs it from the first word. Variables are not
    // cleared between calls, so a test that loops over cases must reset or overwrite what it
    // checks.
    RunOutcome go(const Code& c) {
        for (size_t k = 0; k < c.words().size(); ++k)
            m.memory().write16(block + static_cast<uint16_t>(k * 2), c.words()[k]);
        // Token 0 closes the block; tests without end_program run into it and still finish with
        // RunEnd::Ended.
        m.memory().write16(block + static_cast<uint16_t>(c.words().size() * 2), program::primitive_address(0));
        start_run(run, block);
        return execute(run);
    }
    // A procedure or function body: its head's three operands just before it.
    void define(int table_kind, int number, uint16_t body_offset) {
        // Entries are four-byte far addresses, so number 1 lies at byte 4, and that byte offset is
        // what gosub takes as its first operand.
        m.memory().write32(store.storage_area(table_kind) + static_cast<uint16_t>(number * 4),
                           (block + body_offset).as_u32());
    }
    int32_t long_var(int n) {
        return static_cast<int32_t>(m.memory().read32(store.storage_area(1) + static_cast<uint16_t>(n * 4)));
    }
    double real_var(int n) {
        double d;
        uint64_t b = m.memory().read32(store.storage_area(0) + static_cast<uint16_t>(n * 8)) |
                     uint64_t{m.memory().read32(store.storage_area(0) + static_cast<uint16_t>(n * 8 + 4))} << 32;
        std::memcpy(&d, &b, 8);
        return d;
    }
    int line_of(FarPtr p) { return p.offset; }
};

uint16_t L(int n) { return static_cast<uint16_t>(n * 4); }  // 32-bit variable n

TEST_F(RunLoopTest, ExpressionsAndStoresReachTheVariables) {
    Code c;
    c.line();
    c.int32(7);
    c.int32(5);
    c.op(tk::int_sub);
    c.op(tk::store_long, {L(0), 0});
    c.real(1.5);
    c.op(tk::push_long, {L(0), 0});
    // Only the top of the stack is converted, and the 1.5 beneath it waits for the multiplication:
    // 1.5 * 2 = 3.0.
    c.op(tk::int_to_real);
    c.op(tk::real_mul);
    c.op(tk::store_real, {0, 0});
    c.int32(0x7FFFFFFF);
    c.op(tk::store_long, {L(1), 0});
    c.op(tk::inc_long, {L(1), 0});
    auto out = go(c);
    EXPECT_EQ(out.end, RunEnd::Ended);
    EXPECT_EQ(long_var(0), 2);
    EXPECT_EQ(real_var(0), 3.0);
    EXPECT_EQ(long_var(1), INT32_MIN);  // wraps without an error
}

TEST_F(RunLoopTest, ForLoopsRunTheirBodyAndSkipEmptyRanges) {
    struct Case {
        int32_t from, to;
        int32_t runs;
        int32_t after;
    };
    // The last case runs for 7FFFFFFEh and 7FFFFFFFh, then the counter wraps to INT32_MIN. That is
    // below the limit, yet the loop must stop after two runs. The empty range 5 to 1 leaves the
    // counter at its start value.
    for (Case k :
         {Case{1, 10, 10, 11}, Case{5, 1, 0, 5}, Case{1, 1, 1, 2}, Case{0x7FFFFFFE, 0x7FFFFFFF, 2, INT32_MIN}}) {
        Code c;
        c.line();
        // Storage still holds the previous case's count.
        c.op(tk::zero_long, {L(1), 0});
        c.int32(k.from);
        c.int32(k.to);
        // The third operand is the loop's exit, unknown until the body is written. It lies 4 bytes
        // past the first operand, hence the patch at f + 4.
        uint16_t f = c.op(tk::for_long, {L(0), 0, 0});
        uint16_t body = c.here();
        c.line();
        c.op(tk::inc_long, {L(1), 0});
        c.line();
        // The jump back goes past for_long, so the start and limit are not evaluated again.
        uint16_t n = c.op(tk::next_long, {L(0), 0, body});
        c.patch(f + 4, c.here());
        (void)n;
        auto out = go(c);
        ASSERT_EQ(out.end, RunEnd::Ended);
        EXPECT_EQ(long_var(1), k.runs) << k.from << " to " << k.to;
        EXPECT_EQ(long_var(0), k.after);
        EXPECT_EQ(run.fp, 0);
    }
}

TEST_F(RunLoopTest, IfElseTakesOneBranch) {
    for (int32_t cond : {0, -1}) {
        Code c;
        c.line();
        c.int32(cond);
        uint16_t i = c.op(tk::if_test, {0});
        c.int32(1);
        c.op(tk::store_long, {L(0), 0});
        uint16_t e = c.op(tk::else_jump, {0});
        // A zero condition lands just past else_jump's operand. When the first branch has run,
        // else_jump carries it over the second store to endif.
        c.patch(i, c.here());
        c.int32(2);
        c.op(tk::store_long, {L(0), 0});
        c.patch(e, c.here());
        c.op(tk::endif);
        go(c);
        EXPECT_EQ(long_var(0), cond ? 1 : 2);
    }
}

// PROCEDURE p(x%, VAR y%): LOCAL z%: z% = x% * 2: y% = z% + 1: RETURN
TEST_F(RunLoopTest, ProcedureWithValueAndVarParametersAndALocal) {
    Code c;
    c.line();
    // Each argument is a value followed by its kind: 20.0 with -1, then a reference to L(3) with
    // 1. The 2 in gosub counts these pairs.
    c.real(20);
    c.int32(-1);  // a value argument: numeric arguments are reals
    c.op(tk::ref_long, {L(3), 0});
    c.int32(1);  // by reference: kind 1
    c.op(tk::gosub, {0, 2});
    c.op(tk::end_program);
    // head: PROCEDURE p with 2 parameters, frame -(6 + 10 + 6)
    c.line();
    c.op(tk::procedure, {0, 2, static_cast<uint16_t>(-22)});
    uint16_t body = c.here();
    // The last argument lies on top of the stack, so it must be taken first. Its 10 bytes run from
    // -16 to -7, below the 6 of the first parameter.
    c.op(tk::var_param_long, {L(5), static_cast<uint16_t>(-16)});  // the last parameter first
    c.op(tk::param_long, {L(4), static_cast<uint16_t>(-6)});
    c.line();
    // The local's 6 bytes, -22 to -17, fill the rest of the frame. From here 20 * 2 = 40 goes to
    // z% and 40 + 1 = 41 to y%.
    c.op(tk::local_long, {L(6), static_cast<uint16_t>(-22)});
    c.op(tk::local_push_long, {L(4), static_cast<uint16_t>(-6)});
    c.op(tk::int_mul2);
    c.op(tk::local_store_long, {L(6), static_cast<uint16_t>(-22)});
    c.op(tk::local_push_long, {L(6), static_cast<uint16_t>(-22)});
    c.op(tk::int_succ);
    c.op(tk::local_store_long, {L(5), static_cast<uint16_t>(-16)});
    c.op(tk::return_proc);
    define(12, 0, body);
    auto out = go(c);
    EXPECT_EQ(out.end, RunEnd::Ended);
    EXPECT_EQ(long_var(3), 41);  // written back at RETURN
    EXPECT_EQ(run.fp, 0);
}

TEST_F(RunLoopTest, CallErrorsAreReportedAtTheCallingLine) {
    struct Case {
        uint16_t declared, passed;
        bool defined;
        int error;
    };
    // Passing 2 where 1 is declared gives 42, passing 1 where 2 are declared gives 43, and a table
    // entry with no body gives 40.
    for (Case k : {Case{1, 2, true, 42}, Case{2, 1, true, 43}, Case{0, 0, false, 40}}) {
        Code c;
        c.line();
        for (int a = 0; a < k.passed; ++a) {
            c.int32(1);
            c.int32(-1);
        }
        uint16_t call_line = c.line();
        c.op(tk::gosub, {4, k.passed});
        c.op(tk::end_program);
        c.line();
        c.op(tk::procedure, {4, k.declared, 0});
        uint16_t body = c.here();
        c.op(tk::return_proc);
        // Entry 1 still holds the body address of the previous case, and the undefined case needs
        // it null.
        m.memory().write32(store.storage_area(12) + 4, 0);
        if (k.defined) define(12, 1, body);
        auto out = go(c);
        EXPECT_EQ(out.end, RunEnd::Error);
        EXPECT_EQ(out.error, k.error);
        EXPECT_EQ(out.error_position.offset, call_line);
    }
}

// FUNCTION f(n%): IF n% < 2 RETURN n% ELSE RETURN f(n%-1) + f(n%-2)
void fib_function(Code& c, uint16_t& body) {
    c.line();
    c.op(tk::function, {0, 1, static_cast<uint16_t>(-6)});
    body = c.here();
    c.op(tk::param_long, {0, static_cast<uint16_t>(-6)});
    c.line();
    c.op(tk::local_push_long, {0, static_cast<uint16_t>(-6)});
    c.op(tk::int_lt_const, {2, 0});
    uint16_t i = c.op(tk::if_test, {0});
    c.op(tk::local_push_long, {0, static_cast<uint16_t>(-6)});
    c.op(tk::int_to_real);
    c.op(tk::return_value);
    c.patch(i, c.here());
    c.op(tk::local_push_long, {0, static_cast<uint16_t>(-6)});
    c.op(tk::int_pred);
    // The parameter is a long but arguments travel as reals, so it is converted before its kind -1
    // is pushed.
    c.op(tk::int_to_real);
    c.int32(-1);
    c.op(tk::call_function, {0, 1});
    c.op(tk::local_push_long, {0, static_cast<uint16_t>(-6)});
    c.op(tk::int_sub_const, {2, 0});
    c.op(tk::int_to_real);
    c.int32(-1);
    c.op(tk::call_function, {0, 1});
    // The first call's result stayed on the stack while the second call ran, so a call that left
    // anything extra behind would spoil this sum.
    c.op(tk::real_add);
    c.op(tk::return_value);
}

TEST_F(RunLoopTest, RecursiveFunctionReturnsItsValue) {
    Code c;
    c.line();
    // f(20) takes 21891 calls in all, so a call that leaked even one word would overrun the
    // 16384-byte stack.
    c.real(20);
    c.int32(-1);
    c.op(tk::call_function, {0, 1});
    c.op(tk::store_real, {0, 0});
    c.op(tk::end_program);
    uint16_t body;
    fib_function(c, body);
    define(19, 0, body);
    auto out = go(c);
    EXPECT_EQ(out.end, RunEnd::Ended);
    EXPECT_EQ(real_var(0), 6765.0);
}

TEST_F(RunLoopTest, DeepRecursionRaisesStackOverflowWithoutCrashing) {
    Code c;
    c.line();
    uint16_t call_line = c.line();
    c.op(tk::gosub, {0, 0});
    c.op(tk::end_program);
    c.line();
    c.op(tk::procedure, {0, 0, static_cast<uint16_t>(-10)});
    uint16_t body = c.here();
    // The procedure calls itself with no way out, so the stack is certain to fill.
    c.line();
    c.op(tk::gosub, {0, 0});
    c.op(tk::return_proc);
    define(12, 0, body);
    auto out = go(c);
    EXPECT_EQ(out.end, RunEnd::Error);
    EXPECT_EQ(out.error, 99);
    EXPECT_NE(out.error_position.offset, call_line);  // inside the procedure
    EXPECT_EQ(run.fp, 0);
}

TEST_F(RunLoopTest, ErrorStatementAndTheLowByte) {
    // 300 is 12Ch and its low byte 2Ch is 44, while -5 is kept whole instead of becoming 251.
    for (auto [n, expected] : {std::pair{3, 3}, {300, 44}, {-5, -5}}) {
        Code c;
        c.line();
        uint16_t at = c.line();
        c.int32(n);
        c.op(tk::error_stmt);
        auto out = go(c);
        EXPECT_EQ(out.error, expected);
        EXPECT_EQ(out.error_position.offset, at);
    }
}

// PROCEDURE p: LOCAL a%: TRY: q: CATCH: x% = ERR: RETURN, where q raises 3 inside a FOR.
TEST_F(RunLoopTest, TryCatchUnwindsNestedCallsAndLoops) {
    Code c;
    c.line();
    c.op(tk::gosub, {0, 0});
    c.line();
    c.int32(5);
    c.op(tk::store_long, {L(2), 0});  // runs after p returned
    c.op(tk::end_program);
    c.line();
    c.op(tk::procedure, {0, 0, static_cast<uint16_t>(-20)});
    uint16_t p_body = c.here();
    c.line();
    c.op(tk::local_long, {L(7), static_cast<uint16_t>(-6)});
    c.line();
    // The TRY takes 14 bytes of the frame, -20 to -7, below the 6-byte local. Its first operand is
    // the place where an error continues.
    uint16_t t = c.op(tk::try_head, {0, static_cast<uint16_t>(-20)});
    c.line();
    c.op(tk::gosub, {4, 0});
    c.line();
    c.op(tk::catch_proc);
    // An error continues after catch_proc, not at it. Reaching the token itself means that the
    // body ended without an error, and it then returns from the procedure.
    c.patch(t, c.here());
    c.op(tk::err);
    c.op(tk::store_long, {L(0), 0});
    c.line();
    c.op(tk::return_proc);
    c.line();
    c.op(tk::procedure, {4, 0, static_cast<uint16_t>(-6)});
    uint16_t q_body = c.here();
    c.op(tk::local_long, {L(6), static_cast<uint16_t>(-6)});
    c.int32(1);
    c.int32(10);
    uint16_t f = c.op(tk::for_long, {L(1), 0, 0});
    uint16_t loop = c.here();
    // The error comes in the first pass, while the loop, q's local and the call to q are all still
    // open. All of them must be unwound before p's CATCH can use p's own frame.
    c.line();
    c.int32(3);
    c.op(tk::error_stmt);
    c.op(tk::next_long, {L(1), 0, loop});
    c.patch(f + 4, c.here());
    c.op(tk::return_proc);
    define(12, 0, p_body);
    define(12, 1, q_body);
    auto out = go(c);
    EXPECT_EQ(out.end, RunEnd::Ended);
    EXPECT_EQ(long_var(0), 3);
    // This holds only if p's RETURN found its way back to the main line after the unwinding.
    EXPECT_EQ(long_var(2), 5);
    EXPECT_EQ(run.current_try, -1);
}

TEST_F(RunLoopTest, TryBodyWithoutErrorReturnsAtCatch) {
    Code c;
    c.line();
    c.op(tk::gosub, {0, 0});
    c.op(tk::end_program);
    c.line();
    c.op(tk::procedure, {0, 0, static_cast<uint16_t>(-14)});
    uint16_t body = c.here();
    c.line();
    // With no local in the procedure, the TRY's 14 bytes are the whole frame.
    uint16_t t = c.op(tk::try_head, {0, static_cast<uint16_t>(-14)});
    c.op(tk::inc_long, {L(0), 0});
    c.line();
    c.op(tk::catch_proc);
    c.patch(t, c.here());
    c.op(tk::inc_long, {L(1), 0});
    c.op(tk::return_proc);
    define(12, 0, body);
    auto out = go(c);
    EXPECT_EQ(out.end, RunEnd::Ended);
    EXPECT_EQ(long_var(0), 1);
    EXPECT_EQ(long_var(1), 0);
    EXPECT_EQ(run.current_try, -1);
}

TEST_F(RunLoopTest, OnErrorGosubRunsOnceThenTheRunEndsWithTheError) {
    Code c;
    c.line();
    c.op(tk::procedure_address, {0});
    c.op(tk::on_error_gosub);
    uint16_t failing = c.line();
    c.int32(0);
    c.int32(0);
    c.op(tk::int_div);
    c.op(tk::end_program);
    c.line();
    c.op(tk::procedure, {0, 0, 0});
    uint16_t body = c.here();
    c.op(tk::inc_long, {L(0), 0});
    c.op(tk::fatal);
    c.op(tk::store_long, {L(1), 0});
    // Returning from the handler does not resume the program: the run still ends with error 1,
    // reported at the failing line.
    c.op(tk::return_proc);
    define(12, 0, body);
    auto out = go(c);
    EXPECT_EQ(out.end, RunEnd::Error);
    EXPECT_EQ(out.error, 1);
    EXPECT_EQ(out.error_position.offset, failing);
    EXPECT_EQ(long_var(0), 1);
    EXPECT_EQ(long_var(1), 1);
    // The handler's slot is empty afterwards, so it cannot be called for another error.
    EXPECT_TRUE(run.events[Run::kErrorEvent].is_null());
}

TEST_F(RunLoopTest, SelectWalksCaseLists) {
    struct Case {
        int32_t selector;
        int32_t branch;
    };
    // CASE 1, 3 / CASE 5 TO 9 / CASE 20 TO / DEFAULT
    for (Case k : {Case{1, 1}, Case{3, 1}, Case{2, 4}, Case{5, 2}, Case{9, 2}, Case{10, 4}, Case{25, 3}}) {
        Code c;
        c.line();
        c.int32(k.selector);
        // Jumps to the first case's items, past case_head. A case_head is met when the body before
        // it runs on into it, and it then leaves for endselect.
        uint16_t s = c.op(tk::select_head, {0});
        std::vector<uint16_t> to_end;
        auto body = [&](int32_t n) {
            c.int32(n);
            c.op(tk::store_long, {L(0), 0});
        };
        c.line();
        uint16_t c1 = c.op(tk::case_head, {0});
        c.patch(s, c.here());
        c.op(tk::push_1);
        c.op(tk::case_next_item);
        c.op(tk::push_3);
        // The operand is where to go when no item fits: the items of the next case.
        uint16_t e1 = c.op(tk::case_list_end, {0});
        body(1);
        c.line();
        uint16_t c2 = c.op(tk::case_head, {0});
        c.patch(e1, c.here());
        c.op(tk::push_int, {5, 0});
        c.op(tk::case_to);
        c.op(tk::push_int, {9, 0});
        uint16_t e2 = c.op(tk::case_list_end, {0});
        body(2);
        c.line();
        uint16_t c3 = c.op(tk::case_head, {0});
        c.patch(e2, c.here());
        c.op(tk::push_int, {20, 0});
        c.op(tk::case_to);
        // No upper bound is pushed after case_to, so the range is open: 25 fits and 10 does not.
        uint16_t e3 = c.op(tk::case_list_end, {0});
        body(3);
        c.line();
        uint16_t d = c.op(tk::default_case, {0});
        // A failed last list goes to the default_case token itself, which lies 2 bytes before its
        // operand, whereas the other lists go past the next case_head and its operand.
        c.patch(e3, static_cast<uint16_t>(d - 2));
        body(4);
        c.line();
        uint16_t end = c.op(tk::endselect);
        // Subtracting 2 gives the offset of the endselect token, so that leaving a branch still
        // executes it.
        for (uint16_t slot : {c1, c2, c3, d}) c.patch(slot, static_cast<uint16_t>(end - 2));
        auto out = go(c);
        ASSERT_EQ(out.end, RunEnd::Ended);
        EXPECT_EQ(long_var(0), k.branch) << "selector " << k.selector;
        // The selector must be gone from the stack whichever branch ran.
        EXPECT_EQ(run.sp, run.sp_base);
    }
}

TEST_F(RunLoopTest, ReadTakesItemsAcrossDataStatements) {
    Code c;
    c.line();
    // The operands are the offset and segment of the next DATA statement and the text's length in
    // bytes. The 7 characters are packed two to a word, low byte first, and padded to four words.
    uint16_t first = c.op(tk::data, {0, 0, 7});
    for (char ch : std::string("1,2.5,x")) (void)ch;
    c.raw(static_cast<uint16_t>('1' | (',' << 8)));
    c.raw(static_cast<uint16_t>('2' | ('.' << 8)));
    c.raw(static_cast<uint16_t>('5' | (',' << 8)));
    c.raw('x');
    c.line();
    uint16_t second = c.op(tk::data, {0, 0, 2});
    c.raw(static_cast<uint16_t>('-' | ('4' << 8)));
    // The link leads to the second statement's operands, not to its token. The second keeps 0, 0
    // because no statement follows it.
    c.patch(first, second);
    c.patch(first + 2, block.segment);
    c.line();
    c.op(tk::read_int);
    c.op(tk::store_long, {L(0), 0});
    c.op(tk::read_real);
    c.op(tk::store_real, {0, 0});
    c.op(tk::read_real);  // "x" is no number
    c.op(tk::end_program);
    // READ starts from a four-byte cell holding the address of the first DATA statement's
    // operands, so the cell must be set before go.
    FarPtr head = m.data().reserve(4);
    m.memory().write32(head, (block + first).as_u32());
    run.tables.data_head_cell = head;
    auto out = go(c);
    EXPECT_EQ(out.error, 47);
    EXPECT_EQ(long_var(0), 1);
    EXPECT_EQ(real_var(0), 2.5);
}

TEST_F(RunLoopTest, BadWordsRaiseInsteadOfCrashing) {
    // Below the first primitive, between two, past the last, the highest word.
    const uint16_t last = lyn::program::primitive_address(lyn::tokens::token_count + 1);
    for (uint16_t word : {uint16_t{0x0000}, uint16_t{0x0013}, static_cast<uint16_t>(last + 4), uint16_t{0xFFFF}}) {
        Code c;
        c.line();
        c.raw(word);
        auto out = go(c);
        EXPECT_EQ(out.end, RunEnd::Error) << word;
        EXPECT_EQ(out.error, -9) << word;
    }
}

TEST_F(RunLoopTest, BreakStopsAtTheNextLineStart) {
    for (bool handler : {false, true}) {
        bool requested = true;
        run.hooks.break_requested = &requested;
        // L(0) starts each pass at 0. L(1) changes only in the handler, which runs just in the
        // second pass, so it needs no reset.
        m.memory().write32(store.storage_area(1), 0);
        Code c;
        uint16_t first = c.line();
        c.op(tk::inc_long, {L(0), 0});
        c.op(tk::end_program);
        c.line();
        c.op(tk::procedure, {0, 0, 0});
        uint16_t body = c.here();
        c.op(tk::inc_long, {L(1), 0});
        c.op(tk::return_proc);
        define(12, 0, body);
        // The slot takes the body's address directly, not a table number, and a null address means
        // that there is no handler.
        run.events[Run::kBreakEvent] = handler ? block + body : FarPtr{};
        m.request_attention();
        auto out = go(c);
        EXPECT_FALSE(requested);
        if (handler) {
            // The handler runs, then the interrupted line runs again.
            EXPECT_EQ(out.end, RunEnd::Ended);
            // A count of 1 shows that the break came before the line's increment; had it come
            // after, running the line again would give 2.
            EXPECT_EQ(long_var(0), 1);
            EXPECT_EQ(long_var(1), 1);
        } else {
            EXPECT_EQ(out.error, -128);
            EXPECT_EQ(out.error_position.offset, first);
            EXPECT_EQ(long_var(0), 0);
        }
    }
}

TEST_F(RunLoopTest, PrintWritesNumberText) {
    Code c;
    c.line();
    c.real(1.5e13);
    c.op(tk::print_real);
    // The first number fills 8 columns, and the comma adds 8 blanks so that the next one starts at
    // column 16.
    c.op(tk::print_comma);
    c.int32(-42);
    c.op(tk::print_int);
    c.op(tk::print_newline);
    go(c);
    EXPECT_EQ(printed, "1.5E+013        -42\n");  // the echo gives a new line as one LF
}

TEST(NumberText, FormsOfStrDollar) {
    struct Case {
        double x;
        const char* text;
    };
    // The pairs at the limits matter most: 999999999999 keeps its 12 digits while 1e12 turns to
    // exponent form, and 1e-6 is written out while 1e-7 is not. An exponent has three digits, a
    // whole mantissa gets \".0\", and 1/3 stops at 15 digits.
    for (Case k : {Case{0, "0"}, Case{1, "1"}, Case{-2.5, "-2.5"}, Case{0.1, "0.1"}, Case{1e12, "1.0E+012"},
                   Case{999999999999.0, "999999999999"}, Case{1e-7, "1.0E-007"}, Case{1.5e13, "1.5E+013"},
                   Case{1e-6, "0.000001"}, Case{0.00001, "0.00001"}, Case{1.0 / 3, "0.333333333333333"},
                   Case{123456789012.0, "123456789012"}}) {
        EXPECT_EQ(number_text(k.x), k.text) << k.x;
    }
}

}  // namespace
