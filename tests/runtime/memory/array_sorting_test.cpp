// Array sorting against a reference sort (every numeric kind, both orders,
// partial counts, companions), edge sizes, strings keeping their owner links
// through sorting and shifting, and the shape errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "errors/run_error.h"
#include "runtime/memory/array_sorting.h"
#include "runtime/memory/raw_words.h"
#include "runtime/memory/string_functions.h"
#include "runtime/memory/string_store.h"
#include "stress_mode.h"

using namespace lyn::runtime;
using namespace lyn::runtime::memory;
using lyn::machine::FarPtr;
using lyn::machine::Machine;

namespace {

// Runs sorting, single-element shifts and filling against arrays built in an emulated machine's
// memory. The fixture keeps eight 16-byte descriptors in one DOS block; a test dimensions a slot
// through the array store, writes its elements, calls the operation and reads the memory back. The
// helpers for element data and string descriptors take the data segment out of the descriptor, so
// the slot must be dimensioned before they are used. Numeric results are compared with std::sort,
// while string tests also check the links between each descriptor and its text block.
class ArraySortingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal assertion here keeps the test body from running on a store that could not be set
        // up.
        ASSERT_TRUE(strings.initialise());
        auto block = m.dos().allocate(8);  // eight descriptor slots
        ASSERT_TRUE(block.ok());
        // The value is a segment, so shifting by 4 gives the linear address. The zeros mark all
        // eight slots as not dimensioned, which ShapeErrors relies on when it sorts slot 5.
        m.memory().fill(uint32_t{block.value} << 4, 0, 128);
        slots = block.value;
    }
    FarPtr array(int i) const { return {static_cast<uint16_t>(i * 16), slots}; }
    // Works only for an array held in one block: for one in pieces the segment is that of the
    // table of pieces.
    uint8_t* data(int i) { return m.memory().raw(uint32_t{array_data_segment(m.memory(), array(i))} << 4); }
    // A string element is a 4-byte far pointer, so element 3 lies at offset 12.
    FarPtr string_at(int i, uint32_t k) {
        return {static_cast<uint16_t>(k * 4), array_data_segment(m.memory(), array(i))};
    }
    // Copies the text out by its stored length, so the result stays valid when a later compaction
    // moves the block.
    std::string text(FarPtr descriptor) {
        StringValue v = strings.value(descriptor);
        return {reinterpret_cast<const char*>(v.chars), v.length};
    }
    void set_text(FarPtr descriptor, const std::string& s) {
        strings.assign(descriptor, reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint16_t>(s.size()));
    }
    // Every non-empty element's block names that element as its owner.
    void expect_owned(int i, uint32_t count) {
        for (uint32_t k = 0; k < count; ++k) {
            // The descriptor points to the block, and the start of the block holds a far pointer
            // back to the descriptor.
            FarPtr block = load_far(m.memory().raw(string_at(i, k)));
            // Empty elements share one block, which cannot name a single owner.
            if (block == strings.empty_string()) continue;
            EXPECT_EQ(load_far(m.memory().raw(block)), string_at(i, k)) << "element " << k;
        }
    }
    // Returns the number of the RunError raised, or 0 if the action ends normally. Any other
    // exception passes through and fails the test.
    int run_error(auto&& action) {
        try {
            action();
        } catch (const RunError& e) {
            return e.number;
        }
        return 0;
    }

    // The order of these members matters: both stores are constructed with the machine, and the
    // array store with the string store as well, so each must come after what it uses.
    Machine m;
    StringStore strings{m};
    ArrayStore arrays{m, strings};
    uint16_t slots = 0;
};

// Fields not set here keep their defaults, which the tests use for an ascending sort of the whole
// array without companion or table.
SortRequest sort_of(FarPtr a, ElementType type) {
    SortRequest q;
    q.array = a;
    q.type = type;
    return q;
}

