// DOS memory arena: allocation, strategies, resize and release over the MCB chain.
#include <gtest/gtest.h>

#include "machine/machine.h"

using namespace lyn::machine;

// The tests allocate, resize and release blocks on a Machine of their own and follow the effect
// through block sizes and the largest free block. Sizes and addresses are in paragraphs of 16
// bytes, and a block is named by its segment. The order of the calls matters, since each result
// depends on which neighbours are free.
TEST(DosMemory, AllocateReleaseAndLargest) {
    Machine m;
    auto& dos = m.dos();
    uint16_t largest = dos.largest_free_block();
    EXPECT_GT(largest, 0x8000);  // over 512 KB free
    auto a = dos.allocate(0x100);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(dos.block_size(a.value), 0x100);
    // A block costs one paragraph more than its size, for the memory control block in front of it:
    // 100h + 1.
    EXPECT_EQ(dos.largest_free_block(), largest - 0x101);
    EXPECT_TRUE(dos.release(a.value).ok());
    EXPECT_EQ(dos.largest_free_block(), largest);
    EXPECT_EQ(dos.release(a.value).error, dos_error::kInvalidBlock);
    EXPECT_EQ(dos.release(0x1234).error, dos_error::kInvalidBlock);
    auto too_big = dos.allocate(0xFFFF);
    EXPECT_EQ(too_big.error, dos_error::kInsufficientMemory);
    EXPECT_EQ(too_big.largest, largest);
}

TEST(DosMemory, ResizeInPlaceAndRefusal) {
    Machine m;
    auto& dos = m.dos();
    auto a = dos.allocate(0x100);
    auto b = dos.allocate(0x100);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_TRUE(dos.resize(a.value, 0x80).ok());
    EXPECT_TRUE(dos.resize(a.value, 0x100).ok());  // the freed tail is taken back
    auto grow = dos.resize(a.value, 0x200);
    EXPECT_EQ(grow.error, dos_error::kInsufficientMemory);
    // b lies directly behind a, so a can have no more than the 100h it already holds. Once b is
    // released, its space lets the same request succeed.
    EXPECT_EQ(grow.largest, 0x100);
    EXPECT_EQ(dos.block_size(a.value), 0x100);
    EXPECT_TRUE(dos.release(b.value).ok());
    EXPECT_TRUE(dos.resize(a.value, 0x200).ok());
}

TEST(DosMemory, UpperMemoryFirstStrategy) {
    Machine m;
    auto& dos = m.dos();
    EXPECT_TRUE(dos.set_allocation_strategy(1).ok());
    EXPECT_TRUE(dos.set_umb_link(true).ok());
    // 80h added to best fit, 1, asks for upper memory first, which needs the link set above.
    EXPECT_TRUE(dos.set_allocation_strategy(0x81).ok());
    auto a = dos.allocate(0x100);
    ASSERT_TRUE(a.ok());
    EXPECT_GE(a.value, 0xD000);
    EXPECT_TRUE(dos.set_umb_link(false).ok());
    EXPECT_TRUE(dos.set_allocation_strategy(0).ok());
    auto b = dos.allocate(0x100);
    ASSERT_TRUE(b.ok());
    EXPECT_LT(b.value, 0xA000);
}

TEST(DosMemory, StrategyRefusedBeforeDos5) {
    MachineConfig config;
    config.dos_major = 3;
    config.dos_minor = 30;
    Machine m(config);
    EXPECT_FALSE(m.dos().set_allocation_strategy(1).ok());
    EXPECT_FALSE(m.dos().set_umb_link(true).ok());
    EXPECT_TRUE(m.dos().allocate(0x10).ok());
}
