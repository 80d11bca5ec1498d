// The program store: lines in blocks, splitting and joining at procedure heads, limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/program_store.h"
#include "machine/machine.h"
#include "errors/run_error.h"
#include "program/primitive_table.h"

using namespace lyn;
using lyn::program::ProgramStore;
using lyn::program::StoredLine;

namespace {

// One line as a test writes it. Class 2 is given to lines that open a level and 3 to RETURN; head
// marks a line that starts a block.
struct Line {
    std::string text;
    std::vector<uint16_t> tokens;
    uint8_t cls = 1;
    bool head = false;
};

// The machine is declared before the store, which is built on it and so must be destroyed first.
class ProgramStoreTest : public ::testing::Test {
protected:
    machine::Machine m;
    ProgramStore store{m};

    // Replaces line number at, or adds a line when at equals the line count. locate comes first
    // because store_line works on the located line. The StoredLine only points into l, and its
    // sizes are in bytes: three tokens give 6.
    void put(uint16_t at, const Line& l) {
        store.locate(at);
        StoredLine s;
        s.tokens = l.tokens.data();
        s.token_bytes = static_cast<uint16_t>(l.tokens.size() * 2);
        s.packed = reinterpret_cast<const uint8_t*>(l.text.data());
        s.packed_bytes = static_cast<uint16_t>(l.text.size());
        s.line_class = l.cls;
        s.procedure_head = l.head;
        store.store_line(s);
    }
    void append(const Line& l) { put(store.total_lines(), l); }

    // Reads from the line's text offset up to that of the next line, both relative to the block,
    // and stops at a NUL that pads an odd length. It moves the store's current line, so a test has
    // to locate again afterwards.
    std::string text_of(uint16_t line) {
        store.locate(line);
        int b = store.current_block();
        uint16_t i = store.index_in_block();
        uint32_t at = store.block_pointer(b).linear();
        std::string s;
        for (uint16_t o = store.text_offset(b, i); o < store.text_offset(b, static_cast<uint16_t>(i + 1)); ++o) {
            char c = static_cast<char>(m.memory().read8(at + o));
            if (c == 0) break;
            s.push_back(c);
        }
        return s;
    }
    // Collects the words between this line's token offset and the next one's; equal offsets, as
    // for a blank line, give an empty list. Moves the current line as text_of does.
    std::vector<uint16_t> tokens_of(uint16_t line) {
        store.locate(line);
        int b = store.current_block();
        uint16_t i = store.index_in_block();
        uint32_t at = store.block_pointer(b).linear();
        std::vector<uint16_t> w;
        for (uint16_t o = store.token_offset(b, i); o < store.token_offset(b, static_cast<uint16_t>(i + 1)); o += 2)
            w.push_back(m.memory().read16(at + o));
        return w;
    }
    std::vector<std::string> all_texts() {
        std::vector<std::string> v;
        for (uint16_t i = 0; i < store.total_lines(); ++i) v.push_back(text_of(i));
        return v;
    }
    // last_block is itself a valid index, hence the <=. An empty main block shows up as a leading
    // 0.
    std::vector<uint16_t> block_counts() {
        std::vector<uint16_t> v;
        for (int b = 0; b <= store.last_block(); ++b) v.push_back(store.block_line_count(b));
        return v;
    }
};

// The store puts this word ahead of a line's own tokens, so {3, 4, 5} reads back as four words.
const uint16_t kLineStart = lyn::program::primitive_address(tokens::tok::line_start);

}  // namespace

TEST_F(ProgramStoreTest, EmptyProgramThenFirstLine) {
    store.locate(0);
    EXPECT_EQ(store.total_lines(), 0);
    EXPECT_EQ(store.depth(), 0);
    // Block 0 has no memory until a first line is stored.
    EXPECT_TRUE(store.block_pointer(0).is_null());
    append({"x=1", {3, 4, 5}});
    EXPECT_FALSE(store.block_pointer(0).is_null());
    EXPECT_EQ(store.total_lines(), 1);
    EXPECT_EQ(text_of(0), "x=1");
    EXPECT_EQ(tokens_of(0), (std::vector<uint16_t>{kLineStart, 3, 4, 5}));
    EXPECT_TRUE(store.changed);
}