// T must have the size and signedness of the element type, because values are copied as raw bytes.
// Both arrays need 300 elements, the companion of Int32. The companion starts as 0 to 299, so
// after the sort its entry k tells where the value now at k came from. That checks the pairing
// without demanding any order among equal keys.
template <class T>
void check_against_reference(Machine& m, StringStore& strings, ElementType type, FarPtr a, FarPtr companion,
                             uint8_t* data, uint8_t* index, std::mt19937& rng) {
    constexpr uint32_t kCount = 300;
    // 0 and 1 leave nothing to reorder, 17 sorts only a front part, and 0xFFFFFFFF must be cut to
    // the array's 300 elements.
    for (uint32_t count : {0u, 1u, 2u, 17u, kCount, 0xFFFFFFFFu}) {
        for (bool descending : {false, true}) {
            std::vector<T> before(kCount);
            // Few distinct values, so that equal keys are common.
            for (auto& v : before) v = static_cast<T>(static_cast<int>(rng() % 23) - 11);
            // Both arrays are written afresh in each round, so no round starts from already sorted
            // data.
            std::memcpy(data, before.data(), kCount * sizeof(T));
            std::vector<int32_t> positions(kCount);
            std::iota(positions.begin(), positions.end(), 0);
            std::memcpy(index, positions.data(), kCount * 4);

            SortRequest q;
            q.array = a;
            q.type = type;
            q.descending = descending;
            q.count = count;
            q.companion = companion;
            sort_array(m.memory(), strings, q);

            // Only the first n reference values are sorted, but all 300 are compared. With a count
            // of 17, elements 17 to 299 must therefore be untouched.
            uint32_t n = std::min(count, kCount);
            std::vector<T> expected = before;
            if (descending)
                std::sort(expected.begin(), expected.begin() + n, std::greater<T>());
            else
                std::sort(expected.begin(), expected.begin() + n);
            std::vector<T> after(kCount);
            std::memcpy(after.data(), data, kCount * sizeof(T));
            std::memcpy(positions.data(), index, kCount * 4);
            EXPECT_EQ(after, expected) << "count " << count << " descending " << descending;
            // Past the sorted part each position must still be its own index. A failure here
            // leaves only this helper, so the next element type is still tested.
            for (uint32_t k = 0; k < kCount; ++k)
                ASSERT_EQ(before[static_cast<size_t>(positions[k])], after[k]) << "companion at " << k;
        }
    }
}

TEST_F(ArraySortingTest, NumericKindsMatchAReferenceSortWithTheirCompanion) {
    // The fixed seed makes a failure repeatable. An upper bound of 299 from base 0 gives the 300
    // elements that the helper copies.
    std::mt19937 rng(7);
    arrays.create_1d(array(7), ElementType::Int32, 299, 0);
    arrays.create_1d(array(0), ElementType::Double, 299, 0);
    check_against_reference<double>(m, strings, ElementType::Double, array(0), array(7), data(0), data(7), rng);
    arrays.create_1d(array(1), ElementType::Int32, 299, 0);
    check_against_reference<int32_t>(m, strings, ElementType::Int32, array(1), array(7), data(1), data(7), rng);
    arrays.create_1d(array(2), ElementType::Int16, 299, 0);
    check_against_reference<int16_t>(m, strings, ElementType::Int16, array(2), array(7), data(2), data(7), rng);
    // bytes compare unsigned: -11 is stored as 245 and sorts last
    arrays.create_1d(array(3), ElementType::Byte, 299, 0);
    check_against_reference<uint8_t>(m, strings, ElementType::Byte, array(3), array(7), data(3), data(7), rng);
}

TEST_F(ArraySortingTest, CountIsCutToTheCompanionAndZerosCompareEqual) {
    arrays.create_1d(array(0), ElementType::Double, 4, 0);
    arrays.create_1d(array(1), ElementType::Int32, 2, 0);  // three elements
    const double values[] = {3.0, -0.0, 0.0, 2.0, 1.0};
    std::memcpy(data(0), values, sizeof values);
    // No count is set, so the companion's three elements are the limit: {3, -0, 0, 2, 1} becomes
    // {0, 0, 3, 2, 1}.
    SortRequest q = sort_of(array(0), ElementType::Double);
    q.companion = array(1);
    sort_array(m.memory(), strings, q);
    double after[5];
    std::memcpy(after, data(0), sizeof after);
    // only the first three move; -0 and 0 are equal keys
    EXPECT_EQ(after[0], 0.0);
    // The comparison treats -0.0 and 0.0 as equal, so the order of the two zeros is left open.
    EXPECT_EQ(after[1], 0.0);
    EXPECT_EQ(after[2], 3.0);
    EXPECT_EQ(after[3], 2.0);
    EXPECT_EQ(after[4], 1.0);
}

