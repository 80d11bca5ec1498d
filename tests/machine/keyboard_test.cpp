// The keyboard: the BIOS buffer, plain and enhanced reads, host events,
// Ctrl-Break, and waiting for a key through the host.
#include <gtest/gtest.h>

#include "machine/bios_data_area.h"
#include "machine/machine.h"
#include "machine/machine_stop.h"
#include "machine_test_support.h"

using namespace lyn::machine;
using lyn::machine::testing::call_int;
using lyn::machine::testing::key_event;
using lyn::machine::testing::ScriptedHost;

TEST(Keyboard, BufferHoldsFifteenKeysAndWraps) {
    Machine m;
    for (uint16_t i = 0; i < 15; ++i)
        EXPECT_EQ(call_int(m, 0x16, 0x0500, 0, static_cast<uint16_t>(0x1E61 + i)).al(), 0);
    EXPECT_EQ(call_int(m, 0x16, 0x0500, 0, 0x1E00).al(), 1);  // full
    for (uint16_t i = 0; i < 10; ++i) EXPECT_EQ(call_int(m, 0x16, 0x0000).ax, 0x1E61 + i);
    // Ten more go in across the end of the buffer and come out in order.
    for (uint16_t i = 0; i < 10; ++i)
        EXPECT_EQ(call_int(m, 0x16, 0x0500, 0, static_cast<uint16_t>(0x3000 + i)).al(), 0);
    EXPECT_LT(m.memory().read16(bda::kKbdTail), m.memory().read16(bda::kKbdHead));
    for (uint16_t i = 10; i < 15; ++i) EXPECT_EQ(call_int(m, 0x16, 0x1000).ax, 0x1E61 + i);
    for (uint16_t i = 0; i < 10; ++i) EXPECT_EQ(call_int(m, 0x16, 0x1000).ax, 0x3000 + i);
    EXPECT_TRUE(call_int(m, 0x16, 0x0100).zero());

    // Pointers a program left in a mess are reset rather than followed.
    m.memory().write16(bda::kKbdHead, 0x0123);
    EXPECT_TRUE(call_int(m, 0x16, 0x0100).zero());
    EXPECT_EQ(call_int(m, 0x16, 0x0500, 0, 0x1C0D).al(), 0);
    EXPECT_EQ(call_int(m, 0x16, 0x0000).ax, 0x1C0D);
}

TEST(Keyboard, PlainReadsConvertOrSkipEnhancedKeys) {
    struct Case {
        uint16_t key;
        uint16_t enhanced;
        uint16_t plain;  // 0: skipped by plain reads
    };
    const Case cases[] = {
        {0x48E0, 0x48E0, 0x4800},  // grey Up
        {0x53E0, 0x53E0, 0x5300},  // grey Del
        {0xE00D, 0xE00D, 0x1C0D},  // keypad Enter
        {0xE02F, 0xE02F, 0x352F},  // keypad slash
        {0x8500, 0x8500, 0},       // F11
        {0x8D00, 0x8D00, 0},       // Ctrl-Up
        {0x00E0, 0x00E0, 0x00E0},  // Alt+224 typed: a character, not a grey key
        {0x4800, 0x4800, 0x4800}, {0x1E61, 0x1E61, 0x1E61},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Machine m;
        call_int(m, 0x16, 0x0500, 0, c.key);
        auto peek = call_int(m, 0x16, 0x1100);
        EXPECT_FALSE(peek.zero());
        EXPECT_EQ(peek.ax, c.enhanced);
        call_int(m, 0x16, 0x0500, 0, 0x3920);  // a space after it
        auto plain = call_int(m, 0x16, 0x0100);
        EXPECT_EQ(plain.ax, c.plain ? c.plain : 0x3920);
        EXPECT_EQ(call_int(m, 0x16, 0x0000).ax, c.plain ? c.plain : 0x3920);
    }
}

