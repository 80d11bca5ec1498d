// Arrays: DIM and its errors, small and large data, ERASE, element addresses;
// record instances.
#include <gtest/gtest.h>

#include <vector>

#include "machine/machine.h"
#include "errors/run_error.h"
#include "runtime/memory/array_store.h"
#include "runtime/memory/record_instances.h"
#include "runtime/memory/string_store.h"

using namespace lyn::runtime;
using namespace lyn::runtime::memory;
using lyn::machine::FarPtr;
using lyn::machine::Machine;

namespace {

// Checks how arrays are laid out in DOS memory when dimensioned, and that erasing or a failed DIM
// gives all of it back. Each test takes a zeroed 16-byte descriptor from the fixture's block, has
// the array store fill it, and reads counts, segments and element addresses from it. Block sizes
// and owners are then looked up in the machine's DOS. A slot has to be erased before it can be
// dimensioned again, so tests that loop over cases erase at the end of each round. The last test
// covers record instances, which are plain DOS blocks.
class ArrayStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(strings.initialise());
        auto block = m.dos().allocate(4);  // four 16-byte descriptor slots, zero
        ASSERT_TRUE(block.ok());
        // Four slots of 16 bytes make 64. A zeroed slot reads as an array without dimensions.
        m.memory().fill(uint32_t{block.value} << 4, 0, 64);
        slots = block.value;
    }
    FarPtr array(int i) const { return {static_cast<uint16_t>(i * 16), slots}; }
    // Gives 0 when nothing is raised, which the table of bounds below uses as its mark for
    // success.
    int run_error(auto&& action) {
        try {
            action();
        } catch (const RunError& e) {
            return e.number;
        }
        return 0;
    }

    Machine m;
    StringStore strings{m};
    ArrayStore arrays{m, strings};
    uint16_t slots = 0;
};

TEST_F(ArrayStoreTest, DimRedimensionEraseDim) {
    auto& mem = m.memory();
    arrays.create_1d(array(0), ElementType::Double, 10, 0);
    EXPECT_EQ(array_element_count(mem, array(0)), 11u);
    EXPECT_EQ(array_dimensions(mem, array(0)), 1);
    // Zero pieces means that the elements lie in a single block, and the data segment is that
    // block's own.
    EXPECT_EQ(array_data_segments(mem, array(0)), 0);
    uint16_t data = array_data_segment(mem, array(0));
    // 11 doubles of 8 bytes, rounded up to whole paragraphs of 16.
    EXPECT_EQ(m.dos().block_size(data), 6);  // 88 bytes
    EXPECT_EQ(element_address(mem, array(0), 10, ElementType::Double), (FarPtr{80, data}));
    EXPECT_EQ(run_error([&] { arrays.create_1d(array(0), ElementType::Double, 10, 0); }), lyn::err::redimension);
    arrays.erase(array(0), ElementType::Double);
    EXPECT_EQ(array_element_count(mem, array(0)), 0u);
    // Owner 0 marks a free block.
    EXPECT_EQ(m.dos().block_owner(data), 0);
    arrays.erase(array(0), ElementType::Double);  // not dimensioned: nothing happens
    // The erased slot can be used again, and from base 1 the same bound gives 10 elements instead
    // of 11.
    arrays.create_1d(array(0), ElementType::Double, 10, 1);
    EXPECT_EQ(array_element_count(mem, array(0)), 10u);
}

TEST_F(ArrayStoreTest, SizesByElementType) {
    struct Case {
        ElementType type;
        int32_t bound;
        uint16_t paragraphs;
    };
    // Sizes are rounded up to paragraphs: 100 Int16 take 200 bytes, so 13, and 100 Booleans take
    // one bit each, so 1. The last case has 65,535 bytes, which fit in 4,096 paragraphs and need
    // no second piece.
    for (auto c : {Case{ElementType::Double, 99, 50}, Case{ElementType::Int32, 99, 25},
                   Case{ElementType::Int16, 99, 13}, Case{ElementType::Byte, 99, 7}, Case{ElementType::Boolean, 99, 1},
                   Case{ElementType::String, 99, 25}, Case{ElementType::Byte, 65534, 4096}}) {
        arrays.create_1d(array(1), c.type, c.bound, 0);
        EXPECT_EQ(array_data_segments(m.memory(), array(1)), 0);
        EXPECT_EQ(m.dos().block_size(array_data_segment(m.memory(), array(1))), c.paragraphs)
            << static_cast<int>(c.type);
        arrays.erase(array(1), c.type);
    }
}

