// String operations over the string store: who releases which temporary,
// assignment without copying, the bounds of the substring functions, search,
// case, repetition limits, the in-place statements, radix and number text,
// VAL and VAL?, the binary forms, memory, date and time, and a stress run.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "machine/machine.h"
#include "errors/run_error.h"
#include "runtime/memory/array_store.h"
#include "runtime/memory/raw_words.h"
#include "runtime/memory/string_functions.h"
#include "runtime/memory/string_store.h"
#include "stress_mode.h"

using namespace lyn::runtime;
using namespace lyn::runtime::memory;
using lyn::machine::FarPtr;
using lyn::machine::Machine;

namespace {

using lyn::runtime::memory::test_support::StressMode;

// A store with a block of string variables holding "". Every test ends with no
// temporary slot in use: a function that forgets to release shows up there.
class StringFunctionsTest : public ::testing::Test {
protected:
    // A variable takes four bytes and allocate counts paragraphs of 16, so 64 variables need 64 *
    // 4 / 16 = 16 paragraphs. Keep this a multiple of 4, or the division rounds down and the last
    // variables fall outside the block.
    static constexpr int kVariables = 64;

    void SetUp() override {
        ASSERT_TRUE(store.initialise());
        auto block = m.dos().allocate(kVariables * 4 / 16);
        ASSERT_TRUE(block.ok());
        variables = block.value;
        // A variable is a far pointer to its string block. Some tests use one as "" without
        // assigning it first, so the pointers must name the shared empty string before the test
        // body runs.
        for (int i = 0; i < kVariables; ++i) m.memory().write32(var(i), store.empty_string().as_u32());
    }
    void TearDown() override { EXPECT_EQ(temporaries_in_use(), 0); }

    int temporaries_in_use() {
        int used = 0;
        // A slot holding 0 is free. A temporary of length 0 still has a nonzero pointer in its
        // slot, so a forgotten "" is counted like any other.
        for (int i = 0; i < StringStore::kTemporarySlots; ++i) used += m.memory().read32(store.temporary_slot(i)) != 0;
        return used;
    }
    // FarPtr is written offset first, then segment: var(3) is offset 12 in the variables' segment.
    FarPtr var(int i) const { return {static_cast<uint16_t>(i * 4), variables}; }
    // The owner may be a variable or a temporary slot, because both hold the far pointer of their
    // block. Comparing two results shows whether a string was moved, copied or left in place.
    FarPtr block_of(FarPtr owner) { return FarPtr::from_u32(m.memory().read32(owner)); }
    // Returns the address of the slot, not of the characters. The function that receives it as an
    // argument is expected to release it; a test that keeps it must release it itself. The length
    // is cut to 16 bits, so pass fewer than 65536 characters.
    FarPtr tmp(const std::string& s) {
        return make_temporary(store, reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint16_t>(s.size()));
    }
    FarPtr set(int i, const std::string& s) {
        store.assign(var(i), reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint16_t>(s.size()));
        return var(i);
    }
    // Copies by length, so zero bytes inside the string survive. It releases nothing, which makes
    // it the right reader for variables.
    std::string text(FarPtr owner) {
        StringValue v = store.value(owner);
        return std::string(reinterpret_cast<const char*>(v.chars), v.length);
    }
    // The text of a result, which is released.
    std::string take(FarPtr result) {
        // The copy must come before the release, as the slot's pointer is gone afterwards. A
        // function may return one of its arguments, so the result can be a variable;
        // release_temporary leaves that alone, and the variable stays readable.
        std::string s = text(result);
        store.release_temporary(result);
        return s;
    }
    // Returns the error number, or 0 when the action finishes. Only the error path releases
    // temporaries, so an action that may succeed has to release its own result. The clean-up also
    // hides what the failing function left behind: a test of release before an error needs its own
    // catch.
    int run_error(auto&& action) {
        try {
            action();
        } catch (const RunError& e) {
            store.release_all_temporaries();  // as the error handler does
            return e.number;
        }
        return 0;
    }

