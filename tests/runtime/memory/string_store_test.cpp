// String store: reuse in place, the shared empty string, limits, temporaries,
// compaction with owner updates and arena merging, and a stress run.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "errors/run_error.h"
#include "runtime/memory/memory_functions.h"
#include "runtime/memory/string_store.h"
#include "stress_mode.h"

using namespace lyn::runtime;
using namespace lyn::runtime::memory;
using lyn::machine::FarPtr;
using lyn::machine::Machine;

namespace {

using lyn::runtime::memory::test_support::StressMode;

// A store with a block of string variables, each pointing at "" as the translator leaves them.
class StringStoreTest : public ::testing::Test {
protected:
    // 400 variables of four bytes fill 1600 bytes, or 100 paragraphs of 16. As the division rounds
    // down, this must stay a multiple of 4.
    static constexpr int kVariables = 400;

    void SetUp() override {
        ASSERT_TRUE(store.initialise());
        auto block = m.dos().allocate(kVariables * 4 / 16);
        ASSERT_TRUE(block.ok());
        variables = block.value;
        for (int i = 0; i < kVariables; ++i) m.memory().write32(var(i), store.empty_string().as_u32());
    }

    FarPtr var(int i) const { return {static_cast<uint16_t>(i * 4), variables}; }
    FarPtr descriptor(FarPtr owner) { return FarPtr::from_u32(m.memory().read32(owner)); }
    std::string text(FarPtr owner) {
        StringValue v = store.value(owner);
        return std::string(reinterpret_cast<const char*>(v.chars), v.length);
    }
    void set(FarPtr owner, const std::string& s) {
        store.assign(owner, reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint16_t>(s.size()));
    }
    // Returns the error number, or 0 if none was raised. Temporaries are left as they are, so a
    // test can look at the slots after an error and go on using them.
    int run_error(auto&& action) {
        try {
            action();
        } catch (const RunError& e) {
            return e.number;
        }
        return 0;
    }
    // Every owner's block points back at it, and every block is inside an arena.
    void expect_links(int count) {
        for (int i = 0; i < count; ++i) {
            FarPtr block = descriptor(var(i));
            // The shared empty string has no owner to point back at, so variables that hold "" are
            // skipped.
            if (block == store.empty_string()) continue;
            // The first four bytes of a block are the far address of its owner. Compaction uses
            // this link to correct the owner's pointer, so a wrong one would send a variable to
            // the wrong text.
            EXPECT_EQ(m.memory().read32(block), var(i).as_u32()) << "variable " << i;
            bool in_arena = false;
            for (int a = 0; a < store.arena_count(); ++a) {
                // The current (last) arena's entry is brought up to date only by compaction.
                uint16_t used = a == store.arena_count() - 1 ? store.free_offset() : store.arena(a).used;
                in_arena |= block.segment == store.arena(a).segment && block.offset < used;
            }
            EXPECT_TRUE(in_arena) << "variable " << i;
        }
    }

