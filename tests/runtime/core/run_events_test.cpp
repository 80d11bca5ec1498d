// The event poll: redraw messages first, clipped and at most eight, then keys.
#include "runtime/core/run_events.h"

#include <gtest/gtest.h>

#include "program/program_store.h"
#include "machine/machine.h"
#include "runtime/core/run_state.h"
#include "machine/dos_blocks.h"

using namespace lyn;
using namespace lyn::runtime;

namespace {

// Posts redraw messages and a key to a run on an emulated machine, then polls one event at a time
// and checks its type and the words it left in the event buffer. A poll with nothing waiting
// answers kNone, which proves that no extra message was kept.
class RunEventsTest : public ::testing::Test {
protected:
    machine::Machine m;
    program::ProgramStore store{m};
    FarPtr stack = machine::allocate_block(m, 4096);
    runtime::Run run{m, store, stack.segment, 4096, 4094};

    std::array<uint16_t, 4> rect_words() {
        const auto& w = events(run).buffer;
        return {w[7], w[8], w[9], w[10]};
    }
};

TEST_F(RunEventsTest, NineMessagesLeaveTheLastEightInOrder) {
    for (int16_t i = 0; i < 9; ++i) post_redraw(run, {i, 0, 10, 10});
    // The ninth post pushed out message 0, so the first poll answers number 1.
    for (uint16_t i = 1; i < 9; ++i) {
        EXPECT_EQ(poll_event(run), event_type::kRedraw);
        EXPECT_EQ(rect_words(), (std::array<uint16_t, 4>{i, 0, 10, 10}));
    }
    EXPECT_EQ(poll_event(run), event_type::kNone);
}

TEST_F(RunEventsTest, MessagesAreClippedToTheScreenAndOffScreenOnesDropped) {
    // An 80 x 25 text screen is 640 x 200 in the mouse's units.
    post_redraw(run, {-10, 190, 30, 40});
    post_redraw(run, {640, 0, 10, 10});
    // This one covers y -20 to -1 and ends just above the screen.
    post_redraw(run, {0, -20, 10, 20});
    EXPECT_EQ(poll_event(run), event_type::kRedraw);
    // Columns -10 to 19 keep 0 to 19, and rows 190 to 229 keep 190 to 199.
    EXPECT_EQ(rect_words(), (std::array<uint16_t, 4>{0, 190, 20, 10}));
    EXPECT_EQ(poll_event(run), event_type::kNone);
}

TEST_F(RunEventsTest, AKeyWaitsBehindARedrawMessage) {
    m.bios().keyboard().push(0x1E61);
    post_redraw(run, {0, 0, 8, 8});
    EXPECT_EQ(poll_event(run), event_type::kRedraw);
    EXPECT_EQ(poll_event(run), event_type::kKey);
    EXPECT_EQ(events(run).buffer[5], 0x1E61);
    EXPECT_EQ(poll_event(run), event_type::kNone);
}

}  // namespace