TEST(Keyboard, HostEventsSetFlagsAndBreak) {
    Machine m;
    auto& mem = m.memory();
    int breaks = 0;
    auto& ints = m.interrupts();
    ints.set_vector(0x1B, ints.install_native([&breaks](Registers&) { ++breaks; }));

    m.deliver(key_event(0x1E41, 0x02));  // 'A' with left Shift
    EXPECT_EQ(mem.read8(bda::kShiftFlags), 0x02);
    EXPECT_EQ(call_int(m, 0x16, 0x0200).al(), 0x02);
    m.deliver(key_event(0x52E0));  // grey Ins toggles insert
    EXPECT_EQ(mem.read8(bda::kShiftFlags), 0x80);
    HostEvent up;
    up.kind = HostEvent::Kind::KeyUp;
    up.shift_flags = 0x0E;  // Ctrl, Alt and left Shift held, as the tick handler looks for
    m.deliver(up);
    EXPECT_EQ(mem.read8(bda::kShiftFlags), 0x8E);
    EXPECT_EQ(call_int(m, 0x16, 0x1200).ah() & 0x03, 0x03);

    HostEvent brk = key_event(0);
    brk.ctrl_break = true;
    m.deliver(brk);
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(mem.read8(bda::kBreakFlag), 0x80);
    EXPECT_EQ(call_int(m, 0x16, 0x0000).ax, 0x0000);  // the typed keys were dropped
    EXPECT_TRUE(call_int(m, 0x16, 0x0100).zero());
}

TEST(Keyboard, WaitingTakesKeysFromTheHost) {
    Machine m;
    ScriptedHost host;
    host.idle_polls_before_each = 2;
    host.events = {key_event(0x1C0D), key_event(0x011B)};
    m.set_host(&host);
    EXPECT_EQ(call_int(m, 0x16, 0x0000).ax, 0x1C0D);
    EXPECT_EQ(call_int(m, 0x16, 0x1000).ax, 0x011B);
    // The host's input ends while a program waits or polls: the session stops.
    EXPECT_THROW(call_int(m, 0x16, 0x0000), MachineStop);
    EXPECT_THROW(call_int(m, 0x16, 0x0100), MachineStop);

    // Without a host no key can come.
    Machine alone;
    EXPECT_THROW(call_int(alone, 0x16, 0x0000), MachineStop);
}

TEST(Keyboard, PollingSeesQueuedHostKeys) {
    Machine m;
    ScriptedHost host;
    host.end_when_empty = false;
    host.events = {key_event(0x2C7A)};
    m.set_host(&host);
    auto r = call_int(m, 0x16, 0x0100);
    EXPECT_FALSE(r.zero());
    EXPECT_EQ(r.ax, 0x2C7A);
    EXPECT_EQ(call_int(m, 0x16, 0x0000).ax, 0x2C7A);
    EXPECT_TRUE(call_int(m, 0x16, 0x0100).zero());
}

// A paste or a scripted burst hands the machine far more keys than the BIOS
// buffer holds; none may be lost, and a break still gets through at once.
TEST(Keyboard, BurstsWaitWhileTheBufferIsFull) {
    Machine m;
    ScriptedHost host;
    host.end_when_empty = false;
    for (uint16_t i = 0; i < 40; ++i) host.events.push_back(key_event(static_cast<uint16_t>(0x1E00 + i)));
    m.set_host(&host);
    m.service();  // takes the whole burst while nobody reads
    m.service();
    for (uint16_t i = 0; i < 40; ++i) ASSERT_EQ(call_int(m, 0x16, 0x1000).ax, 0x1E00 + i) << i;
    EXPECT_TRUE(call_int(m, 0x16, 0x0100).zero());

    int breaks = 0;
    auto& ints = m.interrupts();
    ints.set_vector(0x1B, ints.install_native([&breaks](Registers&) { ++breaks; }));
    for (uint16_t i = 0; i < 30; ++i) host.events.push_back(key_event(static_cast<uint16_t>(0x3000 + i)));
    HostEvent brk = key_event(0);
    brk.ctrl_break = true;
    host.events.push_back(brk);
    host.events.push_back(key_event(0x1C0D));
    for (int i = 0; i < 40; ++i) m.service();
    EXPECT_EQ(breaks, 1);
    // the keys typed ahead of the break are gone; the one after it is there
    EXPECT_EQ(call_int(m, 0x16, 0x1000).ax, 0x0000);
    EXPECT_EQ(call_int(m, 0x16, 0x1000).ax, 0x1C0D);
    EXPECT_TRUE(call_int(m, 0x16, 0x0100).zero());
}