TEST_F(ProgramStoreTest, BlankLineHasNoTokensAndTextsKeepEvenLength) {
    append({"", {}});
    append({"abc", {7}});
    EXPECT_TRUE(tokens_of(0).empty());
    store.locate(1);
    int b = store.current_block();
    EXPECT_EQ(store.text_offset(b, 2) - store.text_offset(b, 1), 4);  // odd text keeps its NUL
    EXPECT_EQ(text_of(1), "abc");
}

TEST_F(ProgramStoreTest, ReplaceGrowsAndShrinksInPlace) {
    append({"a", {1}});
    append({"bb", {2, 2}});
    append({"c", {3}});
    // The text goes from 2 to 18 characters and the tokens from two to five, so the line below has
    // to move; blanking it next moves that line back.
    put(1, {"a much longer line", {9, 9, 9, 9, 9}});
    EXPECT_EQ(all_texts(), (std::vector<std::string>{"a", "a much longer line", "c"}));
    put(1, {"", {}});
    EXPECT_EQ(all_texts(), (std::vector<std::string>{"a", "", "c"}));
    EXPECT_EQ(tokens_of(2), (std::vector<uint16_t>{kLineStart, 3}));
}

TEST_F(ProgramStoreTest, ProcedureHeadsSplitAndJoinBlocks) {
    append({"main1", {1}});
    append({"PROCEDURE p", {2}, 2, true});
    append({"p body", {3}});
    append({"RETURN", {4}, 3});
    EXPECT_EQ(block_counts(), (std::vector<uint16_t>{1, 3}));
    // a head typed over a later line of a block splits it there
    put(2, {"PROCEDURE q", {5}, 2, true});
    EXPECT_EQ(block_counts(), (std::vector<uint16_t>{1, 1, 2}));
    EXPECT_EQ(all_texts(), (std::vector<std::string>{"main1", "PROCEDURE p", "PROCEDURE q", "RETURN"}));
    // a head changed into a statement joins its block to the one above
    put(2, {"plain", {6}});
    EXPECT_EQ(block_counts(), (std::vector<uint16_t>{1, 3}));
    EXPECT_EQ(all_texts(), (std::vector<std::string>{"main1", "PROCEDURE p", "plain", "RETURN"}));
    // deleting a head joins the rest to the block above
    store.locate(1);
    store.delete_line();
    // The two lines left in block 1 join the single line of block 0.
    EXPECT_EQ(block_counts(), (std::vector<uint16_t>{3}));
    EXPECT_EQ(all_texts(), (std::vector<std::string>{"main1", "plain", "RETURN"}));
}

TEST_F(ProgramStoreTest, ProcedureAsFirstLineKeepsAnEmptyMainBlock) {
    append({"PROCEDURE p", {2}, 2, true});
    // Block 0 is kept for the main program, so a head stored into an empty program opens block 1.
    EXPECT_EQ(block_counts(), (std::vector<uint16_t>{0, 1}));
    EXPECT_FALSE(store.block_pointer(0).is_null());
    EXPECT_EQ(all_texts(), (std::vector<std::string>{"PROCEDURE p"}));
}

TEST_F(ProgramStoreTest, HeadOnFirstLineOfMainBlockDoesNotSplit) {
    append({"x", {1}});
    put(0, {"PROCEDURE p", {2}, 2, true});
    EXPECT_EQ(block_counts(), (std::vector<uint16_t>{1}));
}

TEST_F(ProgramStoreTest, DeletingEveryLineOfAProcedureRemovesItsBlock) {
    append({"main", {1}});
    append({"PROCEDURE p", {2}, 2, true});
    append({"RETURN", {3}, 3});
    append({"PROCEDURE q", {4}, 2, true});
    store.locate(1);
    store.delete_line();
    store.locate(1);
    store.delete_line();
    EXPECT_EQ(block_counts(), (std::vector<uint16_t>{1, 1}));
    EXPECT_EQ(all_texts(), (std::vector<std::string>{"main", "PROCEDURE q"}));
}

TEST_F(ProgramStoreTest, EmptyLineAboveAHeadBelongsToTheBlockAbove) {
    append({"main", {1}});
    append({"PROCEDURE p", {2}, 2, true});
    store.locate(1);
    store.insert_empty_line();
    // The new line goes to the end of block 0, so the head remains the first line of its own
    // block.
    EXPECT_EQ(block_counts(), (std::vector<uint16_t>{2, 1}));
    EXPECT_EQ(all_texts(), (std::vector<std::string>{"main", "", "PROCEDURE p"}));
}