TEST_F(ArrayStoreTest, LargeTwoDimensionalArrayInThreePieces) {
    auto& mem = m.memory();
    int32_t bounds[] = {300, 300};
    // 301 * 301 = 90,601 elements of 2 bytes are 181,202 bytes: two full pieces of 65,536 and one
    // of 50,130.
    arrays.create(array(0), ElementType::Int16, bounds, 0);
    EXPECT_EQ(array_dimensions(mem, array(0)), 2);
    EXPECT_EQ(array_dimension_size(mem, array(0), 0), 301);
    EXPECT_EQ(array_dimension_size(mem, array(0), 1), 301);
    EXPECT_EQ(array_element_count(mem, array(0)), 90601u);
    ASSERT_EQ(array_data_segments(mem, array(0)), 3);
    // For an array in pieces this segment holds a table with one 16-bit segment per piece. It is
    // read now because the erase frees the table too.
    uint16_t table = array_data_segment(mem, array(0));
    uint16_t pieces[3];
    for (unsigned i = 0; i < 3; ++i) pieces[i] = mem.read16((uint32_t{table} << 4) + 2u * i);
    EXPECT_EQ(m.dos().block_size(pieces[0]), 4096);
    EXPECT_EQ(m.dos().block_size(pieces[1]), 4096);
    EXPECT_EQ(m.dos().block_size(pieces[2]), (50130 + 15) / 16);
    EXPECT_EQ(element_address(mem, array(0), 32767, ElementType::Int16), (FarPtr{0xFFFE, pieces[0]}));
    EXPECT_EQ(element_address(mem, array(0), 32768, ElementType::Int16), (FarPtr{0, pieces[1]}));
    // The first two pieces hold 65,536 elements, so the last one is number 25,064 of the third
    // piece, at offset 50,128.
    EXPECT_EQ(element_address(mem, array(0), 90600, ElementType::Int16), (FarPtr{50128, pieces[2]}));
    EXPECT_EQ(mem.read16(element_address(mem, array(0), 70000, ElementType::Int16)), 0);

    uint16_t largest = m.dos().largest_free_block();
    arrays.erase(array(0), ElementType::Int16);
    EXPECT_EQ(array_dimensions(mem, array(0)), 0);
    for (uint16_t piece : pieces) EXPECT_EQ(m.dos().block_owner(piece), 0);
    EXPECT_EQ(m.dos().block_owner(table), 0);
    EXPECT_GT(m.dos().largest_free_block(), largest);
}

TEST_F(ArrayStoreTest, BadBoundsRaiseDimTooBigAndLeaveTheArrayUndimensioned) {
    struct Case {
        std::vector<int32_t> bounds;
        int base;
        int error;
    };
    // The limits tested here belong to arrays of several dimensions. A one-dimensional array may
    // have more than 65,536 elements, as the next test shows, where only memory runs out.
    const Case cases[] = {
        {{70000, 2}, 0, lyn::err::dim_too_big},
        {{2, 70000}, 0, lyn::err::dim_too_big},
        {{-1, 5}, 0, lyn::err::dim_too_big},          // negative: high word set
        {{5, 0}, 1, lyn::err::dim_too_big},           // below the base
        {{65535, 2}, 0, lyn::err::dim_too_big},       // 65,536 elements
        {{300, 300, 300}, 0, lyn::err::dim_too_big},  // all but the first reach 65,536
        {{1, 2, 3, 4, 5, 6, 7}, 0, lyn::err::dim_too_big},
        {{65534, 2}, 0, 0},  // only the first may be large: 196,605 elements
        {{2, 3, 4}, 1, 0},
    };
    for (const auto& c : cases) {
        int raised = run_error([&] { arrays.create(array(0), ElementType::Byte, c.bounds, c.base); });
        EXPECT_EQ(raised, c.error) << c.bounds[0] << "," << c.bounds[1];
        if (raised == 0) {
            EXPECT_EQ(array_dimensions(m.memory(), array(0)), c.bounds.size());
            arrays.erase(array(0), ElementType::Byte);
        }
        // All cases share slot 0, so it must be undimensioned after a refusal as well as after an
        // erase, or the next case would raise a redimension error.
        EXPECT_EQ(array_dimensions(m.memory(), array(0)), 0);
    }
}

