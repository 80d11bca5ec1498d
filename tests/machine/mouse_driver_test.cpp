// The mouse driver through interrupt 33h and host mouse events.
#include <gtest/gtest.h>

#include <vector>

#include "machine/bios_data_area.h"
#include "machine/machine.h"
#include "machine_test_support.h"

namespace lyn::machine {
namespace {

using testing::call_int;

HostEvent mouse_at(int px, int py, uint8_t buttons = 0) {
    HostEvent e;
    e.kind = HostEvent::Kind::Mouse;
    e.mouse_x = px;
    e.mouse_y = py;
    e.mouse_buttons = buttons;
    return e;
}

// Screen pixels of a text cell on the VGA's 8 x 16 text font.
HostEvent mouse_on_cell(int col, int row, uint8_t buttons = 0) { return mouse_at(col * 8 + 3, row * 16 + 5, buttons); }

uint32_t cell_address(int row, int col) { return 0xB8000 + static_cast<uint32_t>((row * 80 + col) * 2); }

TEST(MouseDriver, ResetSoftwareResetAndVersion) {
    Machine m;
    Registers r = call_int(m, 0x33, 0x0000);
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(r.bx, 2);
    r = call_int(m, 0x33, 0x0021);
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(r.bx, 2);
    r = call_int(m, 0x33, 0x0024);
    EXPECT_EQ(r.bx, MouseDriver::kVersion);

    MachineConfig three;
    three.mouse_buttons = 3;
    Machine m3(three);
    EXPECT_EQ(call_int(m3, 0x33, 0x0000).bx, 3);

    // Without a driver 33h is its own IRET: the registers come back as they went.
    MachineConfig none;
    none.mouse_buttons = 0;
    Machine m0(none);
    EXPECT_EQ(call_int(m0, 0x33, 0x0000, 0x1234).ax, 0x0000);
    EXPECT_EQ(m0.interrupts().vector(0x33), InterruptTable::unhooked(0x33));
}

TEST(MouseDriver, PositionsFollowCellsRangesAndClamping) {
    Machine m;
    // Reset puts the pointer in the middle of the 640 x 200 text space, on a cell.
    Registers r = call_int(m, 0x33, 0x0003);
    EXPECT_EQ(r.cx, 320);
    EXPECT_EQ(r.dx, 96);

    m.deliver(mouse_on_cell(12, 2));
    r = call_int(m, 0x33, 0x0003);
    EXPECT_EQ(r.cx, 96);
    EXPECT_EQ(r.dx, 16);

    // Set position snaps to a cell and stays inside the screen.
    call_int(m, 0x33, 0x0004, 0, 101, 9999);
    r = call_int(m, 0x33, 0x0003);
    EXPECT_EQ(r.cx, 96);
    EXPECT_EQ(r.dx, 192);

    // Ranges given the wrong way round still work; the position moves into them.
    call_int(m, 0x33, 0x0007, 0, 400, 200);
    call_int(m, 0x33, 0x0008, 0, 80, 40);
    r = call_int(m, 0x33, 0x0003);
    EXPECT_EQ(r.cx, 200);
    EXPECT_EQ(r.dx, 80);
    m.deliver(mouse_on_cell(79, 24));
    r = call_int(m, 0x33, 0x0003);
    EXPECT_EQ(r.cx, 400);
    EXPECT_EQ(r.dx, 80);
    m.deliver(mouse_at(-5, -5));
    r = call_int(m, 0x33, 0x0003);
    EXPECT_EQ(r.cx, 200);
    EXPECT_EQ(r.dx, 40);

    // 43 rows: the text space grows to 344 lines after a reset.
    call_int(m, 0x10, 0x1112);
    call_int(m, 0x33, 0x0000);
    call_int(m, 0x33, 0x0004, 0, 0, 9999);
    EXPECT_EQ(call_int(m, 0x33, 0x0003).dx, (m.video().rows() - 1) * 8);
}

TEST(MouseDriver, PressAndReleaseCountsWithLastPositions) {
    Machine m;
    m.deliver(mouse_on_cell(1, 1, 1));
    m.deliver(mouse_on_cell(2, 2, 0));
    m.deliver(mouse_on_cell(3, 3, 1));
    m.deliver(mouse_on_cell(4, 4, 3));  // right goes down while left is held

    Registers r = call_int(m, 0x33, 0x0005, 0);
    EXPECT_EQ(r.ax, 3);  // buttons now
    EXPECT_EQ(r.bx, 2);
    EXPECT_EQ(r.cx, 24);
    EXPECT_EQ(r.dx, 24);
    EXPECT_EQ(call_int(m, 0x33, 0x0005, 0).bx, 0) << "the count restarts after a read";

    r = call_int(m, 0x33, 0x0006, 0);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 16);
    EXPECT_EQ(r.dx, 16);