TEST_F(ProgramStoreTest, DepthCountsOnlyItsOwnBlock) {
    append({"IF a", {1}, 2});
    append({"x", {1}});
    append({"PROCEDURE p", {2}, 2, true});
    append({"y", {1}});
    store.locate(1);
    EXPECT_EQ(store.depth(), 1);
    store.locate(3);
    EXPECT_EQ(store.depth(), 1);  // the head opens; the missing ENDIF above does not count
    store.locate(2);
    EXPECT_EQ(store.depth(), 0);
}

TEST_F(ProgramStoreTest, BlockLimitLeavesTheBlockUnchanged) {
    // 390 tokens, the line-start word and 200 characters make 982 bytes a line, so one block fills
    // up soon.
    std::vector<uint16_t> tokens(390, 7);
    std::string text(200, 'x');
    int stored = 0;
    try {
        // Only the RunError ends this loop. The increment runs after a successful append, so
        // stored leaves out the line that was refused.
        for (;; ++stored) append({text, tokens});
    } catch (const runtime::RunError& e) {
        EXPECT_EQ(e.number, 122);
    }
    // The refused line must not be counted, and the last accepted one must still read back whole:
    // 390 tokens plus the line-start word are 391.
    EXPECT_EQ(store.total_lines(), stored);
    EXPECT_LE(store.block_capacity(0), lyn::program::kMaxBlockBytes);
    EXPECT_EQ(text_of(static_cast<uint16_t>(stored - 1)), text);
    EXPECT_EQ(tokens_of(static_cast<uint16_t>(stored - 1)).size(), 391u);
}

TEST_F(ProgramStoreTest, TooManyProceduresRaises122) {
    int stored = 0;
    try {
        for (;; ++stored) append({"PROCEDURE p", {2}, 2, true});
    } catch (const runtime::RunError& e) {
        EXPECT_EQ(e.number, 122);
    }
    // The empty main block takes one of the kMaxBlocks places, and each head takes another.
    EXPECT_EQ(stored, lyn::program::kMaxBlocks - 1);
}

TEST_F(ProgramStoreTest, LineOfPositionAndWalkOverFoldedBlocks) {
    append({"a", {1, 1}});
    append({"b", {2, 2}});
    append({"PROCEDURE p", {3}, 2, true});
    append({"c", {4}});
    append({"d", {5}});
    store.locate(1);
    machine::FarPtr inside = store.token_pointer() + 2;
    EXPECT_EQ(store.line_of_position(inside), 1);
    EXPECT_EQ(store.line_of_position(store.token_pointer()), 0);  // a line's first token belongs to the line before
    EXPECT_EQ(store.line_of_position({0, 0x1234}), -1);
    store.set_folded(1, true);
    EXPECT_EQ(store.walk(0, 2), 2);
    EXPECT_EQ(store.walk(2, 1), 5);
    EXPECT_EQ(store.rows_between(0, 5), 3);
    EXPECT_EQ(store.rows_between(3, 1), -1);
}

TEST_F(ProgramStoreTest, RebuildVariableStorageKeepsValues) {
    std::array<uint16_t, lyn::program::kNameKinds> counts{};
    counts[1] = 2;
    store.rebuild_variable_storage(counts, {});
    // Entries of kind 1 take 4 bytes, so this is the second of the two.
    m.memory().write32(store.storage_area(1).linear() + 4, 42);
    counts[1] = 5;
    counts[5] = 1;
    store.rebuild_variable_storage(counts, {0x10, 0x2000});
    EXPECT_EQ(m.memory().read32(store.storage_area(1).linear() + 4), 42u);
    // The last of the five entries, at 4 * 4, is new and must start as zero.
    EXPECT_EQ(m.memory().read32(store.storage_area(1).linear() + 16), 0u);
    // Kind 5 entries start as the far pointer passed in, offset in the low word and segment in the
    // high one: {0x10, 0x2000} reads as 0x20000010.
    EXPECT_EQ(m.memory().read32(store.storage_area(5).linear()), 0x20000010u);
    uint16_t before = m.dos().largest_free_block();
    // All counts zero gives the areas back, so the largest free DOS block may not shrink.
    store.rebuild_variable_storage({}, {});
    EXPECT_TRUE(store.storage_area(1).is_null());
    EXPECT_GE(m.dos().largest_free_block(), before);
}