    // Being the first member, it turns stress off before the store is built and restores the
    // switch after the store is gone. A test that wants stress creates a second StressMode in its
    // own body.
    StressMode exact_layout{false};  // the tests below check offsets
    Machine m;
    StringStore store{m};
    uint16_t variables = 0;
};

TEST_F(StringStoreTest, SameLengthReusesTheBlockInPlace) {
    set(var(0), "abcd");
    FarPtr block = descriptor(var(0));
    // New blocks are placed at the free offset, so an unchanged value proves that no allocation
    // took place.
    uint16_t free_offset = store.free_offset();
    set(var(0), "wxyz");
    EXPECT_EQ(descriptor(var(0)), block);
    EXPECT_EQ(store.free_offset(), free_offset);
    EXPECT_EQ(text(var(0)), "wxyz");
    set(var(0), "longer");
    EXPECT_NE(descriptor(var(0)), block);
    EXPECT_EQ(m.memory().read16(block + 2), 0);  // the old block is dead
}

TEST_F(StringStoreTest, EmptyStringIsSharedAndFreesNothingUntilCompaction) {
    FarPtr empty = store.empty_string();
    EXPECT_EQ(m.memory().read32(empty), 0u);     // owner 0:0
    EXPECT_EQ(m.memory().read16(empty + 4), 0);  // length 0
    EXPECT_EQ(store.free_in_current_arena(), 32768);
    set(var(0), std::string(1000, 'x'));
    set(var(1), "keep");
    uint16_t before = store.free_in_current_arena();
    // A block is a header of 6 bytes plus its characters: 1006 for the 1000 characters and 10 for
    // "keep".
    EXPECT_EQ(before, 32768 - 1006 - 10);
    set(var(0), "");
    EXPECT_EQ(descriptor(var(0)), empty);
    // The block of 1006 bytes is dead but still takes up room. Only the call with true compacts,
    // and then "keep" with its 10 bytes is all that is left.
    EXPECT_EQ(store.free_in_current_arena(), before);
    EXPECT_EQ(basic_fre(store, false), before);
    EXPECT_EQ(basic_fre(store, true), 32768 - 10);
    EXPECT_EQ(text(var(1)), "keep");
    EXPECT_EQ(m.memory().read32(empty), 0u);
}

TEST_F(StringStoreTest, LongestStringAndTooLongChangesNothing) {
    set(var(0), std::string(32760, 'a'));
    EXPECT_EQ(store.length(var(0)), 32760);
    FarPtr block = descriptor(var(0));
    uint16_t free_offset = store.free_offset();
    // The length has to be checked before the old block is given up. The checks below show that
    // the variable, the free offset and the first temporary slot are as they were.
    EXPECT_EQ(run_error([&] { store.allocate_for_owner(var(0), 32761); }), lyn::err::string_too_long);
    EXPECT_EQ(run_error([&] { store.allocate_temporary(32761); }), lyn::err::string_too_long);
    EXPECT_EQ(descriptor(var(0)), block);
    EXPECT_EQ(store.free_offset(), free_offset);
    EXPECT_EQ(text(var(0)), std::string(32760, 'a'));
    EXPECT_EQ(m.memory().read32(store.temporary_slot(0)), 0u);
}

TEST_F(StringStoreTest, TemporarySlotsRunOutAtTheHundredAndFirst) {
    std::vector<FarPtr> slots;
    // Every third request has length 0 and still takes a slot. The slots are handed out in order
    // from 0, so request 101 finds none, whatever its length.
    for (int i = 0; i < 100; ++i) slots.push_back(store.allocate_temporary(i % 3 == 0 ? 0 : 5));
    EXPECT_EQ(slots[0], store.temporary_slot(0));
    EXPECT_EQ(slots[99], store.temporary_slot(99));
    EXPECT_EQ(run_error([&] { store.allocate_temporary(5); }), lyn::err::expression_too_complex);

    store.release_temporary(var(0));  // not a temporary: left alone
    set(var(0), "still here");
    store.release_temporary(var(0));
    EXPECT_EQ(text(var(0)), "still here");

    store.release_temporary(slots[40]);
    // Slot 40 is the only free one among 100, so the next temporary must land there.
    EXPECT_EQ(store.allocate_temporary(3), slots[40]);
    store.release_all_temporaries();
    for (int i = 0; i < 100; ++i) EXPECT_EQ(m.memory().read32(store.temporary_slot(i)), 0u);
    EXPECT_EQ(basic_fre(store, true), 32768 - store.block_bytes(10));
}

TEST_F(StringStoreTest, CompactionMovesLiveBlocksAndUpdatesOwners) {
    for (int i = 0; i < 50; ++i) set(var(i), std::string(static_cast<size_t>(i + 1), static_cast<char>('A' + i % 26)));
    uint32_t live_bytes = 0;
    for (int i = 0; i < 50; ++i) {
        if (i % 3 == 0)
            set(var(i), "");
        else
            live_bytes += store.block_bytes(static_cast<uint16_t>(i + 1));
    }
    // 49 is not a multiple of 3, so this string is still live. It lies behind blocks that died and
    // therefore has to move.
    FarPtr moved_before = descriptor(var(49));
    store.compact(0);
    EXPECT_EQ(store.free_offset(), live_bytes);
    EXPECT_NE(descriptor(var(49)), moved_before);
    for (int i = 0; i < 50; ++i) {
        std::string expected =
            i % 3 == 0 ? "" : std::string(static_cast<size_t>(i + 1), static_cast<char>('A' + i % 26));
        EXPECT_EQ(text(var(i)), expected) << i;
    }
    expect_links(50);
}

TEST_F(StringStoreTest, EmptiedSecondArenaIsReleased) {
    // 40 blocks of 1,006 bytes fill the first arena past 32 KB - 1 KB; the rest open a second.
    for (int i = 0; i < 40; ++i) set(var(i), std::string(1000, static_cast<char>('a' + i % 26)));
    ASSERT_EQ(store.arena_count(), 2);
    uint16_t second = store.arena(1).segment;
    EXPECT_EQ(store.current_segment(), second);
    EXPECT_NE(m.dos().block_owner(second), 0);
    uint16_t largest = m.dos().largest_free_block();

    // Variables 30 and 31 stay live in the first arena and 32 to 39 in the second. Compaction has
    // to carry the eight over before it can give the second arena back.
    for (int i = 0; i < 30; ++i) set(var(i), "");
    EXPECT_EQ(basic_fre(store, true), 32768 - 10 * 1006);
    EXPECT_EQ(store.arena_count(), 1);
    EXPECT_EQ(store.arena(1).segment, 0);
    EXPECT_NE(store.current_segment(), second);
    EXPECT_EQ(m.dos().block_owner(second), 0);
    EXPECT_GT(m.dos().largest_free_block(), largest);
    for (int i = 30; i < 40; ++i) EXPECT_EQ(text(var(i)), std::string(1000, static_cast<char>('a' + i % 26)));
    expect_links(40);
}

// Arena 0 keeps `kept` blocks of 1,006 bytes; arena 1 holds a 5,006-byte block
// and then a 10-byte one. Merging stops above 0x7000 and skips what does not fit.
TEST_F(StringStoreTest, MergingLaterArenasStopsAtTheLimitAndSkipsMisfits) {
    struct Case {
        int kept;
        int arenas_after;
        bool big_moved;
        bool small_moved;
    };
    // With 29 blocks kept, arena 0 holds 29174 bytes, above 0x7000 = 28672, and nothing is moved.
    // With 28 it holds 28168 and has 4600 free: too little for 5006 bytes, enough for 10. With 20
    // both fit, and arena 1 is released.
    for (auto c : {Case{29, 2, false, false}, Case{28, 2, false, true}, Case{20, 1, true, true}}) {
        store.clear();
        // The variables still hold addresses from the round before, whose blocks clear() has
        // dropped. They must point at the empty string before they are assigned again.
        for (int i = 0; i < 34; ++i) m.memory().write32(var(i), store.empty_string().as_u32());
        for (int i = 0; i < 32; ++i) set(var(i), std::string(1000, static_cast<char>('a' + i % 26)));
        set(var(32), std::string(5000, 'B'));
        set(var(33), "tiny");
        ASSERT_EQ(store.arena_count(), 2);
        uint16_t first = store.arena(0).segment;
        for (int i = c.kept; i < 32; ++i) set(var(i), "");
        store.compact(0);
        EXPECT_EQ(store.arena_count(), c.arenas_after) << c.kept;
        EXPECT_EQ(descriptor(var(32)).segment == first, c.big_moved) << c.kept;
        EXPECT_EQ(descriptor(var(33)).segment == first, c.small_moved) << c.kept;
        EXPECT_EQ(text(var(32)), std::string(5000, 'B'));
        EXPECT_EQ(text(var(33)), "tiny");
        expect_links(34);
    }
}

TEST_F(StringStoreTest, InitialiseFailsWithoutThirtyTwoKilobytes) {
    Machine small;
    auto& dos = small.dos();
    // This leaves 2047 paragraphs of the largest block, 32752 bytes, one paragraph short of the 32
    // KB an arena needs.
    ASSERT_TRUE(dos.allocate(static_cast<uint16_t>(dos.largest_free_block() - 2047 - 1)).ok());
    StringStore starved(small);
    EXPECT_FALSE(starved.initialise());
    EXPECT_EQ(starved.arena_count(), 0);
}

TEST_F(StringStoreTest, FreWithoutArgumentIgnoresDeadBlocks) {
    // Writing four variables over and over with changing lengths fills the arena with dead blocks.
    // No string is longer than 15 characters, so the loop stops at 200 free bytes or a little
    // less, before an allocation could fail to fit.
    for (int i = 0; store.free_in_current_arena() > 200; ++i)
        set(var(i % 4), std::string(static_cast<size_t>(5 + i % 11), 'q'));
    EXPECT_LE(basic_fre(store, false), 200);
    uint32_t live = 0;
    for (int i = 0; i < 4; ++i) live += store.block_bytes(store.length(var(i)));
    EXPECT_EQ(basic_fre(store, true), 32768 - static_cast<int32_t>(live));
    EXPECT_EQ(store.arena_count(), 1);
}

TEST_F(StringStoreTest, ArenaLimitRaisesOutOfMemoryAndLeavesTheStoreUsable) {
    // One 20,000-character string per arena: two never share one.
    for (int i = 0; i < StringStore::kMaxArenas; ++i) set(var(i), std::string(20000, static_cast<char>('0' + i)));
    EXPECT_EQ(store.arena_count(), 8);
    set(var(8), "old");
    EXPECT_EQ(run_error([&] { set(var(8), std::string(20000, 'x')); }), lyn::err::out_of_memory);
    // The old value is gone: its block was given up before the allocation failed, and the variable
    // was left on the shared empty string. A string over the length limit is different and leaves
    // its target untouched.
    EXPECT_EQ(descriptor(var(8)), store.empty_string());
    EXPECT_EQ(store.current_segment(), store.arena(store.arena_count() - 1).segment);
    set(var(0), "");
    set(var(8), std::string(20000, 'x'));
    // Emptying var(0) left a dead block of 20006 bytes, which compaction can reclaim although no
    // further arena may be opened.
    EXPECT_EQ(text(var(8)), std::string(20000, 'x'));
    expect_links(9);
}

TEST_F(StringStoreTest, ClearKeepsOnlyAnEmptyFirstArena) {
    for (int i = 0; i < 40; ++i) set(var(i), std::string(1000, 'z'));
    store.allocate_temporary(4);
    ASSERT_EQ(store.arena_count(), 2);
    uint16_t first = store.arena(0).segment;
    store.clear();
    EXPECT_EQ(store.arena_count(), 1);
    EXPECT_EQ(store.current_segment(), first);
    EXPECT_EQ(store.free_in_current_arena(), 32768);
    EXPECT_EQ(m.memory().read32(store.temporary_slot(0)), 0u);
}

TEST_F(StringStoreTest, TransferAndSwapKeepOwnerLinks) {
    FarPtr temp = store.allocate_temporary(3);
    // The pointer from chars() is used at once, as a later allocation may move the block.
    std::memcpy(store.chars(temp), "tmp", 3);
    set(var(0), "old value");
    FarPtr old_block = descriptor(var(0));
    store.transfer(temp, var(0));
    EXPECT_EQ(text(var(0)), "tmp");
    EXPECT_EQ(m.memory().read32(temp), 0u);
    // A segment of 0 in the owner field marks the block var(0) had before as dead, while the
    // temporary's block now belongs to var(0).
    EXPECT_EQ(m.memory().read16(old_block + 2), 0);
    set(var(1), "other");
    store.swap(var(0), var(1));
    EXPECT_EQ(text(var(0)), "other");
    EXPECT_EQ(text(var(1)), "tmp");
    store.swap(var(0), var(2));  // with the shared empty string
    EXPECT_EQ(text(var(2)), "other");
    // The empty string is shared, so the swap must not write an owner into it, as it does for
    // ordinary blocks.
    EXPECT_EQ(m.memory().read32(store.empty_string()), 0u);
    expect_links(3);
}

// s$ = s$ + t$ in the owner's own block: when it ends the arena, when only the added
// temporary follows it, never when another block follows or the arena would overflow.
TEST_F(StringStoreTest, AppendInPlaceOnlyAtTheArenaEnd) {
    auto temporary = [&](const std::string& s) {
        FarPtr t = store.allocate_temporary(static_cast<uint16_t>(s.size()));
        std::memcpy(store.chars(t), s.data(), s.size());
        return t;
    };
    set(var(0), "abc");
    FarPtr block = descriptor(var(0));
    FarPtr added = temporary("de");  // right after var(0)'s block
    ASSERT_TRUE(store.append_in_place(var(0), added));
    EXPECT_EQ(text(var(0)), "abcde");
    EXPECT_EQ(descriptor(var(0)), block);
    EXPECT_EQ(m.memory().read32(added), 0u);  // the slot is free again
    // The temporary's block lay directly behind, and its room is reclaimed: the arena now ends
    // after one block of 5 characters.
    EXPECT_EQ(store.free_offset(), block.offset + StringStore::block_bytes(5));
    // The source is the target itself, so the length from before the call must be used; the text
    // doubles just once.
    ASSERT_TRUE(store.append_in_place(var(0), var(0)));  // its own characters
    EXPECT_EQ(text(var(0)), "abcdeabcde");
    set(var(1), "x");                                    // now var(0) no longer ends the arena
    ASSERT_TRUE(store.append_in_place(var(1), var(0)));  // a variable's block is only read
    EXPECT_EQ(text(var(1)), "xabcdeabcde");
    EXPECT_EQ(text(var(0)), "abcdeabcde");
    FarPtr other = temporary("y");
    // The block of var(1) follows var(0), so growing would overwrite it. On false nothing has
    // changed, and the temporary still belongs to the caller.
    EXPECT_FALSE(store.append_in_place(var(0), other));
    EXPECT_EQ(text(var(0)), "abcdeabcde");
    EXPECT_NE(m.memory().read32(other), 0u);
    set(var(2), std::string(20000, 'f'));
    set(var(3), "g");
    // var(3) does end the arena, but the block of 20006 bytes already in it leaves no room for
    // 20000 more characters.
    EXPECT_FALSE(store.append_in_place(var(3), var(2)));  // the arena has no room for it
    EXPECT_EQ(text(var(3)), "g");
    expect_links(4);
}

// With compaction at every allocation, any owner the collector forgets or any
// source pointer that goes stale shows up as a wrong value.
TEST_F(StringStoreTest, StressCompactionAgainstAModel) {
    StressMode stress(true);
    constexpr int kUsed = 60;
    std::vector<std::string> model(kUsed);
    // The fixed seed makes a failure repeatable at the same step.
    std::mt19937 random(7);
    for (int step = 0; step < 3000; ++step) {
        const int a = static_cast<int>(random() % kUsed);
        const int b = static_cast<int>(random() % kUsed);
        std::string& model_a = model[static_cast<size_t>(a)];
        std::string& model_b = model[static_cast<size_t>(b)];
        switch (random() % 5) {
            case 0:
            case 1: {  // a fresh value, sometimes very long
                // One string in eight gets 3000 to 11999 characters, the rest 0 to 39. Three of
                // the longest need 36015 bytes, so the long ones can push the store into further
                // arenas.
                size_t length = random() % 8 == 0 ? 3000 + random() % 9000 : random() % 40;
                model_a = std::string(length, static_cast<char>('a' + step % 26));
                // The first byte takes the low 8 bits of the step, so zero bytes and codes above
                // 127 occur as well.
                if (!model_a.empty()) model_a[0] = static_cast<char>(step);
                set(var(a), model_a);
                break;
            }
            case 2: {  // from another variable's characters, which compaction may move
                StringValue v = store.value(var(b));
                size_t skip = v.length / 3;
                model_a = model_b.substr(skip);
                // The source pointer leads into the store itself, so assign has to follow the
                // characters when its own allocation moves them. If a and b are equal, the source
                // is the tail of the target's old block.
                store.assign(var(a), v.chars + skip, static_cast<uint16_t>(v.length - skip));
                break;
            }
            case 3: {  // a temporary taken over
                // The temporary is allocated before the value is read. The other way round,
                // compaction could move the block and leave v.chars pointing at the wrong bytes.
                FarPtr temp = store.allocate_temporary(static_cast<uint16_t>(model_b.size() + 1));
                StringValue v = store.value(var(b));
                uint8_t* out = store.chars(temp);
                std::memcpy(out, v.chars, v.length);
                out[v.length] = '!';
                model_a = model_b + "!";
                store.transfer(temp, var(a));
                break;
            }
            case 4:
                store.swap(var(a), var(b));
                std::swap(model_a, model_b);
                break;
        }
        // All variables are compared every 100 steps, and ASSERT ends the test at the first
        // mismatch, so the step printed is at most 100 steps after the fault arose.
        if (step % 100 == 0) {
            for (int i = 0; i < kUsed; ++i) ASSERT_EQ(text(var(i)), model[static_cast<size_t>(i)]) << "step " << step;
        }
    }
    for (int i = 0; i < kUsed; ++i) EXPECT_EQ(text(var(i)), model[static_cast<size_t>(i)]);
    expect_links(kUsed);
}

}  // namespace