    // The store is built on this machine, so the machine must be declared before it: members are
    // constructed in this order and destroyed in reverse.
    Machine m;
    StringStore store{m};
    uint16_t variables = 0;
};

// ==== Core operations ====

TEST_F(StringFunctionsTest, AssigningATemporaryTakesItsBlockWithoutCopying) {
    FarPtr t = tmp("hello");
    FarPtr block = block_of(t);
    assign_string(store, var(0), t);
    // The variable now holds the very block the temporary had. TearDown checks the other half of
    // the hand-over, that the slot was emptied.
    EXPECT_EQ(block_of(var(0)), block);
    EXPECT_EQ(text(var(0)), "hello");

    // Same length from another variable: copied into the block it has.
    set(1, "world");
    assign_string(store, var(0), var(1));
    EXPECT_EQ(block_of(var(0)), block);
    EXPECT_EQ(text(var(0)), "world");
    EXPECT_NE(block_of(var(1)), block);

    // Another length: a block of its own, the source untouched.
    set(1, "longer text");
    assign_string(store, var(0), var(1));
    EXPECT_NE(block_of(var(0)), block_of(var(1)));
    EXPECT_EQ(text(var(0)), "longer text");
    set(1, "other text!");
    // The new text has 11 characters like the old one, so var(1) is overwritten in its own block.
    // If the assignment above had shared that block, var(0) would change here too.
    EXPECT_EQ(text(var(0)), "longer text");

    // Source and target are one owner, so giving up the old block before reading the source would
    // lose the text.
    assign_string(store, var(0), var(0));
    EXPECT_EQ(text(var(0)), "longer text");
    assign_string(store, var(0), tmp(""));
    // Assigning an empty temporary leaves the variable on the shared empty string, not on a block
    // of length 0 of its own.
    EXPECT_EQ(block_of(var(0)), store.empty_string());
}

TEST_F(StringFunctionsTest, ConcatenationReturnsAnArgumentWhenTheOtherIsEmpty) {
    set(0, "abc");
    // The result is the variable itself and no copy, so there is nothing to take. The empty
    // temporary has to be released inside concatenate, or TearDown finds its slot in use.
    EXPECT_EQ(concatenate(store, var(0), tmp("")), var(0));
    FarPtr t = tmp("xyz");
    // The temporary comes back as the result and is therefore still alive; the next statement
    // passes it on, and that call releases it.
    EXPECT_EQ(concatenate(store, var(1), t), t);  // var(1) is ""
    EXPECT_EQ(take(concatenate(store, var(0), t)), "abcxyz");
    // Both arguments are the same variable, so its characters are read twice and the variable must
    // stay as it is.
    EXPECT_EQ(take(concatenate(store, var(0), var(0))), "abcabc");
}

TEST_F(StringFunctionsTest, ResultsOfMoreThan32760CharactersRaise13) {
    set(0, std::string(32000, 'a'));
    set(1, std::string(760, 'b'));
    // 32000 + 760 = 32760 is the longest result allowed. With 761 characters in var(1) the sum is
    // 32761 and the same call raises.
    FarPtr joined = concatenate(store, var(0), var(1));
    EXPECT_EQ(store.length(joined), 32760);
    store.release_temporary(joined);
    set(1, std::string(761, 'b'));
    EXPECT_EQ(run_error([&] { concatenate(store, var(0), var(1)); }), lyn::err::string_too_long);

    EXPECT_EQ(store.length(var(0)), 32000);
    struct Case {
        const char* what;
        std::function<FarPtr()> call;
        int error;
    };
    // An error of 0 means the call succeeds. For STRING$ both the count and the product are
    // limited: 16381 * 2 = 32762 is too long although the count is small, 65535 copies of "" are
    // accepted because the result is empty, and 65536 copies of "" still raise. The two STR$ forms
    // have different width limits: 201 raises in one, while 600 passes in the other.
    const Case cases[] = {
        {"SPACE$ 32760", [&] { return string_space(store, 32760); }, 0},
        {"SPACE$ 32761", [&] { return string_space(store, 32761); }, 13},
        {"SPACE$ -1", [&] { return string_space(store, -1); }, 13},
        {"STRING$ code", [&] { return string_of_code(store, 32761, 65); }, 13},
        {"STRING$ negative", [&] { return string_repeat(store, -1, tmp("a")); }, 13},
        {"STRING$ above 65535", [&] { return string_repeat(store, 65536, tmp("")); }, 13},
        {"STRING$ product", [&] { return string_repeat(store, 16381, tmp("ab")); }, 13},
        {"STRING$ of \"\"", [&] { return string_repeat(store, 65535, tmp("")); }, 0},
        {"PEEK$ too long",
         [&] {
             return string_peek(store, m.memory(), {0, 0}, 32761);
         },
         13},
        {"STR$ width 201", [&] { return string_str_width(store, 1, 201, 15); }, 13},
        {"STR$ width 600", [&] { return string_str_fixed(store, 1, 600, 2); }, 0},
        {"STR$ width 601", [&] { return string_str_fixed(store, 1, 601, 2); }, 13},
    };
    for (const Case& c : cases) {
        // The result is released inside the action, since run_error cleans up only after an error.
        // When the call raises, the release is not reached and the handler path drops the
        // arguments.
        int e = run_error([&] { store.release_temporary(c.call()); });
        EXPECT_EQ(e, c.error) << c.what;
    }
}

TEST_F(StringFunctionsTest, ComparisonIsUnsignedWithTheShorterPrefixFirst) {
    struct Case {
        std::string a, b;
        int sign;
    };
    // The results are exactly -1, 0 or 1. The pairs with \x80 and \xff tell unsigned from signed
    // bytes: 0x80 is 128 and sorts after 0x7f, but as a signed char it would be -128 and sort
    // before it.
    const Case cases[] = {
        {"ab", "abc", -1}, {"abc", "abd", -1}, {"b", "abc", 1},     {"abc", "abc", 0},
        {"", "", 0},       {"", "a", -1},      {"\x80", "\x7f", 1}, {"a\xff", "a\x01", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(compare_strings(store, tmp(c.a), tmp(c.b)), c.sign) << c.a << "/" << c.b;

    set(0, "ab");
    set(1, "abc");
    struct Rel {
        Relation relation;
        int32_t result;
    };
    // Relations give -1 for true and 0 for false. With "ab" against "abc", NotEqual, Less and
    // LessEqual are true.
    for (Rel r : {Rel{Relation::Equal, 0}, Rel{Relation::NotEqual, -1}, Rel{Relation::Less, -1},
                  Rel{Relation::LessEqual, -1}, Rel{Relation::Greater, 0}, Rel{Relation::GreaterEqual, 0}})
        EXPECT_EQ(string_relation(store, var(0), var(1), r.relation), r.result);

    // The temporary that loses, "b", has to be released by string_min itself; take() releases only
    // the one returned.
    EXPECT_EQ(take(string_min(store, tmp("b"), tmp("abc"))), "abc");
    EXPECT_EQ(take(string_max(store, var(0), tmp("abc"))), "abc");
    // Between two variables the winner is returned as it is, without a copy. A caller that needs a
    // string of its own must copy it.
    EXPECT_EQ(string_min(store, var(0), var(1)), var(0));
}

TEST_F(StringFunctionsTest, SwapExchangesBlocksAndOwners) {
    set(0, "first");
    set(1, "second one");
    FarPtr a = block_of(var(0)), b = block_of(var(1));
    // The two lengths differ, so the texts could not be exchanged inside their old blocks; the
    // block pointers change places instead.
    swap_strings(store, var(0), var(1));
    EXPECT_EQ(block_of(var(0)), b);
    EXPECT_EQ(block_of(var(1)), a);
    store.compact(0);  // the owner links were rewritten, so compaction keeps both
    EXPECT_EQ(text(var(0)), "second one");
    EXPECT_EQ(text(var(1)), "first");
}

// ==== Parts of a string ====

TEST_F(StringFunctionsTest, LeftRightMidBounds) {
    set(0, "abc");
    struct Case {
        const char* what;
        std::function<FarPtr(FarPtr)> call;
        const char* result;
    };
    // Counts are unsigned, so -1 arrives as 4294967295 and means the whole string. 65536 checks
    // that the count is not cut to 16 bits, which would make it 0 and give "". The position of
    // MID$ is signed and starts at 1: values below 1 act as 1, and a position past the end gives
    // "". A count beyond the end is clipped, so 2,99 on "abc" gives "bc".
    const Case cases[] = {
        {"LEFT$(a)", [&](FarPtr a) { return string_left(store, a, 1); }, "a"},
        {"LEFT$ 2", [&](FarPtr a) { return string_left(store, a, 2); }, "ab"},
        {"LEFT$ 0", [&](FarPtr a) { return string_left(store, a, 0); }, ""},
        {"LEFT$ -1", [&](FarPtr a) { return string_left(store, a, static_cast<uint32_t>(-1)); }, "abc"},
        {"LEFT$ 65536", [&](FarPtr a) { return string_left(store, a, 65536); }, "abc"},
        {"RIGHT$(a)", [&](FarPtr a) { return string_right(store, a, 1); }, "c"},
        {"RIGHT$ 2", [&](FarPtr a) { return string_right(store, a, 2); }, "bc"},
        {"RIGHT$ 0", [&](FarPtr a) { return string_right(store, a, 0); }, ""},
        {"RIGHT$ -5", [&](FarPtr a) { return string_right(store, a, static_cast<uint32_t>(-5)); }, "abc"},
        {"MID$ 0", [&](FarPtr a) { return string_mid(store, a, 0); }, "abc"},
        {"MID$ -7", [&](FarPtr a) { return string_mid(store, a, -7); }, "abc"},
        {"MID$ 2", [&](FarPtr a) { return string_mid(store, a, 2); }, "bc"},
        {"MID$ 3", [&](FarPtr a) { return string_mid(store, a, 3); }, "c"},
        {"MID$ 4", [&](FarPtr a) { return string_mid(store, a, 4); }, ""},
        {"MID$ 2,1", [&](FarPtr a) { return string_mid(store, a, 2, 1); }, "b"},
        {"MID$ 2,0", [&](FarPtr a) { return string_mid(store, a, 2, 0); }, ""},
        {"MID$ 2,-1", [&](FarPtr a) { return string_mid(store, a, 2, static_cast<uint32_t>(-1)); }, "bc"},
        {"MID$ 2,99", [&](FarPtr a) { return string_mid(store, a, 2, 99); }, "bc"},
        {"MID$ huge p", [&](FarPtr a) { return string_mid(store, a, 0x7FFFFFFF); }, ""},
    };
    for (const Case& c : cases) {
        // Each row runs on three kinds of argument. A variable must survive the call, a temporary
        // must be released or become the result, and "" has to give "" for every position and
        // count in the table.
        EXPECT_EQ(take(c.call(var(0))), c.result) << c.what << " of a variable";
        EXPECT_EQ(take(c.call(tmp("abc"))), c.result) << c.what << " of a temporary";
        EXPECT_EQ(take(c.call(tmp(""))), "") << c.what << " of \"\"";
    }
    EXPECT_EQ(text(var(0)), "abc");
    // The whole string comes back as itself, without allocating.
    FarPtr t = tmp("abc");
    // Since the result is the argument, the temporary is still in use after each of these calls.
    // It can be passed three times and is released once at the end.
    EXPECT_EQ(string_left(store, t, 3), t);
    EXPECT_EQ(string_mid(store, t, 1), t);
    EXPECT_EQ(string_trim(store, t), t);
    store.release_temporary(t);
}

TEST_F(StringFunctionsTest, TrimRemovesOnlyCode32) {
    struct Case {
        std::string in;
        TrimSides sides;
        std::string out;
    };
    // Blanks between characters stay and a string of blanks shrinks to "". Tabs are not trimmed,
    // even at the ends.
    const Case cases[] = {
        {"  a b  ", TrimSides::Both, "a b"},       {"  a b  ", TrimSides::Leading, "a b  "},
        {"  a b  ", TrimSides::Trailing, "  a b"}, {"    ", TrimSides::Both, ""},
        {"\ta\t", TrimSides::Both, "\ta\t"},       {"", TrimSides::Both, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(take(string_trim(store, tmp(c.in), c.sides)), c.out) << "[" << c.in << "]";
}

TEST_F(StringFunctionsTest, InstrAndRinstr) {
    struct Case {
        bool reverse;
        std::string a, b;
        int32_t s, result;
    };
    // Positions count from 1, and 0 means not found. For INSTR, s is the first position tried and
    // values below 1 act as 1; the result counts from the start of a, so "c" from 4 in "abcabc" is
    // 6. For RINSTR, s is the last position where a match may begin: "b" stands at 2 and 5, so s =
    // 4 gives 2 and s = 5 gives 5, while -1 searches from the end. An empty b is not found by
    // either. "aaab" with "aab" needs a new attempt at position 2 after a partial match at 1.
    const Case cases[] = {
        {false, "abcabc", "c", 4, 6},   {false, "abcabc", "c", 0, 3},   {false, "abcabc", "c", -3, 3},
        {false, "abc", "", 0, 0},       {false, "", "", 0, 0},          {false, "abcabc", "bc", 5, 5},
        {false, "abcabc", "bc", 6, 0},  {false, "abcabc", "bc", 99, 0}, {false, "ab", "abc", 0, 0},
        {false, "aaab", "aab", 0, 2},   {false, "abcabc", "x", 0, 0},   {true, "abcabc", "b", -1, 5},
        {true, "abcabc", "b", 4, 2},    {true, "abcabc", "b", 5, 5},    {true, "abcabc", "bc", 5, 5},
        {true, "abcabc", "abc", 1, 1},  {true, "abcabc", "", -1, 0},    {true, "abcabc", "x", -1, 0},
        {true, "abcabc", "abc", 99, 4}, {true, "ab", "abc", -1, 0},
    };
    for (const Case& c : cases) {
        // The searches return a number, so both temporaries must be released inside them. Fresh
        // ones are made for every row.
        int32_t got =
            c.reverse ? string_rinstr(store, tmp(c.a), tmp(c.b), c.s) : string_instr(store, tmp(c.a), tmp(c.b), c.s);
        EXPECT_EQ(got, c.result) << (c.reverse ? "RINSTR(" : "INSTR(") << c.a << ", " << c.b << ", " << c.s << ")";
    }
}

// ==== Case, reversal, translation ====

TEST_F(StringFunctionsTest, CaseMapsAndTheCodePagePairs) {
    // The characters { and @ lie just outside the letters, { after z and @ before A, so a range
    // check that is off by one changes them. The bytes 0x81 and 0x9A, and 0x87 and 0x80, are lower
    // and upper case of each other only in the code page maps; the plain maps leave them alone.
    const std::string mixed = "aZ\x81\x9A\x87\x80{@";
    struct Case {
        CaseMap map;
        std::string out;
    };
    const Case cases[] = {
        {CaseMap::Upper, "AZ\x81\x9A\x87\x80{@"},
        {CaseMap::Lower, "az\x81\x9A\x87\x80{@"},
        {CaseMap::UpperCodePage, "AZ\x9A\x9A\x80\x80{@"},
        {CaseMap::LowerCodePage, "az\x81\x81\x87\x87{@"},
    };
    for (const Case& c : cases) EXPECT_EQ(take(string_case(store, tmp(mixed), c.map)), c.out);

    // A temporary changes in place; a variable is copied first.
    FarPtr t = tmp("abc");
    // Changing in place means the same slot is returned, so there is no second temporary to
    // release.
    EXPECT_EQ(string_case(store, t, CaseMap::Upper), t);
    EXPECT_EQ(take(t), "ABC");
    set(0, "abc");
    EXPECT_EQ(take(string_case(store, var(0), CaseMap::Upper)), "ABC");
    // Had the map been applied in the variable's own block, the variable would now read "ABC".
    EXPECT_EQ(text(var(0)), "abc");

    t = tmp("abcd");
    // Four characters here and three below cover both an even length and an odd one, where the
    // middle character stays where it is.
    EXPECT_EQ(string_mirror(store, t), t);
    EXPECT_EQ(take(t), "dcba");
    EXPECT_EQ(take(string_mirror(store, var(0))), "cba");
    EXPECT_EQ(text(var(0)), "abc");
}

TEST_F(StringFunctionsTest, XlateThroughAnIntegerArray) {
    auto block = m.dos().allocate(3);
    ASSERT_TRUE(block.ok());
    // Three paragraphs hold three array descriptors of 16 bytes each. Filling them with zeros
    // matters most for the third: it is not passed to create_1d and stands for an array without
    // dimensions.
    m.memory().fill(uint32_t{block.value} << 4, 0, 48);
    FarPtr table{0, block.value}, small{16, block.value}, undimensioned{32, block.value};
    ArrayStore arrays(m, store);
    arrays.create_1d(table, ElementType::Int16, 255, 0);
    // The table has 256 entries, one for each byte code. The high byte 0x12 must be ignored: 'h'
    // is 0x68, its entry is 0x1248, and the low byte 0x48 is 'H'.
    for (uint32_t i = 0; i < 256; ++i)
        m.memory().write16(element_address(m.memory(), table, i, ElementType::Int16),
                           static_cast<uint16_t>(0x1200 + (i >= 'a' && i <= 'z' ? i - 32 : i)));
    EXPECT_EQ(take(string_xlate(store, m.memory(), tmp("hello, World"), table, ElementType::Int16)), "HELLO, WORLD");

    // This array ends at index 254, one entry short of covering every byte code, and is refused
    // with error 20 even though the string is only "x".
    arrays.create_1d(small, ElementType::Int16, 254, 0);
    // The string argument is released before the error, not left to the handler.
    auto error_of = [&](FarPtr array) {
        try {
            string_xlate(store, m.memory(), tmp("x"), array, ElementType::Int16);
        } catch (const RunError& error) {
            return static_cast<int>(error.number);
        }
        return 0;
    };
    EXPECT_EQ(error_of(small), 20);
    // This check works only because error_of does not clean up. With run_error the count would be
    // 0 whatever string_xlate left behind.
    EXPECT_EQ(temporaries_in_use(), 0);
    EXPECT_EQ(error_of(undimensioned), 8);
    EXPECT_EQ(temporaries_in_use(), 0);
}

// ==== Repetition, characters ====

TEST_F(StringFunctionsTest, RepetitionAndCharacters) {
    EXPECT_EQ(take(string_space(store, 3)), "   ");
    EXPECT_EQ(take(string_space(store, 0)), "");
    // Only the low byte of the code counts: 65 + 256 = 321 gives 'A' again.
    EXPECT_EQ(take(string_of_code(store, 2, 65 + 256)), "AA");
    EXPECT_EQ(take(string_repeat(store, 3, tmp("ab"))), "ababab");
    EXPECT_EQ(take(string_repeat(store, 0, tmp("ab"))), "");
    // 16380 * 2 = 32760, exactly the longest string.
    EXPECT_EQ(take(string_repeat(store, 16380, tmp("ab"))).size(), 32760u);

    struct Chr {
        int32_t n;
        uint8_t code;
    };
    // The code is taken modulo 256, so 256 becomes 0 and -1 becomes 255. Code 0 still makes a
    // string of length 1, which the length check below tells from "".
    for (Chr c : {Chr{0, 0}, Chr{255, 255}, Chr{256, 0}, Chr{-1, 255}, Chr{65, 65}}) {
        FarPtr r = string_chr(store, c.n);
        ASSERT_EQ(store.length(r), 1);
        EXPECT_EQ(string_asc(store, r), c.code) << c.n;
    }
    // An empty string has no first character and gives 0, the same answer as for a string that
    // starts with code 0.
    EXPECT_EQ(string_asc(store, tmp("")), 0);
    EXPECT_EQ(string_len(store, tmp("four")), 4);
    EXPECT_EQ(string_len(store, var(0)), 0);
}

// ==== Statements ====

TEST_F(StringFunctionsTest, LsetRsetAndMidStatementKeepTheLength) {
    struct Case {
        const char* what;
        std::string before;
        std::function<void(FarPtr)> statement;
        std::string after;
    };
    // LSET fills up with blanks on the right and RSET on the left, but both keep the first
    // characters of a source that is too long. The MID$ statement writes no further than the end
    // of the target: "XYZ" at 5 in "abcdef" has room for "XY". Position 0 acts as 1, a position
    // past the end changes nothing, and kMidRest sets no limit of its own.
    const Case cases[] = {
        {"LSET short", "abcdef", [&](FarPtr a) { string_lset(store, a, tmp("xy")); }, "xy    "},
        {"LSET long", "abc", [&](FarPtr a) { string_lset(store, a, tmp("wxyz")); }, "wxy"},
        {"RSET short", "abcdef", [&](FarPtr a) { string_rset(store, a, tmp("xy")); }, "    xy"},
        {"RSET long", "xyz", [&](FarPtr a) { string_rset(store, a, tmp("abcdef")); }, "abc"},
        {"RSET \"\"", "", [&](FarPtr a) { string_rset(store, a, tmp("abc")); }, ""},
        {"MID$ 2", "abcdef", [&](FarPtr a) { string_mid_assign(store, a, 2, kMidRest, tmp("XY")); }, "aXYdef"},
        {"MID$ 0", "abcdef", [&](FarPtr a) { string_mid_assign(store, a, 0, kMidRest, tmp("XY")); }, "XYcdef"},
        {"MID$ n=1", "abcdef", [&](FarPtr a) { string_mid_assign(store, a, 2, 1, tmp("XY")); }, "aXcdef"},
        {"MID$ end", "abcdef", [&](FarPtr a) { string_mid_assign(store, a, 5, kMidRest, tmp("XYZ")); }, "abcdXY"},
        {"MID$ past", "abc", [&](FarPtr a) { string_mid_assign(store, a, 4, kMidRest, tmp("XYZ")); }, "abc"},
        {"MID$ \"\"", "", [&](FarPtr a) { string_mid_assign(store, a, 1, kMidRest, tmp("XYZ")); }, ""},
    };
    for (const Case& c : cases) {
        set(0, c.before);
        // The statements must write into the block the variable already has. For a target of ""
        // that is the shared empty string, so nothing may be written there.
        FarPtr block = block_of(var(0));
        c.statement(var(0));
        EXPECT_EQ(text(var(0)), c.after) << c.what;
        EXPECT_EQ(block_of(var(0)), block) << c.what;
    }
    set(0, "abc");
    // Source and target share one block here, and the text has to come through unchanged.
    string_lset(store, var(0), var(0));
    EXPECT_EQ(text(var(0)), "abc");
}

// ==== Radix, decimal and number text ====

TEST_F(StringFunctionsTest, RadixAndDecimalText) {
    struct Case {
        std::function<FarPtr()> call;
        const char* text;
    };
    // A width keeps the rightmost characters: 4096 is 1000 in hex, so width 2 gives "00". Radix
    // and DEC$ fill with zeros after any sign, STR$ with blanks, and a width of 0 gives "". In
    // string_str_fixed a negative d acts as 0, and -2.5 then rounds away from zero to -3. With w =
    // 3, d = 9 is cut to 3, so 2.5 becomes "2.500" and its last three characters are "500".
    const Case cases[] = {
        {[&] { return string_radix(store, 255, kHexBits); }, "FF"},
        {[&] { return string_radix(store, 0, kHexBits); }, "0"},
        {[&] { return string_radix(store, 0xFFFFFFFFu, kHexBits); }, "FFFFFFFF"},  // HEX$(-1)
        {[&] { return string_radix(store, 0xFFFFFFFFu, kOctalBits); }, "37777777777"},
        {[&] { return string_radix(store, 5, kBinaryBits); }, "101"},
        {[&] { return string_radix_width(store, 255, kHexBits, 4); }, "00FF"},
        {[&] { return string_radix_width(store, 4096, kHexBits, 2); }, "00"},
        {[&] { return string_radix_width(store, 1, kHexBits, 0); }, ""},
        {[&] { return string_radix_width(store, 1, kHexBits, -3); }, ""},
        {[&] { return string_radix_width(store, 1, kBinaryBits, 99); }, "000000000000000000000000000000000000001"},
        {[&] { return string_dec(store, -2147483647 - 1); }, "-2147483648"},
        {[&] { return string_dec(store, 42); }, "42"},
        {[&] { return string_dec_width(store, -5, 4); }, "-005"},
        {[&] { return string_dec_width(store, 123, 5); }, "00123"},
        {[&] { return string_dec_width(store, 12345, 3); }, "345"},
        {[&] { return string_dec_width(store, -5, 1); }, "-"},
        {[&] { return string_str(store, 0.5, 15); }, "0.5"},
        {[&] { return string_str(store, 1e13, 15); }, "1.0E+013"},
        {[&] { return string_str(store, 2.0 / 3.0, 4); }, "0.6667"},
        {[&] { return string_str_width(store, 12345, 3, 15); }, "345"},
        {[&] { return string_str_width(store, -1.5, 6, 15); }, "  -1.5"},
        {[&] { return string_str_width(store, 7, 0, 15); }, ""},
        {[&] { return string_str_fixed(store, 3.14159, 7, 2); }, "   3.14"},
        {[&] { return string_str_fixed(store, 2.5, 3, 9); }, "500"},  // d clamped to w
        {[&] { return string_str_fixed(store, -2.5, 5, -1); }, "   -3"},
    };
    // The rows carry no names, so a failure reports the row's index, counted from 0.
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(take(cases[i].call()), cases[i].text) << "case " << i;
}

TEST_F(StringFunctionsTest, ValAndItsCount) {
    struct Case {
        std::string text;
        double value;
        int32_t count;
    };
    // The count is the number of characters used, leading blanks included, so "  &HFF" gives 6. A
    // prefix without digits gives 0 for both. Hex reading stops after eight digits, which is why
    // "&H123456789" has value 0x12345678 and count 10, and eight F's read as the signed value -1.
    // A plain & means hex, and &O or &q octal.
    const Case cases[] = {
        {"  &HFF", 255, 6},     {"&hff", 255, 4},
        {"$1F", 31, 3},         {"%101", 5, 4},
        {"&X11", 3, 4},         {"&O17", 15, 4},
        {"&q17", 15, 4},        {"&FF", 255, 3},
        {"&HFFFFFFFF", -1, 10}, {"&H123456789", 0x12345678, 10},
        {"&H", 0, 0},           {"&G", 0, 0},
        {"1.5D2", 150, 5},      {"-2.5e1x", -25, 6},
        {"+.5", 0.5, 3},        {"  12 34", 12, 4},
        {"abc", 0, 0},          {"", 0, 0},
        {"   ", 0, 0},          {"-", 0, 0},
        {"1E1001", 0, 6},       {"1e-400", 0, 6},
        {"0.1", 0.1, 3},        {"123456789012345678901234567890", 1.2345678901234568e29, 30},
    };
    for (const Case& c : cases) {
        // Value and count come from two separate calls, and each one releases its argument, so the
        // text is made twice.
        EXPECT_EQ(string_val(store, tmp(c.text)), c.value) << "[" << c.text << "]";
        EXPECT_EQ(string_val_count(store, tmp(c.text)), c.count) << "[" << c.text << "]";
    }
    // The string's end stops the scan, whatever the store holds after it.
    set(0, "12");
    set(1, "34");
    EXPECT_EQ(string_val(store, var(0)), 12);
    // The final value decides about overflow, not the size of the exponent or the number of
    // digits. 320 nines exceed the range of a double without any exponent, while the two long
    // fractions below, with exponents 300 and 20, do not. A result too small for a double is no
    // error either.
    EXPECT_EQ(run_error([&] { string_val(store, tmp("1E400")); }), lyn::err::overflow);
    EXPECT_EQ(run_error([&] { string_val(store, tmp(std::string(320, '9'))); }), lyn::err::overflow);
    EXPECT_EQ(run_error([&] { string_val(store, tmp("0.00000000000000000000000000000000000000001E300")); }), 0);
    EXPECT_EQ(run_error([&] { string_val(store, tmp("0." + std::string(400, '0') + "1E20")); }), 0);
}

// ==== Binary forms ====

TEST_F(StringFunctionsTest, BinaryFormsRoundTripAndShortStringsGiveZero) {
    // CVI returns the two bytes as an unsigned number, so -1 comes back as 65535. CVL, two lines
    // down, keeps the sign.
    EXPECT_EQ(string_cvi(store, string_mki(store, -1)), 65535);
    EXPECT_EQ(string_cvi(store, string_mki(store, 0x12345678)), 0x5678);
    EXPECT_EQ(string_cvl(store, string_mkl(store, -123456789)), -123456789);
    EXPECT_EQ(string_cvd(store, string_mkd(store, -1.0 / 3.0)), -1.0 / 3.0);
    // 0.1 is rounded to a float when stored, so the exact comparison has to be with 0.1f widened
    // to double, not with 0.1.
    EXPECT_EQ(string_cvs(store, string_mks(store, 0.1)), static_cast<double>(0.1f));
    // 1e39 is above the largest float, about 3.4e38, and raises error 5. The MBF conversions treat
    // such values differently and clamp them.
    EXPECT_EQ(run_error([&] { string_mks(store, 1e39); }), 5);
    // The MBF double has more mantissa bits than the IEEE double, so values inside its smaller
    // exponent range come back exactly.
    for (double x : {1.0, -1.0, 0.5, 10.0, 1e30, -3.75e-20, 0.0})
        EXPECT_EQ(string_cvdmbf(store, string_mkdmbf(store, x)), x) << x;
    EXPECT_EQ(string_cvsmbf(store, string_mksmbf(store, 0.1)), static_cast<double>(0.1f));

    // Each string in this group is shorter than the type needs: 2 bytes for CVI, 4 for the long
    // and single forms, 8 for the doubles. That gives 0 and no error.
    EXPECT_EQ(string_cvi(store, tmp("x")), 0);
    EXPECT_EQ(string_cvl(store, tmp("xyz")), 0);
    EXPECT_EQ(string_cvs(store, tmp("xyz")), 0);
    EXPECT_EQ(string_cvd(store, tmp("1234567")), 0);
    EXPECT_EQ(string_cvsmbf(store, tmp("")), 0);
    EXPECT_EQ(string_cvdmbf(store, tmp("1234567")), 0);
    EXPECT_EQ(string_cvi(store, tmp("\x01\x02zz")), 0x0201);  // only the first bytes count
}

TEST_F(StringFunctionsTest, MbfBytesAndLimits) {
    struct Case {
        double x;
        uint8_t bytes[4];
    };
    // The low byte comes first, the exponent is the last byte, and the sign is the top bit of the
    // byte before it. 10 is 1.25 * 2^3: the exponent is 0x81 + 3 = 0x84 and the fraction 0.25
    // gives 0x20. Values too small become zero, and values too large become the largest number of
    // the same sign.
    const Case cases[] = {
        {1.0, {0x00, 0x00, 0x00, 0x81}},
        {-1.0, {0x00, 0x00, 0x80, 0x81}},
        {0.5, {0x00, 0x00, 0x00, 0x80}},
        {10.0, {0x00, 0x00, 0x20, 0x84}},
        {0.0, {0, 0, 0, 0}},
        {1e-60, {0, 0, 0, 0}},
        {1e60, {0xFF, 0xFF, 0x7F, 0xFF}},
        {-1e60, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        uint8_t out[4];
        to_mbf_single(c.x, out);
        EXPECT_EQ(std::memcmp(out, c.bytes, 4), 0) << c.x;
    }
    uint8_t d[8];
    to_mbf_double(-2.0, d);
    const uint8_t minus_two[8] = {0, 0, 0, 0, 0, 0, 0x80, 0x82};
    EXPECT_EQ(std::memcmp(d, minus_two, 8), 0);
    to_mbf_double(1e300, d);
    EXPECT_EQ(d[7], 0xFF);
    // The clamped value is the largest MBF number, just above 1.7e38, even though the input was
    // 1e300.
    EXPECT_GT(from_mbf_double(d), 1.7e38);
    // An exponent byte of 0 means zero, whatever the mantissa bytes hold.
    const uint8_t zero_exponent[4] = {0x12, 0x34, 0x56, 0x00};
    EXPECT_EQ(from_mbf_single(zero_exponent), 0.0);

    // IEEE bytes that arithmetic never makes.
    const uint8_t infinity[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0xFF};
    const uint8_t nan[8] = {1, 0, 0, 0, 0, 0, 0xF0, 0x7F};
    const uint8_t denormal[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    // Infinity becomes the largest finite double with its sign kept. NaN and denormal numbers
    // become 0.
    EXPECT_EQ(from_ieee_double(infinity), -1.7976931348623157e308);
    EXPECT_EQ(from_ieee_double(nan), 0.0);
    EXPECT_EQ(from_ieee_double(denormal), 0.0);
}

// ==== Memory, date and time, directories ====

TEST_F(StringFunctionsTest, CharAndPeekOnMemory) {
    auto block = m.dos().allocate(0x1000);
    ASSERT_TRUE(block.ok());
    FarPtr at{0x100, block.value};
    // The length is given as 9 so that the zero in the middle and the text behind it are written
    // too. Reading up to the zero then yields "zero", and reading by length yields all 9 bytes.
    m.memory().write_block(at.linear(), "zero\0rest", 9);
    EXPECT_EQ(take(string_char_read(store, m.memory(), at)), "zero");
    EXPECT_EQ(take(string_peek(store, m.memory(), at, 9)), std::string("zero\0rest", 9));
    EXPECT_EQ(take(string_peek(store, m.memory(), at, 0)), "");

    string_char_write(store, m.memory(), at, tmp("ab"));
    EXPECT_EQ(take(string_char_read(store, m.memory(), at)), "ab");
    // Writing "ab" puts a zero at offset 2, where 'r' was. The 'o' at offset 3 shows that nothing
    // was written beyond that zero.
    EXPECT_EQ(m.memory().read8(at + 3), 'o');

    // The block is 0x1000 paragraphs, a full 64 KB segment. With every byte set to 'x' there is no
    // zero to stop at, so the read must end with an error once the length limit is passed.
    m.memory().fill(uint32_t{block.value} << 4, 'x', 0x10000);
    EXPECT_EQ(run_error([&] { string_char_read(store, m.memory(), {0, block.value}); }), lyn::err::string_too_long);

    // A string's own characters, read while the result's allocation compacts.
    StressMode stress(true);
    set(0, "in the store");
    FarPtr chars = store.chars_address(var(0));
    EXPECT_EQ(take(string_peek(store, m.memory(), chars, 6)), "in the");
}

TEST_F(StringFunctionsTest, DateAndTimeThroughTheMachineClock) {
    struct Case {
        const char* text;
        int year, month, day;
    };
    // The first separator decides the order: a dot means day first, a slash month first, so
    // "3/4.1990" is the 4th of March. Two-digit years from 80 on belong to the 1900s and those up
    // to 79 to the 2000s. Blanks around the text are accepted.
    const Case dates[] = {
        {"24.12.99", 1999, 12, 24}, {"1.2.03", 2003, 2, 1},   {"12/31/79", 2079, 12, 31},
        {"5.6.2010", 2010, 6, 5},   {" 7.8.80 ", 1980, 8, 7}, {"3/4.1990", 1990, 3, 4},
    };
    for (const Case& c : dates) {
        set_date_from_string(store, m.dos(), tmp(c.text));
        auto now = m.dos().date_time();
        EXPECT_EQ(now.year, c.year) << c.text;
        EXPECT_EQ(now.month, c.month) << c.text;
        EXPECT_EQ(now.day, c.day) << c.text;
    }
    set_date_from_string(store, m.dos(), tmp("09.03.2021"));
    // The flag chooses between day.month.year and month/day/year. Both forms print only two digits
    // of the year.
    EXPECT_EQ(take(string_date(store, m.dos(), false)), "09.03.21");
    EXPECT_EQ(take(string_date(store, m.dos(), true)), "03/09/21");

    set_time_from_string(store, m.dos(), tmp("13:05:09,50"));
    std::string time = take(string_time(store, m.dos()));
    // The clock keeps running after it is set to 9.50 seconds, so the next second may already have
    // begun when it is read. The checks below compare only hours and minutes for the same reason.
    EXPECT_TRUE(time == "13:05:09" || time == "13:05:10") << time;
    set_time_from_string(store, m.dos(), tmp("7:3"));
    EXPECT_EQ(take(string_time(store, m.dos())).substr(0, 5), "07:03");
    set_time_from_string(store, m.dos(), tmp("235958"));
    EXPECT_EQ(take(string_time(store, m.dos())).substr(0, 5), "23:59");

    // The rows cover a day and a month out of range, a missing year, a year of three digits, a
    // wrong separator, a 29th of February outside a leap year, and trailing text. The error is -13
    // here, not the 13 of strings that are too long.
    for (const char* bad : {"", "32.1.90", "1.13.90", "1.2", "1.2.345", "1-2-90", "29.2.2023", "1.1.1979x"})
        EXPECT_EQ(run_error([&] { set_date_from_string(store, m.dos(), tmp(bad)); }), -13) << bad;
    // Hundredths are optional, but a comma must be followed by digits, and three of them are too
    // many.
    for (const char* bad : {"", "24:00:00", "12:60", "12:00:00,", "12:00:00,123", "ab"})
        EXPECT_EQ(run_error([&] { set_time_from_string(store, m.dos(), tmp(bad)); }), -13) << bad;
}

TEST(StringDirectory, CurrentDirectoryOfADrive) {
    // The process id keeps test programs running at the same time out of each other's directories.
    auto root = std::filesystem::temp_directory_path() / ("lyn_dir_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "SUB");
    {
        // The inner scope destroys the store and the machine before the host directory behind
        // drive C is removed.
        lyn::machine::MachineConfig config;
        config.drive_c = root.string();
        Machine m(config);
        StringStore store(m);
        ASSERT_TRUE(store.initialise());
        auto text = [&](FarPtr r) {
            StringValue v = store.value(r);
            std::string s(reinterpret_cast<const char*>(v.chars), v.length);
            store.release_temporary(r);
            return s;
        };
        EXPECT_EQ(text(string_dir(store, m.dos(), 0)), "\\");
        ASSERT_TRUE(m.dos().change_directory("SUB").ok());
        EXPECT_EQ(text(string_dir(store, m.dos(), 0)), "\\SUB");
        // Drive 0 is the current drive and 3 is C, counted from A = 1. Both name the same drive
        // here, and the result carries no drive letter.
        EXPECT_EQ(text(string_dir(store, m.dos(), 3)), "\\SUB");
        // -1 and 27 lie on either side of the letters and 300 is far beyond them. 20 would be
        // drive T, which this machine does not have.
        for (int32_t drive : {-1, 20, 27, 300}) {
            int e = 0;
            try {
                string_dir(store, m.dos(), drive);
            } catch (const RunError& error) {
                e = error.number;
            }
            EXPECT_EQ(e, 59) << drive;
        }
    }
    std::filesystem::remove_all(root);
}

// ==== Stress ====

// Every allocation compacts. The arguments get fresh blocks just behind a small
// dead one, so the allocation inside the function under test slides them down
// by less than their length: a host pointer to their characters taken before
// the allocation then reads shifted bytes.
TEST_F(StringFunctionsTest, StressCompactionMovesTheArgumentsUnderTheFunctions) {
    StressMode stress(true);
    auto behind_dead_block = [&](const std::string& a, const std::string& b) {
        // The order of these steps makes the layout. The spacer must exist before the new texts,
        // and the variables must be emptied first, or a text of the same length would be written
        // into its old block in front of the spacer. Releasing the spacer comes last, because any
        // allocation after it would already close the gap.
        FarPtr spacer = tmp("#");
        store.set_empty(var(0));
        store.set_empty(var(1));
        set(0, a);
        set(1, b);
        store.release_temporary(spacer);
    };
    struct Case {
        const char* what;
        std::function<FarPtr()> call;
        std::function<std::string(const std::string&, const std::string&)> expected;
    };
    const Case cases[] = {
        {"a + b", [&] { return concatenate(store, var(0), var(1)); }, [](auto& a, auto& b) { return a + b; }},
        {"LEFT$", [&] { return string_left(store, var(0), 3); }, [](auto& a, auto&) { return a.substr(0, 3); }},
        {"RIGHT$", [&] { return string_right(store, var(0), 3); },
         [](auto& a, auto&) { return a.substr(a.size() - 3); }},
        {"MID$", [&] { return string_mid(store, var(0), 2, 4); }, [](auto& a, auto&) { return a.substr(1, 4); }},
        {"TRIM$", [&] { return string_trim(store, var(1)); }, [](auto&, auto& b) { return b.substr(2, b.size() - 4); }},
        {"STRING$", [&] { return string_repeat(store, 3, var(0)); }, [](auto& a, auto&) { return a + a + a; }},
        {"UCASE$", [&] { return string_case(store, var(0), CaseMap::Upper); },
         [](auto& a, auto&) {
             std::string u = a;
             for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             return u;
         }},
        {"MIRROR$", [&] { return string_mirror(store, var(0)); },
         [](auto& a, auto&) { return std::string(a.rbegin(), a.rend()); }},
        {"copy", [&] { return copy_to_temporary(store, var(1)); }, [](auto&, auto& b) { return b; }},
        {"MIN", [&] { return copy_to_temporary(store, string_min(store, var(0), var(1))); },
         [](auto& a, auto& b) { return std::min(a, b); }},
        {"assign",
         [&] {
             // The copy out of var(2) is made by a second allocation, so the block just assigned
             // is moved or checked once more before its text is compared.
             assign_string(store, var(2), var(0));
             return copy_to_temporary(store, var(2));
         },
         [](auto& a, auto&) { return a; }},
    };
    for (int round = 0; round < 12; ++round) {
        // The text of a grows every round, so the assignment to var(2) cannot reuse the block from
        // the round before and has to allocate. b begins and ends with two blanks for the TRIM$
        // row and sorts before a in the MIN row.
        std::string a = "value" + std::to_string(round) + std::string(static_cast<size_t>(10 + round), 'x') + "!";
        std::string b = "  " + std::to_string(round * 7919) + " end  ";
        for (const Case& c : cases) {
            // The layout is built anew for each row, since the allocation in the row before has
            // already closed the gap.
            behind_dead_block(a, b);
            EXPECT_EQ(take(c.call()), c.expected(a, b)) << c.what << " round " << round;
            // The arguments are variables, so they must read the same after their blocks were
            // moved.
            EXPECT_EQ(text(var(0)), a) << c.what;
            EXPECT_EQ(text(var(1)), b) << c.what;
        }
    }
}

}  // namespace
