// The editor end to end: key scripts typed into a whole session, judged by the
// screen it leaves and the files on drive C.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "editor_session.h"
#include "tokenizer/line_tokenizer.h"
#include "tokenizer/names_table.h"

using lyn::test::EditorSession;
using lyn::test::SessionEnd;
using Rows = std::vector<std::string>;

namespace {

// The status line's line and column fields.
std::string position(const SessionEnd& e) { return e.status_line().substr(0, 9); }
// Columns 0 to 8 hold line and column and the last two a number, so 60 columns from 10 on cover
// just the name or message.
std::string status_text(const SessionEnd& e) {
    std::string text = e.status_line().substr(10, 60);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}
// Builds the same nine characters that position cuts out: line in five columns, column in four,
// both counted from 0. pos(1, 2) is \"    1   2\".
std::string pos(int line, int col) {
    char text[16];
    std::snprintf(text, sizeof text, "%5d%4d", line, col);
    return text;
}
// Looks at one row at a time, so a text broken over two rows is not found.
bool screen_has(const SessionEnd& e, const std::string& text) {
    for (int r = 0; r < e.screen.rows; ++r)
        if (e.row(r).find(text) != std::string::npos) return true;
    return false;
}

}  // namespace

// ==== Screen layout ====

TEST(EditorScreen, MenuBarStatusLineAndColoursAsLaidOut) {
    EditorSession session;
    SessionEnd e = session.run("");
    std::string bar = e.row(0);
    // Clock in columns 69 to 76.
    EXPECT_TRUE(std::regex_match(bar.substr(69, 8), std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"))) << bar;
    bar.replace(69, 8, "hh:mm:ss");
    EXPECT_EQ(bar,
              "\xB3 File \xB3Search\xB3 Block\xB3"
              "Direct\xB3 PgUp \xB3 PgDn \xB3 Undo \xB3Insert\xB3 View \xB3 Run hh:mm:ss \x19\x18");
    for (int k = 0; k <= 9; ++k) EXPECT_EQ(e.ch(0, 7 * k), '\xB3') << k;
    // Hotkey letters in the hotkey colour, the rest in the menu colour.
    EXPECT_EQ(e.attr(0, 2), 0x1E);   // F of File
    EXPECT_EQ(e.attr(0, 8), 0x1E);   // S of Search
    EXPECT_EQ(e.attr(0, 50), 0x1E);  // I of Insert
    EXPECT_EQ(e.attr(0, 3), 0x17);
    EXPECT_EQ(e.attr(0, 36), 0x17);  // PgDn has no hotkey
    EXPECT_EQ(e.status_line(), "    0   0 NONAME.LYN" + std::string(58, ' ') + " 0");
    for (int c = 0; c < 80; ++c) ASSERT_EQ(e.attr(24, c), 0x17) << c;
    // (The mouse pointer stands in the middle of the screen.)
    for (int r = 1; r <= 23; ++r) ASSERT_EQ(e.attr(r, 10), 0x0E) << r;
    EXPECT_TRUE(e.window().empty());
}

TEST(EditorScreen, TypingModeShowsInTheMenuBar) {
    EditorSession session;
    // The sessions are separate, so insert mode is the start each time: Alt-O and F8 must both
    // leave it, and Ctrl-V must return to it.
    EXPECT_EQ(session.run("{Alt-O}").row(0).substr(50, 6), "Overwr");
    EXPECT_EQ(session.run("{Alt-O}{Ctrl-V}").row(0).substr(50, 6), "Insert");
    EXPECT_EQ(session.run("{F8}").row(0).substr(50, 6), "Overwr");
}

TEST(EditorScreen, BlockSizeAndLineNumbersOnTheStatusLine) {
    EditorSession session;
    SessionEnd e = session.run("a=1{Enter}b=2{Enter}{Up}{Right}{Right}");
    EXPECT_EQ(position(e), pos(1, 2));
    EXPECT_EQ(e.status_line().substr(78, 2), " 1");
}

// ==== Line entry ====

TEST(EditorLines, SyntaxErrorKeepsTheLineAndPutsTheCursorWhereTheCheckStopped) {
    // The expected column is asked of the tokenizer itself, so this test checks that the editor
    // uses it and does not fix the number.
    const std::string bad = "print 1+*2";
    lyn::tokenizer::NamesTable names;
    lyn::tokenizer::LineTokenizer tokenizer(names);
    // Stays -1 if the line is accepted, which the ASSERT below turns into a failure instead of a
    // comparison with a meaningless column.
    int farthest = -1;
    try {
        tokenizer.tokenize_line(bad);
    } catch (const lyn::tokenizer::SyntaxError&) {
        farthest = tokenizer.farthest_column();
    }
    ASSERT_GE(farthest, 0);

    EditorSession session;
    SessionEnd e = session.run("a=1{Enter}" + bad + "{Enter}");
    EXPECT_EQ(status_text(e), "Syntax Error");
    // The check may stop past the last character, so the column is capped at the line's length.
    EXPECT_EQ(position(e), pos(1, std::min<int>(farthest, static_cast<int>(bad.size()))));
    // A refused line keeps its typed form: print stays in lower case and is not spaced or indented
    // anew.
    EXPECT_EQ(e.window(), (Rows{"a=1", bad}));
    EXPECT_EQ(e.screen.cursor_row, 2);

    // Moving away is refused too; the fixed line is stored normalised.
    e = session.run("a=1{Enter}" + bad + "{Enter}{Up}{Down}{End}{Backspace}{Backspace}2{Enter}");
    // Up and Down are both refused, so End still works on the bad line. Two Backspaces take off
    // *2, the typed 2 completes 1+2, and the message gives way to the file name.
    EXPECT_EQ(status_text(e), "NONAME.LYN");
    EXPECT_EQ(e.window(), (Rows{"a=1", "PRINT 1+2"}));
    EXPECT_EQ(position(e), pos(2, 0));

    // Undo brings back what was stored.
    e = session.run("a=1{Enter}{Up}{End}+*{Down}{Alt-U}{Down}");
    // Down is refused on a=1+*, Alt-U restores a=1, and the second Down then reaches the end
    // position.
    EXPECT_EQ(e.window(), (Rows{"a=1"}));
    EXPECT_EQ(position(e), pos(1, 3));  // the column stays as the cursor moves down
}

TEST(EditorLines, StoredLinesAreNormalisedAndIndented) {
    EditorSession session;
    SessionEnd e = session.run(
        "if a then{Enter}for i=1 to 3{Enter}print i{Enter}next i{Enter}else{Enter}print 0{Enter}"
        "endif{Enter}");
    EXPECT_EQ(e.window(),
              (Rows{"IF a THEN", "  FOR i=1 TO 3", "    PRINT i", "  NEXT i", "ELSE", "  PRINT 0", "ENDIF"}));
    // A new line opened inside a structure starts at its indentation.
    e = session.run("if a then{Enter}endif{Enter}{Up}{Up}{End}{Enter}");
    EXPECT_EQ(position(e), pos(1, 2));
}

TEST(EditorLines, DeleteAndRestoreLines) {
    EditorSession session;
    SessionEnd e = session.run("a=1{Enter}b=2{Enter}c=3{Enter}{Up}{Up}{Ctrl-Y}");
    EXPECT_EQ(e.window(), (Rows{"a=1", "c=3"}));
    EXPECT_EQ(position(e), pos(1, 0));
    e = session.run("a=1{Enter}b=2{Enter}c=3{Enter}{Up}{Up}{Ctrl-Y}{Ctrl-Home}{Ctrl-U}{Down}");
    EXPECT_EQ(e.window(), (Rows{"b=2", "a=1", "c=3"}));
    EXPECT_EQ(position(e), pos(1, 0));
    // Alt-Del copies without deleting; Alt-Ins puts the copy back above.
    e = session.run("a=1{Enter}b=2{Enter}{Up}{Alt-Del}{Alt-Ins}{Down}");
    EXPECT_EQ(e.window(), (Rows{"a=1", "b=2", "b=2"}));
}

TEST(EditorLines, EditingEdges) {
    struct Case {
        const char* name;
        std::string keys;
        Rows window;
        std::string position;
    };
    const std::string long_comment = "'" + std::string(239, 'x');  // 240 characters
    const Case cases[] = {
        {"Enter before the first character opens a line above",
         "a=1{Enter}b=2{Enter}{Up}{Enter}",
         {"a=1", "", "b=2"},
         pos(1, 0)},
        {"Enter inside a line opens a line below",
         "a=1{Enter}b=2{Enter}{Up}{Up}{Right}{Enter}",
         {"a=1", "", "b=2"},
         pos(1, 0)},
        {"Enter on the last line goes to the end position",
         "a=1{Enter}b=2{Enter}{Up}{Right}{Enter}",
         {"a=1", "b=2"},
         pos(2, 0)},
        {"Enter on a blank line moves down and opens another",
         "a=1{Enter}b=2{Enter}{Up}{Enter}{Enter}",
         {"a=1", "", "", "b=2"},
         pos(2, 0)},
        {"Backspace at column 1 of an empty line goes to the end of the line above",
         "a=1{Enter}b=2{Enter}{Up}{Enter}{Right}{Backspace}",
         {"a=1", "b=2"},
         pos(0, 3)},
        {"Del on a blank line deletes it", "a=1{Enter}b=2{Enter}{Up}{Ctrl-N}{Del}", {"a=1", "b=2"}, pos(1, 0)},
        {"the gap after the text is filled with spaces that the commit removes",
         "a=1{Enter}{Up}{End}{Right}{Right}{Right}{Down}{Up}{End}",
         {"a=1"},
         pos(0, 3)},
        {"Tab goes to the next multiple of 8", "{Tab}{Right}{Tab}", {}, pos(0, 16)},
        {"Ctrl-P and Ctrl-O move the rest of a line",
         "a=1+2{Home}{Right}{Right}{Right}{Ctrl-P}{Home}{Ctrl-O}",
         {"+2a=1"},
         pos(0, 0)},
        {"overwrite mode types over", "abc{Home}{Alt-O}xy", {"xyc"}, pos(0, 2)},
        {"typing at column 239 of a full line drops its last character",
         long_comment + "{Left}!{End}",
         {std::string(74, 'x') + "!"},
         pos(0, 240)},
    };
    for (const Case& c : cases) {
        EditorSession session;
        SessionEnd e = session.run(c.keys);
        EXPECT_EQ(e.window(), c.window) << c.name;
        EXPECT_EQ(position(e), c.position) << c.name;
    }
}

TEST(EditorLines, GotoLine) {
    EditorSession session;
    const std::string program = "a=1{Enter}b=2{Enter}c=3{Enter}";
    // Line numbers count from 0, so entering 1 leads to the second line.
    EXPECT_EQ(position(session.run(program + "{Ctrl-G}1{Enter}")), pos(1, 0));
    EXPECT_EQ(position(session.run(program + "{Ctrl-Home}{Ctrl-G}{Enter}")), pos(0, 0));
    EXPECT_EQ(position(session.run(program + "{Ctrl-Home}{Ctrl-G}{Esc}")), pos(0, 0));
    EXPECT_EQ(position(session.run(program + "{Ctrl-Home}{Ctrl-G}99999{Enter}")), pos(3, 0));
    // Backspace edits the number being typed: 12 becomes 1.
    EXPECT_EQ(position(session.run(program + "{Ctrl-Home}{Ctrl-G}12{Backspace}{Enter}")), pos(1, 0));
}

TEST(EditorLines, PagingMovesTheWindowByOneRowLessThanItsHeight) {
    std::string keys;
    // Sixty lines are well over two windows, so paging is not cut short by the end of the program.
    for (int i = 0; i < 60; ++i) keys += "a" + std::to_string(i) + "=1{Enter}";
    EditorSession session;
    SessionEnd e = session.run(keys + "{Ctrl-Home}{PgDn}");
    // The window has 23 rows and a page is 22, so the row that was last, a22=1, becomes the first.
    EXPECT_EQ(e.window().front(), "a22=1");
    EXPECT_EQ(position(e), pos(22, 0));
    e = session.run(keys + "{Ctrl-Home}{PgDn}{PgDn}{PgUp}");
    EXPECT_EQ(e.window().front(), "a22=1");
    // Scrolling one row at the bottom edge.
    e = session.run(keys + "{Ctrl-Home}" + std::string() + [] {
        std::string down;
        for (int i = 0; i < 23; ++i) down += "{Down}";
        return down;
    }());
    EXPECT_EQ(e.window().front(), "a1=1");
    EXPECT_EQ(e.window().back(), "a23=1");
}

// ==== Find and exchange ====

TEST(EditorFind, FindTwiceFindsTheNextOccurrence) {
    EditorSession session;
    const std::string program = "a=x{Enter}b=1{Enter}c=x+x{Enter}{Ctrl-Home}";
    SessionEnd e = session.run(program + "{Alt-L}x{Enter}");
    EXPECT_EQ(position(e), pos(0, 2));
    e = session.run(program + "{Alt-L}x{Enter}{Ctrl-F}");
    // The repeat has to start behind the current hit, or it would find the same x again.
    EXPECT_EQ(position(e), pos(2, 2));
    e = session.run(program + "{Alt-L}x{Enter}{Ctrl-F}{Ctrl-F}");
    EXPECT_EQ(position(e), pos(2, 4));
    // Nothing after the last one: the cursor stays.
    e = session.run(program + "{Alt-L}x{Enter}{Ctrl-F}{Ctrl-F}{Ctrl-F}");
    EXPECT_EQ(position(e), pos(2, 4));
}

TEST(EditorFind, CaseOptionAndIndentation) {
    EditorSession session;
    const std::string program = "if a then{Enter}print 1{Enter}endif{Enter}{Ctrl-Home}";
    // The stored line reads PRINT, so a search for print with case respected finds nothing and the
    // cursor stays where it was.
    EXPECT_EQ(position(session.run(program + "{Alt-L}print{Enter}")), pos(0, 0));
    // Nocase from the Search menu; the indentation is part of the text.
    EXPECT_EQ(position(session.run(program + "{F2}n{Alt-L}print{Enter}")), pos(1, 2));
    // F2 c switches back to respecting case, so the result is again no hit.
    EXPECT_EQ(position(session.run(program + "{F2}n{F2}c{Alt-L}print{Enter}")), pos(0, 0));
}

TEST(EditorFind, ExchangeQueryAllAndOnce) {
    EditorSession session;
    const std::string program = "a=x{Enter}b=x{Enter}c=x{Enter}{Ctrl-Home}";
    // Ctrl-Q ends the replacement text and asks at every hit, with one letter answering each
    // question: n keeps the x and goes on.
    SessionEnd e = session.run(program + "{Alt-E}x{Enter}yy{Ctrl-Q}nnn");
    EXPECT_EQ(e.window(), (Rows{"a=x", "b=x", "c=x"}));
    e = session.run(program + "{Alt-E}x{Enter}yy{Ctrl-Q}nyn");
    EXPECT_EQ(e.window(), (Rows{"a=x", "b=yy", "c=x"}));
    e = session.run(program + "{Alt-E}x{Enter}yy{Ctrl-Q}yc");
    // After the y, c breaks off the exchange: what is already replaced stays, and later hits are
    // left alone.
    EXPECT_EQ(e.window(), (Rows{"a=yy", "b=x", "c=x"}));
    e = session.run(program + "{Alt-E}x{Enter}yy{Ctrl-A}");
    EXPECT_EQ(e.window(), (Rows{"a=yy", "b=yy", "c=yy"}));
    e = session.run(program + "{Alt-E}x{Enter}yy{Enter}{Ctrl-E}{Down}");
    // Enter and Ctrl-E together replace two hits, one each, where Ctrl-A above ran through all
    // three.
    EXPECT_EQ(e.window(), (Rows{"a=yy", "b=yy", "c=x"}));
}

TEST(EditorFind, ExchangeThatBreaksALineStopsAtIt) {
    EditorSession session;
    SessionEnd e = session.run("a=x{Enter}b=x{Enter}{Ctrl-Home}{Alt-E}x{Enter}*{Ctrl-A}");
    EXPECT_EQ(status_text(e), "Syntax Error");
    // The first result, a=*, is no valid line, so even an exchange of all hits stops there and b=x
    // is untouched.
    EXPECT_EQ(e.window(), (Rows{"a=*", "b=x"}));
}

// ==== Blocks, marks, folding ====

// The host shows the program's name and whether it changed (the window's title).
TEST(EditorHost, ToldTheProgramsNameAndChanges) {
    EditorSession session;
    EXPECT_EQ(session.run("").program, "NONAME.LYN");
    EXPECT_EQ(session.run("a=1{Enter}").program, "NONAME.LYN changed");
    EXPECT_EQ(session.run("a=1").program, "NONAME.LYN changed");  // a line being typed counts
    session.run("a=1{Enter}{Ctrl-K}d");                           // saved, and the session ends
    EXPECT_EQ(session.run("", {"NONAME"}).program, "NONAME.LYN");
    EXPECT_EQ(session.run("{Ctrl-End}b=2{Enter}{F1}s{Up}", {"NONAME"}).program, "NONAME.LYN");  // changed, then saved
}

TEST(EditorBlocks, CopyBlockWithCtrlK) {
    EditorSession session;
    const std::string program = "a=1{Enter}b=2{Enter}c=3{Enter}";
    SessionEnd e = session.run(program + "{Ctrl-Home}{Ctrl-K}b{Down}{Ctrl-K}k{Ctrl-End}{Ctrl-K}c");
    EXPECT_EQ(e.window(), (Rows{"a=1", "b=2", "c=3", "a=1", "b=2"}));
    EXPECT_EQ(e.copied, "a=1\nb=2\n");  // on the host's clipboard too
    EXPECT_EQ(position(e), pos(3, 0));
    EXPECT_EQ(e.attr(1, 0), 0x0F);  // the block keeps its colour
    EXPECT_EQ(e.attr(2, 0), 0x0F);
    EXPECT_EQ(e.attr(3, 0), 0x0E);
    // Copying into the block does nothing; copying above it moves the bounds.
    e = session.run(program + "{Up}{Ctrl-B}{Ctrl-K}c");
    EXPECT_EQ(e.window(), (Rows{"a=1", "b=2", "c=3"}));
    EXPECT_EQ(e.copied, "");
    e = session.run(program + "{Up}{Ctrl-B}{Ctrl-Home}{Ctrl-K}c");
    EXPECT_EQ(e.window(), (Rows{"c=3", "a=1", "b=2", "c=3"}));
    EXPECT_EQ(e.attr(4, 0), 0x0F);
    EXPECT_EQ(e.attr(1, 0), 0x0E);
}

TEST(EditorBlocks, MoveDeleteAndBounds) {
    EditorSession session;
    const std::string program = "a=1{Enter}b=2{Enter}c=3{Enter}d=4{Enter}";
    // Only the start set on line 1: the block is line 1 alone; the end on line 2 widens it.
    SessionEnd e = session.run(program + "{Ctrl-Home}{Down}{Ctrl-B}{Down}{Ctrl-K}k{Ctrl-End}{Ctrl-K}v");
    EXPECT_EQ(e.window(), (Rows{"a=1", "d=4", "b=2", "c=3"}));
    EXPECT_EQ(position(e), pos(4, 0));
    e = session.run(program + "{Ctrl-Home}{Down}{Ctrl-B}{Down}{Ctrl-K}k{Ctrl-K}y");
    EXPECT_EQ(e.window(), (Rows{"a=1", "d=4"}));
    // The cursor was inside the deleted block and ends on the line that took its place, d=4.
    EXPECT_EQ(position(e), pos(1, 0));
    // Hide unsets the block: nothing to delete.
    e = session.run(program + "{Ctrl-Home}{Ctrl-B}{Ctrl-K}h{Ctrl-K}y");
    // All four lines are still there, because hiding removed the bounds that Ctrl-K y needs.
    EXPECT_EQ(e.window().size(), 4u);
    EXPECT_EQ(e.attr(1, 0), 0x0E);
}

TEST(EditorBlocks, MarksSetAndGone) {
    EditorSession session;
    const std::string program = "a=1{Enter}b=2{Enter}c=3{Enter}";
    // Ctrl-A with a digit sets a mark and Ctrl-S with the digit returns to it; Ctrl-Home in
    // between makes sure the position comes from the mark.
    EXPECT_EQ(position(session.run(program + "{Up}{Ctrl-A}3{Ctrl-Home}{Ctrl-S}3")), pos(2, 0));
    // The same round trip without a digit, by Ctrl-F2 and Alt-F2.
    EXPECT_EQ(position(session.run(program + "{Up}{Up}{Ctrl-F2}{Ctrl-End}{Alt-F2}")), pos(1, 0));
    // The Ctrl-K menu sets marks with its digits and shows them.
    SessionEnd e = session.run(program + "{Up}{Ctrl-K}3{Ctrl-Home}{Ctrl-K}");
    EXPECT_TRUE(screen_has(e, "3     2")) << e.row(5);
    // A mark that was never set is shown as dots instead of a line number.
    EXPECT_TRUE(screen_has(e, "4 .....")) << e.row(6);
    // Ctrl-Q goes to marks; mark 0 is the last stored line.
    EXPECT_EQ(position(session.run(program + "{Ctrl-Home}{Ctrl-Q}0")), pos(2, 0));
}

TEST(EditorFolding, FoldAProcedureShowsItsHeadWithThePrefix) {
    EditorSession session;
    const std::string program = "a=1{Enter}procedure p{Enter}print 1{Enter}return{Enter}b=2{Enter}";
    SessionEnd e = session.run(program);
    EXPECT_EQ(e.window(), (Rows{"a=1", "PROCEDURE p", "  PRINT 1", "RETURN", "b=2"}));
    e = session.run(program + "{Up}{Up}{Alt-Q}");
    // Folding works from any line of the procedure: the cursor was on RETURN and moves to the
    // head. The fold also takes in b=2, as no other procedure follows.
    EXPECT_EQ(e.window(), (Rows{"a=1", "> PROCEDURE p"}));
    EXPECT_EQ(position(e), pos(1, 0));
    // The procedure is one row: Down from the head goes to the end position.
    e = session.run(program + "{Up}{Up}{Alt-Q}{Down}{Down}");
    EXPECT_EQ(position(e), pos(5, 0));
    e = session.run(program + "{Up}{Up}{Alt-Q}{Alt-Q}");
    EXPECT_EQ(e.window().size(), 5u);
    // Editing the head keeps its real text and opens the fold.
    e = session.run(program + "{Up}{Up}{Alt-Q}{End}q{Down}");
    // The q joins the stored name, and the > of the folded display does not become part of the
    // line.
    EXPECT_EQ(e.window()[1], "PROCEDURE pq");
    EXPECT_EQ(e.window().size(), 5u);
    // A block copy of a folded head copies its real text.
    e = session.run(program + "{Up}{Up}{Alt-Q}{Ctrl-B}{Ctrl-Home}{Ctrl-K}c");
    EXPECT_EQ(e.window()[0], "PROCEDURE p");
}

TEST(EditorFolding, FoldAllFromHere) {
    EditorSession session;
    const std::string program =
        "procedure p{Enter}return{Enter}procedure q{Enter}return{Enter}procedure r{Enter}x=1{Enter}return{Enter}";
    SessionEnd e = session.run(program + "{Up}{Alt-W}");
    // The cursor is in r, so the procedures above it stay open.
    EXPECT_EQ(e.window(), (Rows{"PROCEDURE p", "RETURN", "PROCEDURE q", "RETURN", "> PROCEDURE r"}));
    e = session.run(program + "{Ctrl-Home}{F12}");
    EXPECT_EQ(e.window(), (Rows{"> PROCEDURE p", "> PROCEDURE q", "> PROCEDURE r"}));
    // Find opens a folded procedure it finds something in.
    e = session.run(program + "{Ctrl-Home}{F12}{Alt-L}x=1{Enter}");
    EXPECT_EQ(position(e), pos(5, 2));
    EXPECT_EQ(e.window(), (Rows{"> PROCEDURE p", "> PROCEDURE q", "PROCEDURE r", "  x=1", "RETURN"}));
}

// ==== Files, New and Quit ====

TEST(EditorFiles, SaveNewAndLoadFromTheCommandLine) {
    EditorSession session;
    SessionEnd e = session.run("if a then{Enter}print a{Enter}endif{Enter}{F1}s{F1}n{Enter}");
    EXPECT_TRUE(session.has_file("NONAME.LYN"));
    EXPECT_TRUE(e.window().empty());
    // A new session on the same drive: the lines can come only from the saved file, found although
    // its extension was not given.
    e = session.run("", {"NONAME"});
    EXPECT_EQ(e.window(), (Rows{"IF a THEN", "  PRINT a", "ENDIF"}));
    EXPECT_EQ(status_text(e), "NONAME.LYN");
    // Not a program file: read as a listing, under the default name.
    session.write_file("LIST.LST", "x=1\r\nfor i=1 to 2\r\nnext i\r\n");
    e = session.run("", {"LIST"});
    EXPECT_EQ(e.window(), (Rows{"x=1", "FOR i=1 TO 2", "NEXT i"}));
    EXPECT_EQ(status_text(e), "NONAME.LYN");
}

TEST(EditorFiles, FailedSaveSaysSoAndQuitStillAsks) {
    EditorSession session;
    // A directory already using the file's name makes the save fail without relying on access
    // rights.
    std::filesystem::create_directory(session.drive_c() / "NONAME.LYN");
    SessionEnd e = session.run("a=1{Enter}{F1}s");
    EXPECT_EQ(status_text(e), "Save Failure !!!");
    e = session.run("a=1{Enter}{F1}s{Shift-F3}");
    // The failed save must leave the program marked as changed, or the quit question would let the
    // work go unnoticed.
    EXPECT_FALSE(e.quit);
    EXPECT_TRUE(screen_has(e, "Really quit LYN-BASIC ?"));
    EXPECT_TRUE(screen_has(e, "program changed"));
    // Save+Quit with a failing save keeps the system running.
    e = session.run("a=1{Enter}{Shift-F3}s");
    EXPECT_FALSE(e.quit);
}

TEST(EditorFiles, QuitAsksFirstWhenTheProgramChanged) {
    EditorSession session;
    SessionEnd e = session.run("{Shift-F3}");
    EXPECT_TRUE(screen_has(e, "Quit LYN-BASIC ?"));
    EXPECT_FALSE(screen_has(e, "Really"));
    EXPECT_TRUE(session.run("{Shift-F3}{Enter}").quit);  // Yes is the default
    e = session.run("a=1{Enter}{Shift-F3}");
    EXPECT_TRUE(screen_has(e, "Really quit LYN-BASIC ?"));
    // The three answers differ: c stays in the editor, q leaves without saving, s saves and
    // leaves.
    EXPECT_FALSE(session.run("a=1{Enter}{Shift-F3}c").quit);
    EXPECT_TRUE(session.run("a=1{Enter}{Shift-F3}q").quit);
    // This check has to come before the run that answers s, because all runs here share one drive
    // directory.
    EXPECT_FALSE(session.has_file("NONAME.LYN"));
    EXPECT_TRUE(session.run("a=1{Enter}{Shift-F3}s").quit);
    EXPECT_TRUE(session.has_file("NONAME.LYN"));
    // From the second question No is the default when the program changed.
    EXPECT_FALSE(session.run("a=1{Enter}{Shift-F3}{Esc}{Enter}").quit);
}

TEST(EditorFiles, WriteAListingOfTheBlock) {
    EditorSession session;
    // Ctrl-K W opens the file selector; Enter takes the proposed name.
    session.run("a=1{Enter}procedure p{Enter}print 1{Enter}return{Enter}{Up}{Up}{Up}{Alt-Q}{Ctrl-B}{Ctrl-K}w{Enter}");
    EXPECT_EQ(session.read_file("NONAME.LST"), "> PROCEDURE p\r\n  PRINT 1\r\nRETURN\r\n");
}

// ==== Test, translation ====

TEST(EditorRun, TestShowsAStructureErrorOnItsLine) {
    EditorSession session;
    SessionEnd e = session.run("a=1{Enter}for i=1 to 2{Enter}print i{Enter}{Shift-F10}");
    EXPECT_EQ(status_text(e), "FOR - NEXT");
    EXPECT_EQ(position(e).substr(0, 5), "    1");
    e = session.run("a=1{Enter}for i=1 to 2{Enter}next i{Enter}{Alt-T}");
    // A program whose structures match leaves the file name on the status line.
    EXPECT_EQ(status_text(e), "NONAME.LYN");
}

// ==== Mouse ====

TEST(EditorMouse, ClicksOnWindowRowsAndTheMenuBar) {
    EditorSession session;
    const std::string program = "a=1{Enter}b=2{Enter}c=3{Enter}";
    EXPECT_EQ(position(session.run(program + "{Click:2,2}")), pos(1, 2));
    // Column 51 lies within the Insert item, so the click switches the mode as Alt-O does.
    EXPECT_EQ(session.run(program + "{Click:0,51}").row(0).substr(50, 6), "Overwr");
    // A click on a column between items does nothing.
    EXPECT_EQ(session.run(program + "{Click:0,49}").row(0).substr(50, 6), "Insert");
}

TEST(EditorRun, RunShowsProgramEndAndComesBack) {
    EditorSession session;
    SessionEnd e = session.run("a=2{Enter}print a*3{Enter}{F10}");
    EXPECT_TRUE(screen_has(e, "Program end"));
    // Row 0 shows the result of 2*3, so the alert covers part of the run screen without clearing
    // it.
    EXPECT_EQ(e.row(0).substr(0, 1), "6");  // the program's output under the alert
    e = session.run("a=2{Enter}print a*3{Enter}{F10}{Enter}");
    EXPECT_EQ(e.window(), (Rows{"a=2", "PRINT a*3"}));
    EXPECT_EQ(status_text(e), "NONAME.LYN");
    // View shows the run screen again until a key.
    e = session.run("a=2{Enter}print a*3{Enter}{F10}{Enter}{F9}");
    EXPECT_EQ(e.row(0).substr(0, 1), "6");
    // Nothing to run: nothing happens.
    EXPECT_FALSE(screen_has(session.run("{F10}"), "Program end"));
}

TEST(EditorRun, RunTimeErrorPutsTheCursorOnItsLineAndSetsMark8) {
    EditorSession session;
    const std::string program = "a=1{Enter}b=a/0{Enter}c=1{Enter}";
    SessionEnd e = session.run(program + "{F10}");
    EXPECT_TRUE(screen_has(e, "Divide by zero"));
    EXPECT_TRUE(screen_has(e, "Return"));
    e = session.run(program + "{F10}{Enter}");
    EXPECT_EQ(status_text(e), "Divide by zero");
    EXPECT_EQ(position(e), pos(1, 0));
    // Ctrl-Home moves the cursor off the failing line first; without it, a mark that did nothing
    // would pass too.
    EXPECT_EQ(position(session.run(program + "{F10}{Enter}{Ctrl-Home}{Ctrl-S}8")), pos(1, 0));
    // Mark 7 is where Run started.
    EXPECT_EQ(position(session.run(program + "{Ctrl-Home}{F10}{Enter}{Ctrl-S}7")), pos(0, 0));
}

TEST(EditorRun, DirectModeRunsLinesAndReportsWhatItRefuses) {
    EditorSession session;
    SessionEnd e = session.run(
        "a=5{Enter}{F10}{Enter}{F4}print a+1{Enter}x y{Enter}new{Enter}for i=1 to 2{Enter}"
        "print 1/0{Enter}");
    EXPECT_EQ(e.row(0), "> print a+1" + std::string(69, ' '));
    EXPECT_EQ(e.row(1).substr(0, 1), "6");  // the stopped program's variables stay usable
    EXPECT_EQ(e.row(3).substr(0, 12), "Syntax error");
    EXPECT_EQ(e.row(5).substr(0, 26), "Not allowed in direct mode");
    EXPECT_EQ(e.row(7).substr(0, 26), "Not allowed in direct mode");
    EXPECT_EQ(e.row(9).substr(0, 14), "Divide by zero");
    // An empty line and EDIT go back to the editor.
    EXPECT_EQ(session.run("a=5{Enter}{F4}{Enter}").window(), (Rows{"a=5"}));
    EXPECT_EQ(session.run("a=5{Enter}{Alt-D}edit{Enter}").window(), (Rows{"a=5"}));
}

TEST(EditorRun, PlusOnTheCommandLineLoadsAndRuns) {
    EditorSession session;
    session.write_file("PROG.LST", "print 40+2\r\n");
    // The plus may be joined to the name or stand as an argument of its own.
    EXPECT_TRUE(screen_has(session.run("", {"+PROG"}), "Program end"));
    EXPECT_TRUE(screen_has(session.run("", {"+", "PROG"}), "Program end"));
    SessionEnd e = session.run("{Enter}", {"+PROG"});
    // Enter answers the alert, after which the editor holds the listing as stored, normalised
    // lines.
    EXPECT_EQ(e.window(), (Rows{"PRINT 40+2"}));
}

TEST(EditorMouse, RightButtonHeldNearTheTopMovesUp) {
    EditorSession session;
    std::string program;
    for (int i = 0; i < 6; ++i) program += "a" + std::to_string(i) + "=1{Enter}";
    SessionEnd e = session.run(program + "{RightHold:2,10}");
    const int line = std::stoi(position(e).substr(0, 5));
    // How far the cursor gets depends on how often the editor acts while the button is held, so
    // only the direction and the upper limit are checked.
    EXPECT_LT(line, 6);
    EXPECT_GE(line, 0);
    // In the middle of the window nothing moves.
    EXPECT_EQ(position(session.run(program + "{RightHold:10,10}")), pos(6, 0));
}

TEST(EditorFileMenu, OptionsPullDownsAndTheSmallFont) {
    EditorSession session;
    SessionEnd e = session.run("a=1{Enter}{F1}f");
    EXPECT_EQ(e.screen.rows, 50);
    EXPECT_EQ(position(e), pos(1, 0));
    EXPECT_EQ(session.run("a=1{Enter}{F1}f{F1}f").screen.rows, 25);
    // Check marks show the options' state; Lower names is on without a configuration.
    e = session.run("{F1}");
    EXPECT_TRUE(screen_has(e, "\xFBLower names"));
    EXPECT_TRUE(screen_has(e, " Check names"));
    e = session.run("{F1}c{F1}o{F1}");
    EXPECT_TRUE(screen_has(e,
                           "\xFB"
                           "Check names"));
    EXPECT_TRUE(screen_has(e, " Lower names"));
    // Left and Right go round the three pull-downs.
    EXPECT_TRUE(screen_has(session.run("{F1}{Left}"), "Set Block"));
    EXPECT_TRUE(screen_has(session.run("{F1}{Right}"), "Nocase a == A"));
    EXPECT_TRUE(screen_has(session.run("{F3}{Right}"), "Save As"));
}

TEST(EditorBlocks, ReadBlockMarksTheInsertedLines) {
    EditorSession session;
    session.write_file("NONAME.LST", "x=1\r\ny=2\r\n");
    SessionEnd e = session.run("a=1{Enter}b=2{Enter}{Up}{Ctrl-K}r{Enter}");
    EXPECT_EQ(e.window(), (Rows{"a=1", "x=1", "y=2", "b=2"}));
    EXPECT_EQ(position(e), pos(1, 0));
    EXPECT_EQ(e.attr(1, 0), 0x0E);
    EXPECT_EQ(e.attr(2, 0), 0x0F);
    EXPECT_EQ(e.attr(3, 0), 0x0F);
    EXPECT_EQ(e.attr(4, 0), 0x0E);
}

TEST(EditorFiles, SaveAfterAFailedLoadAsksBeforeReplacingTheBackup) {
    EditorSession session;
    std::string keys;
    for (int k = 0; k < 12; ++k) keys += "value" + std::to_string(k) + "% = " + std::to_string(k) + "{Enter}";
    session.run(keys + "{F1}s");
    const std::string good = session.read_file("NONAME.LYN");
    ASSERT_GE(good.size(), 200u);
    const std::string damaged = good.substr(0, good.size() / 2);
    auto damage = [&] {
        session.write_file("NONAME.BAK", good);
        session.write_file("NONAME.LYN", damaged);
    };
    damage();
    SessionEnd e = session.run("{F1}s", {"NONAME"});
    EXPECT_TRUE(screen_has(e, "Replace the backup ?"));
    EXPECT_TRUE(screen_has(e, "NONAME.BAK may be its good copy."));
    // Keep (the default): the save goes on and the backup stays.
    session.run("{F1}s{Enter}", {"NONAME"});
    EXPECT_EQ(session.read_file("NONAME.BAK"), good);
    EXPECT_NE(session.read_file("NONAME.LYN"), damaged);
    // Cancel: nothing is written.
    damage();
    session.run("{F1}s{Esc}", {"NONAME"});
    EXPECT_EQ(session.read_file("NONAME.LYN"), damaged);
    session.run("{F1}sc", {"NONAME"});
    EXPECT_EQ(session.read_file("NONAME.LYN"), damaged);
    // Replace: the damaged file becomes the backup.
    session.run("{F1}sr", {"NONAME"});
    EXPECT_EQ(session.read_file("NONAME.BAK"), damaged);
    EXPECT_FALSE(session.has_file("NONAME.$$$"));
    // A save after a good load replaces the backup without a question.
    e = session.run("{F1}s", {"NONAME"});
    EXPECT_FALSE(screen_has(e, "Replace the backup ?"));
    EXPECT_NE(session.read_file("NONAME.BAK"), damaged);
}