TEST_F(ArraySortingTest, StringsMoveDescriptorsAndKeepTheirOwnersThroughCompaction) {
    // With stress mode on, each allocation would compact and could move the blocks whose addresses
    // are noted below.
    test_support::StressMode stress(false);
    const std::vector<std::string> words = {"kiwi", "", "Apple", "apple", "kiwi", "AB", "ABC", "b"};
    arrays.create_1d(array(0), ElementType::String, static_cast<int32_t>(words.size()) - 1, 0);
    for (size_t k = 0; k < words.size(); ++k) set_text(string_at(0, static_cast<uint32_t>(k)), words[k]);
    std::vector<FarPtr> blocks;
    for (uint32_t k = 0; k < words.size(); ++k) blocks.push_back(load_far(m.memory().raw(string_at(0, k))));
    uint16_t used = strings.free_offset();

    SortRequest q = sort_of(array(0), ElementType::String);
    q.descending = true;
    sort_array(m.memory(), strings, q);
    std::vector<std::string> expected = words;
    // Comparison is by byte value and a longer string beats its own prefix, giving kiwi, kiwi, b,
    // apple, Apple, ABC, AB and the empty string.
    std::sort(expected.begin(), expected.end(), std::greater<std::string>());
    for (uint32_t k = 0; k < words.size(); ++k) EXPECT_EQ(text(string_at(0, k)), expected[k]);
    EXPECT_EQ(strings.free_offset(), used);  // no string body was copied
    // Each element must point to a block that existed before the sort, so only descriptors changed
    // places.
    for (uint32_t k = 0; k < words.size(); ++k) {
        FarPtr block = load_far(m.memory().raw(string_at(0, k)));
        EXPECT_NE(std::find(blocks.begin(), blocks.end(), block), blocks.end());
    }
    expect_owned(0, static_cast<uint32_t>(words.size()));

    // A dead block pushes the live ones down: their owners must be the sorted elements.
    set_text(string_at(0, 0), "gone and replaced");
    strings.set_empty(string_at(0, 0));
    // Compaction finds the descriptor to update through the owner link. A link left at the
    // position before the sort would redirect the wrong element, and the texts below would differ.
    strings.compact(0);
    for (uint32_t k = 1; k < words.size(); ++k) EXPECT_EQ(text(string_at(0, k)), expected[k]);
}

TEST_F(ArraySortingTest, StringColumnsAndTable) {
    arrays.create_1d(array(0), ElementType::String, 3, 0);
    // The table has one entry for each byte value, hence 256 elements.
    arrays.create_1d(array(1), ElementType::Byte, 255, 0);
    for (int c = 0; c < 256; ++c) data(1)[c] = static_cast<uint8_t>(c);
    data(1)['x'] = 'c';  // x sorts after b
    const char* words[] = {"99b", "00x", "55a", "1"};
    for (uint32_t k = 0; k < 4; ++k) set_text(string_at(0, k), words[k]);
    SortRequest q = sort_of(array(0), ElementType::String);
    q.collating = array(1);
    // The keys left are b, x, a and nothing. Compared from their first column, 00x would come
    // first instead of last.
    q.start_column = 2;
    sort_array(m.memory(), strings, q);
    // "1" has nothing left after skipping two columns
    const char* expected[] = {"1", "55a", "99b", "00x"};
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(text(string_at(0, k)), expected[k]) << k;
}

