// The expanded-memory manager through interrupt 67h: detection, allocation,
// mapping through the frame, release, errors, and handles kept in a file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "machine/machine.h"
#include "machine_test_support.h"

namespace lyn::machine {
namespace {

using testing::call_int;

// Drives expanded memory as a DOS program would, by raising interrupt 67h with a function number
// in AH and checking the status that comes back there. Each test builds its own Machine with a
// chosen amount of memory, allocates handles, maps their logical pages into the page frame and
// reads or writes through ordinary memory addresses. The handle returned in DX is what later map
// and release calls must pass back. Only the save and restore test carries state from one machine
// to another.
MachineConfig with_ems(uint32_t kb) {
    MachineConfig c;
    c.ems_kb = kb;
    return c;
}

uint32_t frame_linear(int physical) {
    return (uint32_t{EmsManager::kFrameSegment} << 4) + static_cast<uint32_t>(physical) * EmsManager::kPageBytes;
}

TEST(EmsManagerTest, DeviceNameFrameAndCounts) {
    Machine m(with_ems(256));
    FarPtr v = m.interrupts().vector(0x67);
    char name[9] = {};
    // Only the vector's segment counts here: the name sits at offset 10 of it. Eight bytes go into
    // a zeroed array of nine, so the string stays terminated.
    m.memory().read_block((uint32_t{v.segment} << 4) + 10, name, 8);
    EXPECT_STREQ(name, "EMMXXXX0");
    EXPECT_EQ(call_int(m, 0x67, 0x4000).ah(), 0);
    Registers r = call_int(m, 0x67, 0x4100);
    EXPECT_EQ(r.ah(), 0);
    EXPECT_EQ(r.bx, EmsManager::kFrameSegment);
    r = call_int(m, 0x67, 0x4200);
    // 256 KB in 16 KB pages makes 16; BX is the free count and DX the total.
    EXPECT_EQ(r.bx, 16);
    EXPECT_EQ(r.dx, 16);
    EXPECT_EQ(call_int(m, 0x67, 0x4600).al(), 0x40);
}

TEST(EmsManagerTest, NoManagerLeavesTheVectorWithoutName) {
    Machine m(with_ems(0));
    FarPtr v = m.interrupts().vector(0x67);
    char name[9] = {};
    m.memory().read_block((uint32_t{v.segment} << 4) + 10, name, 8);
    EXPECT_STRNE(name, "EMMXXXX0");
    EXPECT_FALSE(m.ems().installed());
}

TEST(EmsManagerTest, PagesKeepTheirContentsAcrossMappings) {
    Machine m(with_ems(256));
    Registers a = call_int(m, 0x67, 0x4300, 2);
    Registers b = call_int(m, 0x67, 0x4300, 1);
    ASSERT_EQ(a.ah(), 0);
    ASSERT_EQ(b.ah(), 0);
    EXPECT_NE(a.dx, b.dx);
    // 16 pages less the 2 and 1 just allocated.
    EXPECT_EQ(call_int(m, 0x67, 0x4200).bx, 13);
    // Page 0 and 1 of a, page 0 of b, each written through physical page 1.
    const uint16_t pages[3][2] = {{0, a.dx}, {1, a.dx}, {0, b.dx}};
    // Each mapping displaces the one before it, so the bytes survive only if they belong to the
    // logical page, not the frame. Marking the first and last byte covers the page's full extent.
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(call_int(m, 0x67, 0x4401, pages[k][0], 0, pages[k][1]).ah(), 0);
        m.memory().write8(frame_linear(1), static_cast<uint8_t>(0xA0 + k));
        m.memory().write8(frame_linear(1) + EmsManager::kPageBytes - 1, static_cast<uint8_t>(0xB0 + k));
    }
    // Read back in reverse and through other physical pages: k = 2 appears at page 3, k = 0 at
    // page 1.
    for (int k = 2; k >= 0; --k) {
        int physical = k + 1;
        ASSERT_EQ(call_int(m, 0x67, static_cast<uint16_t>(0x4400 | physical), pages[k][0], 0, pages[k][1]).ah(), 0);
        EXPECT_EQ(m.memory().read8(frame_linear(physical)), 0xA0 + k);
        EXPECT_EQ(m.memory().read8(frame_linear(physical) + EmsManager::kPageBytes - 1), 0xB0 + k);
    }
}

TEST(EmsManagerTest, RefusalsCarryTheirStatus) {
    Machine m(with_ems(128));  // 8 pages
    Registers h = call_int(m, 0x67, 0x4300, 4);
    ASSERT_EQ(h.ah(), 0);
    struct Case {
        const char* what;
        uint16_t ax, bx, dx;
        uint8_t status;
    };
    // With 4 of 8 pages taken, asking for 9 exceeds the total while 5 exceeds only what is free,
    // hence two statuses. The handle's logical pages run 0 to 3, so 4 is the first one refused.
    const Case cases[] = {
        {"zero pages", 0x4300, 0, 0, 0x89},
        {"more than there are", 0x4300, 9, 0, 0x87},
        {"more than are free", 0x4300, 5, 0, 0x88},
        {"map an unknown handle", 0x4400, 0, 77, 0x83},
        {"map past the handle's pages", 0x4400, 4, h.dx, 0x8A},
        {"map to physical page 4", 0x4404, 0, h.dx, 0x8B},
        {"release an unknown handle", 0x4500, 0, 77, 0x83},
        {"release the system handle", 0x4500, 0, 0, 0x83},
        {"unknown function", 0x5F00, 0, 0, 0x84},
    };
    for (const Case& c : cases) EXPECT_EQ(call_int(m, 0x67, c.ax, c.bx, 0, c.dx).ah(), c.status) << c.what;
    EXPECT_EQ(call_int(m, 0x67, 0x4500, 0, 0, h.dx).ah(), 0);
    EXPECT_EQ(call_int(m, 0x67, 0x4500, 0, 0, h.dx).ah(), 0x83) << "released twice";
    // All 8 are free again, so no refused call kept any pages.
    EXPECT_EQ(call_int(m, 0x67, 0x4200).bx, 8);
}

TEST(EmsManagerTest, AReleasedHandleLeavesNothingForItsSuccessor) {
    Machine m(with_ems(128));
    Registers h = call_int(m, 0x67, 0x4300, 1);
    call_int(m, 0x67, 0x4400, 0, 0, h.dx);
    m.memory().write8(frame_linear(0), 0x55);
    call_int(m, 0x67, 0x4500, 0, 0, h.dx);
    Registers again = call_int(m, 0x67, 0x4300, 1);
    // The number is reused, so stale contents would show up under it.
    EXPECT_EQ(again.dx, h.dx);
    call_int(m, 0x67, 0x4401, 0, 0, again.dx);
    EXPECT_EQ(m.memory().read8(frame_linear(1)), 0);
}

TEST(EmsManagerTest, KeptHandlesComeBackUnderTheirNumbers) {
    auto path = std::filesystem::temp_directory_path() / "lyn_ems_manager_test.$EM";
    uint16_t second = 0;
    {
        Machine m(with_ems(256));
        call_int(m, 0x67, 0x4300, 1);
        second = call_int(m, 0x67, 0x4300, 2).dx;
        call_int(m, 0x67, 0x4402, 1, 0, second);
        m.memory().write8(frame_linear(2) + 5, 0x77);  // still in the frame when saved
        ASSERT_TRUE(m.ems().save_handles(path.string()));
    }
    Machine fresh(with_ems(256));
    ASSERT_TRUE(fresh.ems().take_up_handles(path.string()));
    EXPECT_EQ(call_int(fresh, 0x67, 0x4200).bx, 13);
    ASSERT_EQ(call_int(fresh, 0x67, 0x4403, 1, 0, second).ah(), 0);
    // Logical page 1 was saved from physical page 2 and is read through 3.
    EXPECT_EQ(fresh.memory().read8(frame_linear(3) + 5), 0x77);
    // Taking them up twice would give two owners the same handles.
    EXPECT_FALSE(fresh.ems().take_up_handles(path.string()));
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace lyn::machine