    r = call_int(m, 0x33, 0x0005, 1);
    EXPECT_EQ(r.bx, 1);
    EXPECT_EQ(r.cx, 32);
    // A middle button a two-button mouse lacks counts nothing and is not reported.
    m.deliver(mouse_on_cell(4, 4, 7));
    EXPECT_EQ(call_int(m, 0x33, 0x0003).bx, 3);
    EXPECT_EQ(call_int(m, 0x33, 0x0005, 2).bx, 0);
    // The reset clears the counts.
    m.deliver(mouse_on_cell(4, 4, 0));
    call_int(m, 0x33, 0x0000);
    EXPECT_EQ(call_int(m, 0x33, 0x0006, 0).bx, 0);
}

TEST(MouseDriver, ShowCounterAndTheTextPointerCell) {
    Machine m;
    auto& mem = m.memory();
    mem.write16(cell_address(2, 12), 0x1741);
    mem.write16(cell_address(3, 5), 0x2F42);
    m.deliver(mouse_on_cell(12, 2));

    EXPECT_EQ(mem.read16(cell_address(2, 12)), 0x1741) << "hidden after the reset";
    call_int(m, 0x33, 0x0001);
    EXPECT_TRUE(m.mouse().pointer_visible());
    EXPECT_EQ(mem.read16(cell_address(2, 12)), (0x1741 & 0x77FF) ^ 0x7700);
    call_int(m, 0x33, 0x0001);  // shown already: the counter stays at 0
    call_int(m, 0x33, 0x0002);
    EXPECT_EQ(mem.read16(cell_address(2, 12)), 0x1741);

    // Two hides need two shows.
    call_int(m, 0x33, 0x0002);
    call_int(m, 0x33, 0x0001);
    EXPECT_EQ(mem.read16(cell_address(2, 12)), 0x1741);
    call_int(m, 0x33, 0x0001);
    EXPECT_NE(mem.read16(cell_address(2, 12)), 0x1741);

    // Moving restores the old cell and changes the new one.
    m.deliver(mouse_on_cell(5, 3));
    EXPECT_EQ(mem.read16(cell_address(2, 12)), 0x1741);
    EXPECT_EQ(mem.read16(cell_address(3, 5)), (0x2F42 & 0x77FF) ^ 0x7700);

    // Function 0Ah: the attribute is ANDed with the screen mask and XORed with the cursor mask.
    call_int(m, 0x33, 0x000A, 0, 0x00FF, 0x4E00);
    EXPECT_EQ(mem.read16(cell_address(3, 5)), 0x4E42);
    call_int(m, 0x33, 0x000A, 0, 0xFFFF, 0x0000);  // a mask pair that changes nothing
    EXPECT_EQ(mem.read16(cell_address(3, 5)), 0x2F42);

    // A cell the program writes over while the pointer is on it keeps the program's word.
    call_int(m, 0x33, 0x000A, 0, 0x77FF, 0x7700);
    mem.write16(cell_address(3, 5), 0x1E43);
    call_int(m, 0x33, 0x0002);
    EXPECT_EQ(mem.read16(cell_address(3, 5)), 0x1E43);
}

TEST(MouseDriver, EventHandlerCalledForItsMaskAndSwapped) {
    Machine m;
    std::vector<Registers> calls;
    FarPtr handler = m.interrupts().install_native([&calls](Registers& r) { calls.push_back(r); });
    Registers set;
    set.ax = 0x000C;
    set.cx = mouse_event::kLeftPressed | mouse_event::kRightReleased;
    set.es = handler.segment;
    set.dx = handler.offset;
    m.interrupts().raise(0x33, set);

    m.deliver(mouse_on_cell(10, 4));     // movement alone: not in the mask
    m.deliver(mouse_on_cell(11, 4, 1));  // moved and left pressed
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].ax, mouse_event::kMoved | mouse_event::kLeftPressed);
    EXPECT_EQ(calls[0].bx, 1);
    EXPECT_EQ(calls[0].cx, 88);
    EXPECT_EQ(calls[0].dx, 32);
    m.deliver(mouse_on_cell(11, 4, 0));  // left released: not asked for
    EXPECT_EQ(calls.size(), 1u);

    // Swap: the old handler comes back; a foreign address is called without harm.
    Registers swap;
    swap.ax = 0x0014;
    swap.cx = 0x7F;
    swap.es = 0x1234;
    swap.dx = 0x0010;
    m.interrupts().raise(0x33, swap);
    EXPECT_EQ(swap.cx, mouse_event::kLeftPressed | mouse_event::kRightReleased);
    EXPECT_EQ(swap.es, handler.segment);
    EXPECT_EQ(swap.dx, handler.offset);
    m.deliver(mouse_on_cell(12, 4, 2));
    EXPECT_EQ(calls.size(), 1u);

    // The reset takes the handler away.
    swap.ax = 0x0014;
    swap.cx = 0x7F;
    swap.es = handler.segment;
    swap.dx = handler.offset;
    m.interrupts().raise(0x33, swap);
    call_int(m, 0x33, 0x0000);
    m.deliver(mouse_on_cell(13, 4, 0));
    EXPECT_EQ(calls.size(), 1u);
}