TEST_F(ArraySortingTest, ShapeErrors) {
    arrays.create_1d(array(0), ElementType::String, 3, 0);
    arrays.create_1d(array(1), ElementType::Byte, 254, 0);  // 255 elements: one short
    const int32_t square[] = {2, 2};
    // Bounds of 2 and 2 from base 0 make a 3 by 3 array; sorting accepts one dimension only.
    arrays.create(array(2), ElementType::Int32, square, 0);
    arrays.create_1d(array(3), ElementType::Int16, 40000, 0);  // in pieces
    // Gives the error number of one sort, so each line below varies just the array, table or
    // companion.
    auto sort = [&](FarPtr a, ElementType type, FarPtr table, ElementType table_type, FarPtr companion) {
        SortRequest q = sort_of(a, type);
        q.collating = table;
        q.collating_type = table_type;
        q.companion = companion;
        return run_error([&] { sort_array(m.memory(), strings, q); });
    };
    // A null far pointer stands for no table or no companion; the table type passed with it plays
    // no part.
    const FarPtr none;
    constexpr auto S = ElementType::String, B = ElementType::Byte, L = ElementType::Int32, W = ElementType::Int16;
    EXPECT_EQ(sort(array(0), S, array(1), B, none), 20);
    EXPECT_EQ(sort(array(0), S, array(2), L, none), 44);
    EXPECT_EQ(sort(array(2), L, none, B, none), 44);
    EXPECT_EQ(sort(array(3), W, none, B, none), 44);
    EXPECT_EQ(sort(array(5), W, none, B, none), 44);  // not dimensioned
    EXPECT_EQ(sort(array(0), S, none, B, array(2)), 44);

    int8_t value[8] = {};
    // The shifts report shapes by other numbers than the sort: 8 for two dimensions and 35 for an
    // array in pieces, where sorting gives 44 for both.
    EXPECT_EQ(run_error([&] { delete_element(m.memory(), strings, array(2), ElementType::Int32, 0, 0); }), 8);
    EXPECT_EQ(run_error([&] { delete_element(m.memory(), strings, array(3), ElementType::Int16, 0, 0); }), 35);
    EXPECT_EQ(run_error([&] {
                  // The 255 elements have indexes 0 to 254, so 255 is the first one outside.
                  insert_element(m.memory(), strings, array(1), ElementType::Byte, 255, 0,
                                 reinterpret_cast<uint8_t*>(value));
              }),
              9);
    // counted from the option base: index 0 under base 1 is outside
    EXPECT_EQ(run_error([&] {
                  insert_element(m.memory(), strings, array(1), ElementType::Byte, 0, 1,
                                 reinterpret_cast<uint8_t*>(value));
              }),
              9);
}

TEST_F(ArraySortingTest, StringShiftsReleaseTheLostStringAndRelinkTheMoved) {
    test_support::StressMode stress(true);  // every allocation compacts
    arrays.create_1d(array(0), ElementType::String, 4, 0);
    const char* words[] = {"a", "bb", "ccc", "dddd", "eeeee"};
    for (uint32_t k = 0; k < 5; ++k) set_text(string_at(0, k), words[k]);
    delete_element(m.memory(), strings, array(0), ElementType::String, 1, 0);
    // The delete leaves a, ccc, dddd, eeeee, and the vacated last element must point to the shared
    // empty string.
    EXPECT_EQ(load_far(m.memory().raw(string_at(0, 4))), strings.empty_string());
    expect_owned(0, 5);
    uint8_t value[8] = {};
    store_far(value, string_at(0, 3));  // the element that is lost by the shift
    // The value names element 3, eeeee, inside the array being shifted. It has to be taken before
    // the shift, since slot 3 holds dddd afterwards. The empty last element drops out, and eeeee
    // ends up at both 0 and 4.
    insert_element(m.memory(), strings, array(0), ElementType::String, 0, 0, value);
    strings.compact(0);
    const char* expected[] = {"eeeee", "a", "ccc", "dddd", "eeeee"};
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(text(string_at(0, k)), expected[k]) << k;
    // The two equal strings need a block each, because a block can name only one owner.
    expect_owned(0, 5);
}

TEST_F(ArraySortingTest, FillSplitArraysAndBooleans) {
    arrays.create_1d(array(0), ElementType::Int16, 40000, 0);  // pieces
    arrays.create_1d(array(1), ElementType::Boolean, 20, 0);
    uint8_t value[8] = {};
    // An Int16 fill takes the low word, 0x2345, while for Boolean any nonzero value such as this
    // sets the elements.
    store32(value, 0x12345);
    fill_array(m.memory(), array(0), ElementType::Int16, value);
    // A 65,536-byte piece holds 32,768 integers, so 32767 and 32768 lie on either side of the
    // first join.
    for (uint32_t k : {0u, 32767u, 32768u, 40000u})
        EXPECT_EQ(m.memory().read16(element_address(m.memory(), array(0), k, ElementType::Int16).linear()), 0x2345);
    fill_array(m.memory(), array(1), ElementType::Boolean, value);
    // The 21 elements take one bit each. They do not fill three bytes, yet the third is expected
    // to be 0xFF throughout: the fill writes whole bytes.
    EXPECT_EQ(data(1)[0], 0xFF);
    EXPECT_EQ(data(1)[2], 0xFF);
    EXPECT_EQ(run_error([&] {
                  // Filling a string array is refused.
                  arrays.create_1d(array(2), ElementType::String, 3, 0);
                  fill_array(m.memory(), array(2), ElementType::String, value);
              }),
              44);
}

}  // namespace
