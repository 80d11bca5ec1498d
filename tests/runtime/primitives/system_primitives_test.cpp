// The register block through INTR, the speaker through SOUND, and the tick
// waits with a break, on hand-built threaded code.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../machine/machine_test_support.h"
#include "program/program_store.h"
#include "machine/bios_data_area.h"
#include "machine/machine.h"
#include "runtime/run_state.h"
#include "machine/dos_blocks.h"
#include "runtime/memory/string_store.h"

using namespace lyn;
using namespace lyn::runtime;
namespace tk = lyn::tokens::tok;

namespace {

class SystemPrimitivesTest : public ::testing::Test {
protected:
    machine::Machine m;
    program::ProgramStore store{m};
    FarPtr stack = machine::allocate_block(m, 16384);
    FarPtr block = machine::allocate_block(m, 4096);
    runtime::Run run{m, store, stack.segment, 16384, 16382};
    std::vector<uint16_t> words;

    void op(uint16_t token) { words.push_back(program::primitive_address(token)); }
    void push(int32_t v) {
        op(tk::push_int);
        words.push_back(static_cast<uint16_t>(v));
        words.push_back(static_cast<uint16_t>(static_cast<uint32_t>(v) >> 16));
    }
    RunOutcome go() {
        op(tk::line_start);
        op(tk::end_of_line);
        for (size_t k = 0; k < words.size(); ++k) m.memory().write16(block + static_cast<uint16_t>(k * 2), words[k]);
        start_run(run, block);
        return execute(run);
    }
    void push_text(const std::string& text) {
        op(tk::push_string);
        words.push_back(static_cast<uint16_t>(text.size()));
        for (size_t k = 0; k < text.size(); k += 2)
            words.push_back(static_cast<uint16_t>(static_cast<uint8_t>(text[k]) |
                                                  (k + 1 < text.size() ? static_cast<uint8_t>(text[k + 1]) << 8 : 0)));
    }
    uint32_t ticks() { return m.memory().read32(machine::bda::kTickCount); }
};

TEST_F(SystemPrimitivesTest, IntrLoadsTheBlockAndStoresTheProcessorsSixteenBitsBack) {
    run.registers[0] = 0xABCD3000;  // EAX: AH = 30h, DOS version
    run.registers[4] = 0x12340077;  // ESI
    op(tk::line_start);
    push(0x21);
    op(tk::intr);
    op(tk::set_reg_ecx);  // the result, AX, into ECX
    ASSERT_EQ(go().end, RunEnd::Ended);
    // DOS returns the major version in AL and the minor in AH, so 6.20 would read 0x1406.
    const uint32_t version = uint32_t{m.dos().version_minor()} << 8 | m.dos().version_major();
    EXPECT_EQ(run.registers[0], 0xABCD0000 | version);  // the upper half is plain storage
    EXPECT_EQ(run.registers[2], version);
    EXPECT_EQ(run.registers[4], 0x12340077u);
    EXPECT_EQ(run.registers[13], stack.segment);  // SS
    EXPECT_NE(run.registers[7], 0u);              // SP
}

TEST_F(SystemPrimitivesTest, SoundPlaysForItsTicksThenFallsSilentAndLowNotesPlayNothing) {
    machine::testing::ScriptedHost host;
    m.set_host(&host);
    const uint32_t before = ticks();
    op(tk::line_start);
    // The frequency is pushed first, then the ticks. 10 Hz is too low to play, and the primitive
    // must skip the wait as well, so the tick count stands still.
    push(10);
    push(18);
    op(tk::sound);
    ASSERT_EQ(go().end, RunEnd::Ended);
    EXPECT_TRUE(host.tones.empty());
    EXPECT_EQ(ticks(), before);

    words.clear();
    op(tk::line_start);
    push(440);
    push(0);
    op(tk::sound);
    ASSERT_EQ(go().end, RunEnd::Ended);
    // Even with 0 ticks the note starts and is then switched off, which the host sees as two
    // tones, the second of 0.
    ASSERT_EQ(host.tones.size(), 2u);
    EXPECT_NEAR(host.tones[0], 440.0, 1.0);
    EXPECT_EQ(host.tones[1], 0.0);
    EXPECT_EQ(m.ports().in(0x61) & 3, 0);
    // The host is local to this test and the machine outlives it, so it is detached before it
    // goes.
    m.set_host(nullptr);
}

TEST_F(SystemPrimitivesTest, PauseWaitsItsTicksAndABreakEndsItAndStopsTheRun) {
    const uint32_t before = ticks();
    op(tk::line_start);
    push(2);
    op(tk::pause);
    ASSERT_EQ(go().end, RunEnd::Ended);
    EXPECT_GE(ticks() - before, 3u);
    EXPECT_LE(ticks() - before, 6u);

    bool break_requested = false;
    run.hooks.break_requested = &break_requested;
    words.clear();
    op(tk::line_start);
    push(30000);
    op(tk::pause);
    // The break arrives while the first line waits.
    m.interrupts().set_vector(0x28,
                              m.interrupts().install_native([&](machine::Registers&) { break_requested = true; }));
    RunOutcome out = go();
    EXPECT_EQ(out.end, RunEnd::Error);
    EXPECT_EQ(out.error, lyn::err::stopped);
}

// Runaway guest code: a break ends the CALL between slices and then stops
// the run; a divide fault ends it with "Divide by zero".
TEST_F(SystemPrimitivesTest, ABreakEndsARunawayCallAndAGuestDivideFaultIsARunTimeError) {
    const FarPtr code = machine::allocate_block(m, 16);
    m.memory().write16(code, 0xFEEB);          // jmp $
    m.memory().write32(code + 2, 0xF1F7C931);  // xor cx,cx ; div cx
    bool break_requested = false;
    run.hooks.break_requested = &break_requested;
    // The tick hook plays the user pressing Ctrl-Break while the loop runs.
    m.interrupts().set_vector(0x1C,
                              m.interrupts().install_native([&](machine::Registers&) { break_requested = true; }));
    m.start_ticks();
    op(tk::line_start);
    push(static_cast<int32_t>(code.as_u32()));
    op(tk::call);
    RunOutcome out = go();
    m.stop_ticks();
    EXPECT_EQ(out.end, RunEnd::Error);
    EXPECT_EQ(out.error, lyn::err::stopped);

    m.interrupts().set_vector(0x1C, machine::InterruptTable::unhooked(0x1C));
    break_requested = false;
    words.clear();
    op(tk::line_start);
    push(static_cast<int32_t>((code + 2).as_u32()));
    op(tk::call);
    out = go();
    EXPECT_EQ(out.end, RunEnd::Error);
    EXPECT_EQ(out.error, lyn::err::divide_by_zero);
}

// A vector the program hooked stays hooked while it is stopped (CONT finds
// it) and goes back when the run really ends: its frames unwound, or a normal end.
TEST_F(SystemPrimitivesTest, HookedVectorsSurviveAStopAndGoBackWhenTheRunEnds) {
    const FarPtr code = machine::allocate_block(m, 16);
    const std::vector<uint8_t> hook = {0xB8, 0x60, 0x25, 0x0E, 0x1F, 0xBA,
                                       0x00, 0x00, 0xCD, 0x21, 0xCB};  // 25h: 60h -> here
    m.memory().write_block(code.linear(), hook.data(), static_cast<uint32_t>(hook.size()));
    const uint32_t original = m.memory().read32(0x60 * 4);
    // A break during a PAUSE stops the run.
    bool break_requested = false;
    run.hooks.break_requested = &break_requested;
    m.interrupts().set_vector(0x28,
                              m.interrupts().install_native([&](machine::Registers&) { break_requested = true; }));
    for (bool stop : {true, false}) {
        SCOPED_TRACE(stop);
        words.clear();
        op(tk::line_start);
        push(static_cast<int32_t>(code.as_u32()));
        op(tk::call);
        if (stop) {
            op(tk::line_start);
            push(30000);
            op(tk::pause);
        }
        const RunOutcome out = go();
        if (stop) {
            ASSERT_EQ(out.error, lyn::err::stopped);
            EXPECT_EQ(m.memory().read32(0x60 * 4), code.as_u32());
            unwind_all(run);  // the editor leaves the stopped run
        } else {
            EXPECT_EQ(out.end, RunEnd::Ended);
        }
        EXPECT_EQ(m.memory().read32(0x60 * 4), original);
    }
}

TEST_F(SystemPrimitivesTest, CAndPPutTheirArgumentsOnTheMachineStackInOppositeOrders) {
    std::vector<uint16_t> seen;
    const FarPtr routine = m.interrupts().install_native([&](machine::Registers& regs) {
        const uint32_t sp = uint32_t{run.run_stack_segment} * 16 + run.machine_sp;
        for (uint32_t k = 0; k < 4; ++k) seen.push_back(m.memory().read16(sp + 2 * k));
        regs.ax = 0x5678;
        regs.dx = 0x1234;
    });
    // routine(1, 2, L:&H00040003) with C: and then with P: (whose long argument has its halves exchanged).
    for (bool c : {true, false}) {
        SCOPED_TRACE(c ? "C:" : "P:");
        seen.clear();
        words.clear();
        op(tk::line_start);
        push(static_cast<int32_t>(routine.as_u32()));
        push(1);
        op(tk::arg_word);
        push(2);
        op(tk::arg_word);
        push(0x00040003);
        if (!c) op(tk::int_swap_halves);
        op(tk::arg_long);
        push(8);
        op(c ? tk::call_c : tk::call_p);
        op(tk::set_reg_eax);
        ASSERT_EQ(go().end, RunEnd::Ended);
        EXPECT_EQ(run.registers[0], 0x12345678u);
        EXPECT_EQ(seen, c ? std::vector<uint16_t>({1, 2, 3, 4}) : std::vector<uint16_t>({3, 4, 2, 1}));
    }
    // Anything that is not a service of the machine is refused, and the stack comes back.
    words.clear();
    op(tk::line_start);
    push(0x12345678);
    push(1);
    op(tk::arg_word);
    push(2);
    op(tk::call_c);
    RunOutcome out = go();
    EXPECT_EQ(out.end, RunEnd::Error);
    EXPECT_EQ(out.error, lyn::err::address_wrong);
}

TEST_F(SystemPrimitivesTest, ARunOnALineBudgetNeitherWaitsNorRunsHostCommands) {
    memory::StringStore strings{m};
    ASSERT_TRUE(strings.initialise());
    run.strings = &strings;
    run.line_budget = 100;
    const auto marker = std::filesystem::temp_directory_path() / "lyn_budget_shell_marker";
    // A marker left by an earlier run would look as if the command had been executed.
    std::filesystem::remove(marker);
    const uint32_t before = ticks();
    op(tk::line_start);
    push(30000);
    op(tk::pause);
    push_text("touch '" + marker.string() + "'");
    op(tk::shell);
    op(tk::set_reg_eax);
    ASSERT_EQ(go().end, RunEnd::Ended);
    EXPECT_EQ(ticks(), before);
    EXPECT_EQ(static_cast<int32_t>(run.registers[0]), -1);
    EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