TEST(MouseDriver, MickeysRatioAndSensitivity) {
    Machine m;
    call_int(m, 0x33, 0x0004, 0, 0, 0);
    call_int(m, 0x33, 0x000B);
    call_int(m, 0x33, 0x0004, 0, 16, 8);
    Registers r = call_int(m, 0x33, 0x000B);
    EXPECT_EQ(r.cx, 16);  // 8 mickeys per 8 positions across
    EXPECT_EQ(r.dx, 16);  // 16 per 8 down
    call_int(m, 0x33, 0x000F, 0, 4, 32);
    call_int(m, 0x33, 0x0004, 0, 0, 0);
    r = call_int(m, 0x33, 0x000B);
    EXPECT_EQ(static_cast<int16_t>(r.cx), -8);
    EXPECT_EQ(static_cast<int16_t>(r.dx), -32);

    call_int(m, 0x33, 0x001A, 30, 70, 200);
    r = call_int(m, 0x33, 0x001B);
    EXPECT_EQ(r.bx, 30);
    EXPECT_EQ(r.cx, 70);
    EXPECT_EQ(r.dx, 100);
}

TEST(MouseDriver, HostEventsStillReachTheKeyboard) {
    Machine m;
    m.deliver(testing::key_event(0x1E61));
    m.deliver(mouse_on_cell(3, 3, 1));
    uint16_t key = 0;
    ASSERT_TRUE(m.bios().keyboard().pop(key));
    EXPECT_EQ(key, 0x1E61);
    EXPECT_EQ(call_int(m, 0x33, 0x0003).bx, 1);
}

}  // namespace
}  // namespace lyn::machine

namespace lyn::machine {
namespace {

// A terminal-like host: the pointer waits for the mouse, and motion requests are kept.
class TerminalLikeHost : public HostPort {
public:
    void present(const Display&) override {}
    bool next_event(HostEvent&, int) override { return false; }
    const char* name() const override { return "terminal-like"; }
    bool pointer_waits_for_mouse() const override { return true; }
    void want_mouse_motion(bool wanted) override { motion.push_back(wanted); }
    std::vector<bool> motion;
};

}  // namespace

TEST(MouseDriver, TerminalPointerWaitsForTheMouseAndMotionIsAskedForByHandlers) {
    Machine m;
    TerminalLikeHost host;
    m.set_host(&host);
    auto& mem = m.memory();
    const uint32_t centre = cell_address(12, 40);
    mem.write16(centre, 0x1741);
    call_int(m, 0x33, 0x0001);
    EXPECT_EQ(mem.read16(centre), 0x1741) << "no pointer before the mouse was used";
    m.deliver(mouse_on_cell(40, 12));
    EXPECT_EQ(mem.read16(centre), (0x1741 & 0x77FF) ^ 0x7700);

    call_int(m, 0x33, 0x000C, 0, 0x0002);  // presses only
    call_int(m, 0x33, 0x000C, 0, 0x0003);  // moves too
    call_int(m, 0x33, 0x0014, 0, 0x0004);  // swapped for releases only
    EXPECT_EQ(host.motion, (std::vector<bool>{true, false}));
}

}  // namespace lyn::machine
