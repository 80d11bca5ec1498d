// Listings: writing, merging (tabs, cuts, Ctrl-Z, failed lines), printing and LIST/LLIST.
#include "progfile/listing.h"

#include "progfile/file_names.h"
#include "progfile/print_listing.h"
#include "program_fixture.h"

using namespace lyn;
using namespace lyn::progfile;
using lyn::progfile::testing::ProgramFiles;

namespace {

class Listing : public ProgramFiles {
protected:
    // Merges into the program as it stands and returns the listing of the whole program, so lines
    // already there come back too. The name is passed without its extension, so the merge itself
    // has to find IN.LST. Line numbers of failed lines are collected only when errors is given.
    std::vector<std::string> merged(const std::string& file_text, std::vector<uint32_t>* errors = nullptr) {
        put("IN.LST", file_text);
        MergeSeams seams;
        if (errors) seams.syntax_error = [errors](uint32_t line) { errors->push_back(line); };
        EXPECT_TRUE(merge_listing(*program, source, "IN", seams));
        return listing();
    }
};

TEST_F(Listing, WriteThenMergeGivesTheSameLines) {
    build({"count% = 1", "IF count% > 2", "IF 3", "PRINT count%", "ENDIF", "ELSE", "PRINT \"x\"", "ENDIF",
           "PROCEDURE p", "IF 1", "DATA 5", "ENDIF"});
    // The listing goes to OUT.LST although OUT.LYN was asked for.
    ASSERT_TRUE(write_listing(*program, "OUT.LYN", 0, store->total_lines()));
    const std::string text = get("OUT.LST");
    // The 53 characters are the first four lines with their line ends, 12 + 15 + 8 + 18, which
    // shows two blanks for each open IF.
    EXPECT_EQ(text.substr(0, 53), "count% = 1\r\nIF count% > 2\r\n  IF 3\r\n    PRINT count%\r\n");
    const std::vector<std::string> before = listing();
    program->clear();
    EXPECT_EQ(merged(text), before);
    // The main program is block 0 and PROCEDURE p is block 1, so the merge has split the text into
    // blocks again.
    EXPECT_EQ(store->last_block(), 1);
    EXPECT_TRUE(store->changed);
    EXPECT_TRUE(source.name_checking);  // restored after the merge
    // A block of lines, and the folded head with its prefix.
    store->set_folded(1, true);
    // Lines count from 0 and the end is left out: 7 is the outer ENDIF and 8 the procedure head.
    ASSERT_TRUE(write_listing(*program, "PART", 7, 9));
    EXPECT_EQ(get("PART.LST"), "ENDIF\r\n> PROCEDURE p\r\n");
}

TEST_F(Listing, MergeCutsExpandsAndStopsAtCtrlZ) {
    std::vector<uint32_t> errors;
    std::string long_line = "PRINT " + std::string(300, 'y') + "\n";
    // The text mixes both line ends, \r\n and \n, and the merge must accept either.
    const auto lines = merged("ab\tc   \r\n\t!bad line\nPRINT 1\r\n" + long_line +
                                  "after\n\x1A"
                                  "ignored\nmore\n",
                              &errors);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "ab      c");  // tab at column 2 goes to column 8
    // The failed line is kept behind a prefix. Its tab still gives eight blanks, so it was
    // expanded before the prefix went in front.
    EXPECT_EQ(lines[1], "'=>>        !bad line");
    EXPECT_EQ(lines[2], "PRINT 1");
    // "PRINT " takes 6 of the 240 characters, which leaves 234 of the 300 letters.
    EXPECT_EQ(lines[3], "PRINT " + std::string(234, 'y'));  // cut at 240, the rest of the text line dropped
    EXPECT_EQ(lines[4], "after");
    // Text lines are reported counting from 1.
    EXPECT_EQ(errors, std::vector<uint32_t>{2});
    std::array<char, kMergeLineChars> buffer{};
    // The tab fills up to column 8, X makes 9, and the blanks and line end behind it are not
    // counted.
    EXPECT_EQ(prepare_merge_line("abc\tX  \r\n", buffer.data()), 9);
}

TEST_F(Listing, MergeInsertsBeforeTheCurrentLine) {
    build({"first", "last"});
    store->locate(1);
    merged("m1\nm2\n");
    EXPECT_EQ(listing(), (std::vector<std::string>{"first", "m1", "m2", "last"}));
    EXPECT_EQ(store->current_line(), 3);
    // A file that does not exist gives false and leaves the four lines alone.
    EXPECT_FALSE(merge_listing(*program, source, "NOFILE"));
    EXPECT_EQ(store->total_lines(), 4);
}

