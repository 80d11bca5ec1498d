// MALLOC, MFREE and MSHRINK over DOS blocks (FRE is tested with the string store).
#include <gtest/gtest.h>

#include "machine/machine.h"
#include "errors/run_error.h"
#include "runtime/memory/memory_functions.h"

using namespace lyn::runtime;
using namespace lyn::runtime::memory;
using lyn::machine::Machine;

namespace {

int run_error(auto&& action) {
    try {
        action();
    } catch (const RunError& e) {
        return e.number;
    }
    return 0;
}

TEST(MemoryFunctions, MallocAndMfree) {
    Machine m;
    uint16_t largest = m.dos().largest_free_block();
    EXPECT_EQ(basic_malloc(m, -1), int32_t{largest} * 16);
    EXPECT_EQ(m.dos().largest_free_block(), largest);  // nothing allocated

    int32_t block = basic_malloc(m, 100);
    EXPECT_EQ(block & 0xFFFF, 0);
    auto segment = static_cast<uint16_t>(static_cast<uint32_t>(block) >> 16);
    EXPECT_EQ(m.dos().block_size(segment), 7);
    EXPECT_GE(basic_mfree(m, block), 0);
    EXPECT_EQ(m.dos().largest_free_block(), largest);
    EXPECT_EQ(run_error([&] { basic_mfree(m, block); }), lyn::err::address_wrong);

    EXPECT_EQ(run_error([&] { basic_malloc(m, int32_t{largest} * 16 + 1); }), lyn::err::out_of_memory);
    // A request beyond 65,535 paragraphs must not wrap to a small block.
    EXPECT_EQ(run_error([&] { basic_malloc(m, 0x100000); }), lyn::err::out_of_memory);
    EXPECT_EQ(m.dos().largest_free_block(), largest);
}

TEST(MemoryFunctions, MshrinkReportsRefusalWithoutRaising) {
    Machine m;
    int32_t a = basic_malloc(m, 1024);
    int32_t b = basic_malloc(m, 1024);
    auto segment = static_cast<uint16_t>(static_cast<uint32_t>(a) >> 16);
    EXPECT_EQ(basic_mshrink(m, a, 512 + 15), 0);  // rounded down: 32 paragraphs
    EXPECT_EQ(m.dos().block_size(segment), 32);
    EXPECT_EQ(basic_mshrink(m, a, 1024), 0);      // takes back its freed tail
    int32_t refused = basic_mshrink(m, a, 4096);  // b is in the way
    EXPECT_LT(refused, 0);
    EXPECT_EQ(static_cast<uint32_t>(refused), 0xFFFF0008u);
    EXPECT_EQ(m.dos().block_size(segment), 64);  // unchanged, and not released
    EXPECT_EQ(static_cast<uint32_t>(basic_mshrink(m, 0x12340000, 16)), 0xFFFF0009u);
    EXPECT_EQ(static_cast<uint32_t>(basic_mshrink(m, a, -1)), 0xFFFF0008u);
    basic_mfree(m, b);
}

}  // namespace
