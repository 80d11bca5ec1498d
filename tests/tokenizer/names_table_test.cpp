// The names table: look-up and add, spellings, LN and CN, growth and memory
// exhaustion, name recognition by element class and resolution of a line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/machine.h"
#include "errors/run_error.h"
#include "tokenizer/line_tokenizer.h"
#include "tokenizer/names_table.h"

using namespace lyn;
using namespace lyn::tokenizer;

// Exercises the names table directly and then through fresh LineTokenizers. recognise_name turns a
// name in the input into a word of length and column; resolve_names later puts an operand computed
// from the name's index in its place and adds names not yet known. The table outlives these
// tokenizers within a test, so default types and names left by one parse affect the next.
TEST(NamesTable, LookUpAddAndLatestSpelling) {
    NamesTable names;
    EXPECT_EQ(names.look_up_or_add(kind::kDouble, "x"), 0);
    EXPECT_EQ(names.look_up_or_add(kind::kDouble, "total"), 1);
    EXPECT_EQ(names.look_up_or_add(kind::kInt32, "x"), 0);  // every kind has its own list
    EXPECT_EQ(names.look_up_or_add(kind::kDouble, "TOTAL"), 1);
    EXPECT_EQ(names.name(kind::kDouble, 1), "TOTAL");
    EXPECT_EQ(names.look_up_or_add(kind::kDouble, "tot"), 2);  // a prefix is another name
    EXPECT_EQ(names.count(kind::kDouble), 3);
    EXPECT_EQ(names.count(kind::kInt32), 1);
    EXPECT_EQ(names.find(kind::kDouble, "ToTaL"), 1);
    EXPECT_EQ(names.find(kind::kString, "x"), NamesTable::kNotFound);
    // The directory lives in emulated memory: counts at +176, sizes at +220.
    auto& mem = names.machine().memory();
    EXPECT_EQ(mem.read16(names.directory() + 176), 3);
    EXPECT_EQ(mem.read16(names.directory() + 220) % 16, 0);
    names.clear();
    EXPECT_EQ(names.count(kind::kDouble), 0);
    // Clearing drops the list itself as well as the count, so the find below runs on a kind that
    // has no list.
    EXPECT_TRUE(names.name_list(kind::kDouble).is_null());
    EXPECT_EQ(names.find(kind::kDouble, "x"), NamesTable::kNotFound);
}

TEST(NamesTable, LowerNamesOnlyForNewNames) {
    NamesTable names;
    names.set_lower_names(true);
    EXPECT_EQ(names.look_up_or_add(kind::kDouble, "Counter"), 0);
    EXPECT_EQ(names.name(kind::kDouble, 0), "counter");
    // The name is already known, so the lower-case setting does not apply and the spelling just
    // typed replaces "counter".
    EXPECT_EQ(names.look_up_or_add(kind::kDouble, "COUNTER"), 0);
    EXPECT_EQ(names.name(kind::kDouble, 0), "COUNTER");
    names.set_lower_names(false);
    names.look_up_or_add(kind::kDouble, "Other");
    EXPECT_EQ(names.name(kind::kDouble, 1), "Other");
}

TEST(NamesTable, NewNameQuestion) {
    NamesTable names;
    std::vector<std::string> asked;
    bool answer = true;
    names.set_check_new_names(true);
    // The callback holds answer by reference, so the test can switch from accepting to refusing
    // without installing it again.
    names.set_new_name_question([&](std::string_view text) {
        asked.emplace_back(text);
        return answer;
    });
    names.look_up_or_add(kind::kInt32, "n");
    names.look_up_or_add(kind::kByte, "b");
    names.look_up_or_add(kind::kArrayBase + kind::kDouble, "a");
    names.look_up_or_add(kind::kRecordType, "T");
    names.look_up_or_add(kind::kProcedure, "p");
    names.look_up_or_add(kind::kInt32, "N");  // known: not asked
    // The question is a category, a bar and the name with its type mark. The mark of a byte is
    // itself a bar, so it arrives escaped as b\|.
    EXPECT_EQ(asked, (std::vector<std::string>{"New Variable|n%", "New Variable|b\\|", "New Array|a#()",
                                               "New TYPE|T:", "New Procedure|p"}));
    answer = false;
    EXPECT_THROW(names.look_up_or_add(kind::kDouble, "refused"), SyntaxError);
    // The refused name must not stay behind in the list.
    EXPECT_EQ(names.count(kind::kDouble), 0);
}

