// The 8254 timer: counting against a stepped clock, latches and read-back,
// and the speaker on channel 2.
#include <gtest/gtest.h>

#include "machine/machine.h"
#include "machine_test_support.h"

using namespace lyn::machine;
using lyn::machine::testing::ScriptedHost;

namespace {

struct SteppedClock {
    Pit8254::Clock::time_point now = Pit8254::Clock::time_point{} + std::chrono::hours(1);
    void advance_clocks(double input_clocks) {
        now += std::chrono::nanoseconds(static_cast<int64_t>(input_clocks / Pit8254::kInputHz * 1e9 + 0.5));
    }
};

uint16_t read_count(PortBus& ports, uint16_t port) {
    uint8_t low = ports.in(port);
    return static_cast<uint16_t>(low | (ports.in(port) << 8));
}

}  // namespace

TEST(Pit8254, LatchedCountCountsDown) {
    Machine m;
    SteppedClock clock;
    m.bios().pit().set_time_source([&clock] { return clock.now; });
    auto& ports = m.ports();
    ports.out(0x43, 0x34);  // channel 0, low/high, mode 2
    ports.out(0x40, 0xE8);
    ports.out(0x40, 0x03);  // 1000
    ports.out(0x43, 0x00);
    EXPECT_EQ(read_count(ports, 0x40), 1000);
    clock.advance_clocks(300);
    ports.out(0x43, 0x00);  // latch
    clock.advance_clocks(100);
    EXPECT_EQ(read_count(ports, 0x40), 700);  // the latch holds while time goes on
    EXPECT_EQ(read_count(ports, 0x40), 600);  // unlatched reads follow the counter
    clock.advance_clocks(650);
    EXPECT_EQ(read_count(ports, 0x40), 950);  // reloaded after reaching 1
}

TEST(Pit8254, ReadBackGivesStatusThenCount) {
    Machine m;
    SteppedClock clock;
    auto& pit = m.bios().pit();
    pit.set_time_source([&clock] { return clock.now; });
    auto& ports = m.ports();
    // Channel 0 as the BIOS runs it: square wave over 65,536, counting by two.
    // The reading that TIMER builds from it rises through one tick.
    auto timer_fraction = [&ports] {
        ports.out(0x43, 0xC2);
        uint8_t status = ports.in(0x40);
        uint16_t count = read_count(ports, 0x40);
        EXPECT_EQ(status & 0x3F, 0x36);
        return static_cast<uint16_t>(~((status & 0x80 ? 0x8000 : 0) + count / 2));
    };
    ports.out(0x43, 0x36);
    ports.out(0x40, 0);
    ports.out(0x40, 0);
    clock.advance_clocks(2);  // the chip holds the loaded 0 for one clock
    uint16_t last = timer_fraction();
    EXPECT_LT(last, 10);
    for (int step = 0; step < 7; ++step) {
        clock.advance_clocks(9000);
        uint16_t f = timer_fraction();
        EXPECT_GT(f, last) << step;
        last = f;
    }
}

TEST(Pit8254, SpeakerFollowsChannelTwoAndPort61) {
    Machine m;
    ScriptedHost host;
    host.end_when_empty = false;
    m.set_host(&host);
    auto& ports = m.ports();
    ports.out(0x43, 0xB6);
    ports.out(0x42, static_cast<uint8_t>(1193));
    ports.out(0x42, static_cast<uint8_t>(1193 >> 8));
    EXPECT_TRUE(host.tones.empty());
    ports.out(0x61, ports.in(0x61) | 0x03);
    ASSERT_EQ(host.tones.size(), 1u);
    EXPECT_NEAR(host.tones[0], 1000.15, 0.01);
    EXPECT_EQ(ports.in(0x61) & 0x03, 0x03);
    ports.out(0x61, ports.in(0x61) & 0xFCu);
    ASSERT_EQ(host.tones.size(), 2u);
    EXPECT_EQ(host.tones[1], 0.0);

    // The bell is a short tone that the timer tick ends.
    ports.out(0x43, 0xB6);
    m.bios().teletype(0x07);
    EXPECT_GT(m.bios().pit().speaker_frequency(), 800);
    m.advance_ticks(10);
    EXPECT_EQ(m.bios().pit().speaker_frequency(), 0.0);
    EXPECT_EQ(host.tones.back(), 0.0);
}