TEST_F(ArrayStoreTest, FailedLastPieceLeavesNoBlockBehind) {
    // Leave room for the table and two full pieces but not the 1,000-paragraph last one.
    uint16_t room = 2 + 2 * 4097 + 500;
    // Each DOS block is preceded by a one-paragraph header, which is why a full piece counts as
    // 4,097. The extra 1 taken off here is the header of the free block left behind the filler.
    auto filler = m.dos().allocate(static_cast<uint16_t>(m.dos().largest_free_block() - room - 1));
    ASSERT_TRUE(filler.ok());
    uint16_t largest = m.dos().largest_free_block();
    ASSERT_EQ(largest, room);
    // The last 16,000 bytes need 1,000 paragraphs but only about 500 remain, so the failure comes
    // after the table and both full pieces have been allocated.
    EXPECT_EQ(run_error([&] { arrays.create_1d(array(0), ElementType::Byte, 2 * 65536 + 16000 - 1, 0); }),
              lyn::err::out_of_memory);
    EXPECT_EQ(array_dimensions(m.memory(), array(0)), 0);
    EXPECT_EQ(array_data_segments(m.memory(), array(0)), 0);
    // The largest free block is back to its former size only if the table and both pieces were
    // released.
    EXPECT_EQ(m.dos().largest_free_block(), largest);
    // A count whose byte size would wrap 32 bits must not become a small block.
    EXPECT_EQ(run_error([&] { arrays.create_1d(array(0), ElementType::Double, 0x20000000, 0); }),
              lyn::err::out_of_memory);
    // 0x20000001 doubles are 2^32 + 8 bytes, which in 32 bits would look like a request for 8.
    EXPECT_EQ(array_dimensions(m.memory(), array(0)), 0);
}

TEST_F(ArrayStoreTest, StringArraysStartEmptyAndEraseKillsTheirBlocks) {
    auto& mem = m.memory();
    arrays.create_1d(array(0), ElementType::String, 19999, 0);  // 80,000 bytes: two pieces
    ASSERT_EQ(array_data_segments(mem, array(0)), 2);
    FarPtr first = element_address(mem, array(0), 0, ElementType::String);
    // Descriptors take 4 bytes, so 16,384 of them fill the first piece and this one opens the
    // second.
    FarPtr split = element_address(mem, array(0), 16384, ElementType::String);
    FarPtr last = element_address(mem, array(0), 19999, ElementType::String);
    EXPECT_EQ(split.offset, 0);
    EXPECT_NE(split.segment, first.segment);
    // Every new element points to the shared empty string, not to null.
    for (FarPtr e : {first, split, last}) EXPECT_EQ(mem.read32(e), strings.empty_string().as_u32());
    strings.assign(split, reinterpret_cast<const uint8_t*>("hello"), 5);
    strings.assign(last, reinterpret_cast<const uint8_t*>("world"), 5);
    EXPECT_EQ(strings.length(split), 5);
    arrays.erase(array(0), ElementType::String);
    // Erasing only marks the text blocks as dead; compaction then reclaims them, leaving the whole
    // 32,768-byte arena free.
    strings.compact(0);
    EXPECT_EQ(strings.free_in_current_arena(), 32768);
    // Most erased elements still pointed to the shared empty string, so the erase must leave that
    // block unchanged.
    EXPECT_EQ(mem.read32(strings.empty_string()), 0u);
}

TEST_F(ArrayStoreTest, RecordInstances) {
    // A record size of 0 stands for a type that was not defined.
    EXPECT_EQ(run_error([&] { allocate_record(m, 0); }), lyn::err::type_undefined);
    uint16_t largest = m.dos().largest_free_block();
    auto dirty = m.dos().allocate(2);  // the instance gets this memory back: it must be cleared
    m.memory().fill(uint32_t{dirty.value} << 4, 0xAA, 32);
    m.dos().release(dirty.value);
    FarPtr record = allocate_record(m, 17);
    EXPECT_EQ(record.offset, 0);
    EXPECT_EQ(m.dos().block_size(record.segment), 2);
    // 17 bytes take two paragraphs, and all 32 bytes must be zero, including those beyond the
    // record.
    for (uint16_t i = 0; i < 32; ++i) EXPECT_EQ(m.memory().read8(record + i), 0);
    release_record(m, record);
    // Releasing a null record does nothing.
    release_record(m, {});
    EXPECT_EQ(m.dos().largest_free_block(), largest);
    EXPECT_EQ(run_error([&] {
                  // The records are kept, and twenty of nearly 64 KB exceed the 1 MB that real
                  // mode can address, so one of the calls must fail.
                  for (int i = 0; i < 20; ++i) allocate_record(m, 0xFFFF);
              }),
              lyn::err::out_of_memory);
}

}  // namespace