TEST(NamesTable, ListsGrowInSixteenByteSteps) {
    NamesTable names;
    for (int i = 0; i < 300; ++i) EXPECT_EQ(names.look_up_or_add(kind::kString, "name" + std::to_string(i)), i);
    // Samples every 37th name in the other case, to show that growing the list kept both the
    // entries and their indexes.
    for (int i = 0; i < 300; i += 37) EXPECT_EQ(names.find(kind::kString, "NAME" + std::to_string(i)), i);
    EXPECT_EQ(names.list_size(kind::kString) % 16, 0);
    // At five bytes or more a name, 300 names need at least 1,500 bytes, which whole steps of 16
    // round up to 1,504.
    EXPECT_GE(names.list_size(kind::kString), 300 * 5);
}

TEST(NamesTable, ExhaustedMemoryRaisesOutOfMemoryAndKeepsTheList) {
    machine::Machine m;
    // The table is built on the test's own machine so that the test can use up the memory the
    // lists come from.
    NamesTable names(m);
    names.look_up_or_add(kind::kDouble, "kept");
    while (uint16_t largest = m.dos().largest_free_block()) ASSERT_TRUE(m.dos().allocate(largest).ok());
    int raised = 0;
    try {
        // The current block may still have room for a few names, so the loop goes on until the
        // list has to grow.
        for (int i = 0; i < 100; ++i) names.look_up_or_add(kind::kDouble, "n" + std::to_string(i));
    } catch (const runtime::RunError& e) {
        raised = e.number;
    }
    EXPECT_EQ(raised, lyn::err::out_of_memory);
    // A failed growth must leave the old list in place and readable.
    EXPECT_EQ(names.find(kind::kDouble, "kept"), 0);
    EXPECT_EQ(names.name(kind::kDouble, 0), "kept");
}

TEST(NamesTable, IndexBoundedByTheOperandWord) {
    NamesTable names;
    // Labels take 16 bytes a slot: 4,096 fit in a 16-bit offset.
    for (int i = 0; i < 4096; ++i) names.look_up_or_add(kind::kLabel, "L" + std::to_string(i));
    // The last slot that fits has index 4,095 and offset 65,520. Index 4,096 would need offset
    // 65,536, one more than a 16-bit operand can hold.
    EXPECT_THROW(names.look_up_or_add(kind::kLabel, "one_more"), runtime::RunError);
}

namespace {

struct Recognised {
    // Length in the high byte and column in the low byte; 0 when nothing matched.
    uint16_t word;
    std::string text;
    uint16_t input;
};

Recognised recognise(NamesTable& names, int cls, std::string_view src) {
    LineTokenizer t{names};
    t.rewrite_input(0, 0, src);
    uint16_t w = t.recognise_name(cls);
    return {w, std::string(t.text()), t.input_pos()};
}

}  // namespace

TEST(NameRecognition, ElementClasses) {
    NamesTable names;
    struct Row {
        int cls;
        const char* src;
        int length;        // 0: no match
        const char* text;  // text written on a match
    };
    // A bare name matches class 0 through the default type, while the mark of another type or a
    // following parenthesis refuses it. Class 6 requires the parenthesis and consumes it,
    // shrinking the blanks before it to one. Classes 98 and 99 also require it but leave it
    // unwritten, so "f$ (" gives only "f$ ".
    const Row rows[] = {
        {0, "x", 1, "x"},
        {0, "x#", 1, "x#"},
        {0, "x%", 0, ""},
        {0, "x(", 0, ""},
        {0, "x?", 0, ""},
        {0, "1x", 0, ""},
        {0, "ab_1 + 2", 4, "ab_1 "},
        {1, "n%", 1, "n%"},
        {1, "n", 0, ""},
        {5, "s$", 1, "s$"},
        {4, "b|", 1, "b|"},
        {6, "a(", 1, "a("},
        {6, "a  (", 1, "a ("},
        {6, "a", 0, ""},
        {11, "s$(", 1, "s$("},
        {12, "p", 1, "p"},
        {12, "p$", 0, ""},
        {12, "p(", 0, ""},
        {13, "l:", 1, "l:"},
        {14, "e", 1, "e"},
        {15, "e#", 1, "e#"},
        {16, "e$", 1, "e$"},
        {17, "r.", 1, "r."},
        {18, "r[", 1, "r["},
        {97, "f$", 1, "f$"},
        {97, "f$(", 0, ""},
        {98, "f$ (", 1, "f$ "},
        {99, "f(", 1, "f"},
        {99, "f$(", 0, ""},
        {99, "f", 0, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.src);
        Recognised got = recognise(names, r.cls, r.src);
        EXPECT_EQ(got.word >> 8, r.length);
        if (r.length)
            EXPECT_EQ(got.text, r.text);
        else
            EXPECT_EQ(got.input, 0);
    }
    // After DEFINT a-z a bare name is a 32-bit integer; x# is still a double.
    for (int letter = 0; letter < 26; ++letter) names.set_default_type(letter, kind::kInt32);
    EXPECT_NE(recognise(names, 1, "x").word, 0);
    EXPECT_EQ(recognise(names, 0, "x").word, 0);
    EXPECT_NE(recognise(names, 0, "x#").word, 0);
    // The default type governs bare array names too.
    EXPECT_NE(recognise(names, 7, "a(").word, 0);
}

