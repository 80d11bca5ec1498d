// Line tokenizer core: the primitives, the token-line limit and backtracking.
#include <gtest/gtest.h>

#include "tokenizer/line_tokenizer.h"
#include "tokenizer/names_table.h"

using namespace lyn::tokenizer;

namespace {

// Runs f over `line` as the tokenizer would, with the input loaded directly.
struct Core {
    NamesTable names;
    LineTokenizer t{names};
    explicit Core(std::string_view line) { t.rewrite_input(0, 0, line); }
};

}  // namespace

TEST(LineTokenizerCore, BlanksAndCommentsGoToTheText) {
    Core c("  \t x /* note */y // rest");
    c.t.skip_blanks();
    EXPECT_EQ(c.t.peek(), 'x');
    c.t.advance();
    c.t.skip_blanks();
    EXPECT_EQ(c.t.peek(), 'y');
    c.t.advance();
    EXPECT_TRUE(c.t.at_end());
    // The blanks and tab before x shrink to one blank, and the blank before the note follows
    // directly because advance moves the input without writing x. Asking at_end is what brought in
    // the final comment.
    EXPECT_EQ(c.t.text(), "  /* note */ // rest");
}

TEST(LineTokenizerCore, ApostropheIsACommentUnlessSwitchedOff) {
    Core a("'x");
    EXPECT_TRUE(a.t.at_end());
    Core b("'x");
    b.t.set_apostrophe_separator(true);
    EXPECT_FALSE(b.t.at_end());
}

TEST(LineTokenizerCore, WordsAndKeywords) {
    Core c("to10 STEPX st");
    EXPECT_FALSE(c.t.match_word("TO"));  // a digit follows the word
    c.t.advance(4);
    EXPECT_FALSE(c.t.match_word("STEP"));  // a letter follows the word
    c.t.keyword_or_insert("STEP");         // missing: written, not consumed
    EXPECT_EQ(c.t.peek(), 'S');
    c.t.advance(5);
    EXPECT_TRUE(c.t.abbreviated_keyword("STEP"));  // "st" stands for STEP
    EXPECT_TRUE(c.t.at_input_end());
    // The input has two blanks and the text three: the inserted STEP brings its own.
    EXPECT_EQ(c.t.text(), " STEP  STEP");
}

TEST(LineTokenizerCore, TokenAreaStopsAt391Words) {
    Core c("");
    for (int i = 0; i < kMaxTokenWords; ++i) c.t.emit(7);
    EXPECT_THROW(c.t.emit(7), SyntaxError);
    EXPECT_EQ(c.t.token_pos(), kMaxTokenWords);
    c.t.truncate_tokens(kMaxTokenWords - 2);
    EXPECT_THROW(c.t.emit_counted("abc"), SyntaxError);  // needs three words, two are left
    // The space check covers the whole string before anything is written, so the refused "abc"
    // leaves the position at 389 with no stray count word.
    EXPECT_EQ(c.t.token_pos(), kMaxTokenWords - 2);
}

TEST(LineTokenizerCore, CountedStringsPadWithZero) {
    Core c("");
    // Gives the count 3, then 25185 (a low, b high), then 99 with a zero high byte. The empty
    // string adds just its count, which makes four words in all.
    c.t.emit_counted("abc");
    c.t.emit_counted("");
    EXPECT_EQ(c.t.token_pos(), 4);
    EXPECT_EQ(c.t.token_at(0), 3);
    EXPECT_EQ(c.t.token_at(1), 'a' | ('b' << 8));
    EXPECT_EQ(c.t.token_at(2), 'c');
    EXPECT_EQ(c.t.token_at(3), 0);
}

TEST(LineTokenizerCore, FailedAttemptRestoresCursorsAndKeepsFarthest) {
    Core c("abc,");
    bool ok = c.t.attempt([&] {
        c.t.advance(3);
        c.t.put_text("abc");
        c.t.emit(1);
        // The next character is a comma, so this throws and the return below is not reached;
        // attempt turns the exception into false.
        c.t.expect_char(';');
        return true;
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(c.t.input_pos(), 0);
    EXPECT_EQ(c.t.text_pos(), 0);
    EXPECT_EQ(c.t.token_pos(), 0);
    // The farthest column is deliberately outside the rollback, so an error can still be placed
    // after other alternatives have been tried.
    EXPECT_EQ(c.t.farthest_column(), 3);
    c.t.advance(3);
    EXPECT_TRUE(c.t.comma());
}