class Printing : public ProgramFiles {
protected:
    // Prints the whole program and joins the pieces. The output answers true each time, so in
    // tests using this helper a stop can come only from the seams.
    std::string print(const PrintOptions& o, PrintSeams seams = {}) {
        std::string out;
        print_listing(*program, 0, store->total_lines(), o, seams, [&](const char* b, size_t n) {
            out.append(b, n);
            return true;
        });
        return out;
    }
};

TEST_F(Printing, NumbersAndWrapping) {
    build({"IF 1", "IF 2", "PRINT " + std::string(194, 'z'), "ENDIF", "ENDIF"});
    PrintOptions o;
    o.line_numbers = true;
    o.width = 80;
    const std::string out = print(o);
    std::vector<std::string> rows;
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find("\r\n", at);
        rows.push_back(out.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], "    1: IF 1");
    EXPECT_EQ(rows[1], "    2:   IF 2");
    // With width 80 a row holds 79 characters: 7 for the number, 4 of indentation, 6 for "PRINT "
    // and 62 letters. The next rows hold 13 blanks and 66 letters each, and 62 + 66 + 66 uses up
    // all 194.
    EXPECT_EQ(rows[2].size(), 79u);
    EXPECT_EQ(rows[2].substr(0, 17), "    3:     PRINT ");
    EXPECT_EQ(rows[3], std::string(13, ' ') + std::string(66, 'z'));
    EXPECT_EQ(rows[4], std::string(13, ' ') + std::string(194 - 62 - 66, 'z'));
    EXPECT_EQ(rows[6], "    5: ENDIF");
    // A width too small for the indentation still ends.
    o.width = 5;
    EXPECT_FALSE(print(o).empty());
}

TEST_F(Printing, PagesFormFeedsAndStops) {
    build({"a", "b", "c", "d", "e"});
    PrintOptions o;
    o.page_length = 2;
    o.form_feed_at_end = true;
    // A form feed follows each full page of two lines; the last one comes from form_feed_at_end,
    // as the third page is not full.
    EXPECT_EQ(print(o), "a\r\nb\r\n\fc\r\nd\r\n\fe\r\n\f");
    o.page_wait = true;
    int waits = 0;
    // The wait answers false at its first call. Printing ends after page one, yet the closing form
    // feed is still sent.
    PrintSeams stop_at_first_page{{}, [&] { return ++waits < 1; }};
    EXPECT_EQ(print(o, stop_at_first_page), "a\r\nb\r\n\f\f");
    bool broken = false;
    PrintSeams breaks{[&] { return broken; }, {}};
    o.page_wait = false;
    o.form_feed_at_end = false;
    std::string out;
    print_listing(*program, 0, 5, o, breaks, [&](const char* b, size_t n) {
        out.append(b, n);
        // The break comes up while the first line is being written: that line is finished with its
        // line end and nothing follows.
        broken = true;
        return true;
    });
    EXPECT_EQ(out, "a\r\n");
    // A folded procedure prints as its head.
    build({"PROCEDURE p", "x", "y"});
    store->set_folded(1, true);
    // Page length 0 prints without page breaks.
    o.page_length = 0;
    EXPECT_EQ(print(o), "a\r\nb\r\nc\r\nd\r\ne\r\n> PROCEDURE p\r\n");
}

TEST_F(Printing, PrinterDeviceAndListStatement) {
    build({"IF 1", "PRINT 2", "ENDIF"});
    PrintOptions o;
    o.form_feed_at_end = true;
    ASSERT_TRUE(print_to_printer(*program, 0, 3, o, {}));
    EXPECT_EQ(get("printer.out"), "IF 1\r\n  PRINT 2\r\nENDIF\r\n\f");
    std::string screen;
    PrintOutput to_screen = [&](const char* b, size_t n) {
        screen.append(b, n);
        return true;
    };
    list_statement(*program, std::string_view("con:"), to_screen, {});
    EXPECT_EQ(screen, "IF 1\r\n  PRINT 2\r\nENDIF\r\n");
    // Any other name goes to a file with the listing extension. The screen text must stay as it
    // was, or the comparison below would fail.
    list_statement(*program, std::string_view("PROG"), to_screen, {});
    EXPECT_EQ(get("PROG.LST"), screen);
    o.line_numbers = true;
    // LLIST adds to what the printer has already received; the first listing stays in front of the
    // numbered one.
    llist_statement(*program, o, {});
    EXPECT_EQ(get("printer.out"),
              "IF 1\r\n  PRINT 2\r\nENDIF\r\n\f    1: IF 1\r\n    2:   PRINT 2\r\n    3: ENDIF\r\n\f");
}

}  // namespace
