// Output channels on a run of their own: devices that are not connected
// raise their errors instead of waiting, the text page scrolls by itself.
#include "runtime/io/channels.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "program/program_store.h"
#include "machine/machine.h"
#include "runtime/core/run_state.h"
#include "machine/dos_blocks.h"

using namespace lyn;
using namespace lyn::runtime;

namespace {

// Tests text output on a machine whose printer files are all cleared, so that a write to a device
// must fail at once. Each test picks a device through the run's text state, writes, and then looks
// at the raised error number or at video memory.
machine::MachineConfig unconnected() {
    machine::MachineConfig c;
    for (auto& f : c.lpt_files) f.clear();
    return c;
}

class ChannelsTest : public ::testing::Test {
protected:
    // Members are built in this order because the store, the stack block and the run all need the
    // machine.
    machine::Machine m{unconnected()};
    program::ProgramStore store{m};
    FarPtr stack = machine::allocate_block(m, 16384);
    runtime::Run run{m, store, stack.segment, 16384, 16382};
};

int error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const RunError& e) {
        return e.number;
    }
    return 0;
}

TEST_F(ChannelsTest, UnconnectedPrinterAndSerialPortsRaiseTheirErrors) {
    io::select_printer(run);
    EXPECT_EQ(error_of([&] { io::write_text(run, "x"); }), lyn::err::lpt_error);
    io::text_io(run).output = io::code::kCom1;
    EXPECT_EQ(error_of([&] { io::write_text(run, "x"); }), lyn::err::com_error);
}

TEST_F(ChannelsTest, TheTextPageScrollsAtRow25AndKeepsColumn79) {
    io::text_io(run).output = io::code::kTextPage;
    // Line feed 25 comes on the last row and scrolls "top" off.
    for (int k = 0; k < 25; ++k) io::write_text(run, k == 0 ? "top\r\n" : "\r\n");
    io::write_text(run, std::string(85, 'a') + "b");
    // A cell is two bytes, character low and attribute high, so 0x0761 is 'a' in attribute 7.
    const uint32_t base = uint32_t{m.video().mode().segment} * 16;
    EXPECT_EQ(m.memory().read16(base), 0x0720);  // "top" scrolled away
    EXPECT_EQ(m.memory().read16(base + 24 * 160 + 78 * 2), 0x0761);
    EXPECT_EQ(m.memory().read16(base + 24 * 160 + 79 * 2), 0x0762);
}

}  // namespace