namespace {

// Parses src as a numeric expression, ends the line and resolves it.
struct Resolved {
    std::vector<uint16_t> words;
    std::vector<NameOccurrence> occurrences;
};

// Name columns are recorded while parsing, before any blanks are inserted in front of the text.
// The adjustment therefore has to be set before resolve_names, or the occurrences would point at
// the old columns.
Resolved resolve(NamesTable& names, std::string_view src, int shift_text = 0) {
    LineTokenizer t{names};
    t.rewrite_input(0, 0, src);
    t.numeric_expression();
    t.emit(0);
    if (shift_text) {
        t.insert_text(0, std::string(static_cast<size_t>(shift_text), ' '));
        t.set_column_adjustment(static_cast<uint8_t>(shift_text));
    }
    t.resolve_names();
    Resolved r;
    for (int i = 0; i < t.token_pos(); ++i) r.words.push_back(t.token_at(i));
    // Copied out because the tokenizer ends with this function.
    r.occurrences.assign(t.occurrences().begin(), t.occurrences().end());
    return r;
}

}  // namespace

TEST(NameResolution, OperandsAreIndexTimesSlotSize) {
    NamesTable names;
    Resolved r = resolve(names, "x+y+n%+m%+w&+v&+a(1)+b(1)+y");
    // x, y: doubles 0 and 8; n%, m%: 0 and 4; w&, v&: 0 and 2; a(), b(): 0 and 16.
    const std::vector<uint16_t> expected = {158, 0, 0, 158, 8, 0, 7, 89, 0,   0, 2, 7, 89, 4,
                                            0,   2, 7, 160, 0, 0, 2, 7,  160, 2, 0, 2, 7};
    // Only the leading words are compared, so the line must be at least that long before the range
    // is built. The arrays come later and are checked through their occurrences.
    ASSERT_GE(r.words.size(), expected.size());
    EXPECT_EQ(std::vector<uint16_t>(r.words.begin(), r.words.begin() + long(expected.size())), expected);
    ASSERT_EQ(r.occurrences.size(), 9u);
    EXPECT_EQ(r.occurrences[6].kind, 6);
    EXPECT_EQ(r.occurrences[6].operand, 0);
    EXPECT_EQ(r.occurrences[7].operand, 16);
    EXPECT_EQ(r.occurrences[8].operand, 8);  // y again: the same slot
    // Length 1 and column 2, the place of the first y in the source.
    EXPECT_EQ(r.occurrences[1].position, (1 << 8) | 2);
    EXPECT_EQ(names.count(kind::kDouble), 2);
}

TEST(NameResolution, RecordPairsAndColumnAdjustment) {
    NamesTable names;
    // q is the second record variable, so its operand is 8. Both elements get 0 because e and f#
    // belong to different kinds, each with its own list. The last 0 is the end word.
    Resolved r = resolve(names, "r.e+q.f#", 5);
    // [634][rec][elem][2] [635][rec][elem] [7]: both records and elements resolved.
    EXPECT_EQ(r.words, (std::vector<uint16_t>{634, 0, 0, 2, 635, 8, 0, 7, 0}));
    ASSERT_EQ(r.occurrences.size(), 4u);
    // r was parsed at column 0 and moved to 5 by the inserted blanks.
    EXPECT_EQ(r.occurrences[0].position, (1 << 8) | 5);
    EXPECT_EQ(r.occurrences[0].kind, kind::kRecordVariable);
    EXPECT_EQ(r.occurrences[1].kind, kind::kElement);
    EXPECT_EQ(r.occurrences[3].kind, kind::kElementDouble);
    EXPECT_EQ(names.name(kind::kRecordVariable, 1), "q");
}

TEST(NameResolution, NewNameAskedOnceAndRefusalFailsTheLine) {
    NamesTable names;
    int asked = 0;
    bool answer = true;
    names.set_check_new_names(true);
    names.set_new_name_question([&](std::string_view) {
        ++asked;
        return answer;
    });
    // The first x is added once accepted, so the second x and the X find it without a question.
    resolve(names, "x+x*X");
    EXPECT_EQ(asked, 1);
    answer = false;
    // x is known from the line before, so only fresh is asked about and the total becomes 2.
    EXPECT_THROW(resolve(names, "x+fresh"), SyntaxError);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(names.find(kind::kDouble, "fresh"), NamesTable::kNotFound);
}
