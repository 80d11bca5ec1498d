// Runs from the editor: the run-time's stores, a fresh start for every Run,
// EDIT, and the program's screen kept between runs.
#include <gtest/gtest.h>

#include <cstdlib>

#include "editor_session.h"

using lyn::test::EditorSession;
using lyn::test::SessionEnd;
using Rows = std::vector<std::string>;

namespace {
bool screen_has(const SessionEnd& e, const std::string& text) {
    for (int r = 0; r < e.screen.rows; ++r)
        if (e.row(r).find(text) != std::string::npos) return true;
    return false;
}
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}
}  // namespace

TEST(EditorRunTime, ProceduresStringsAndAFreshStartEveryRun) {
    EditorSession session;
    const std::string program =
        "n%=n%+1{Enter}s$=s$+\"x\"{Enter}greet(\"world\"){Enter}print n%;s${Enter}end{Enter}"
        "procedure greet(w$){Enter}print \"hi \";w${Enter}return{Enter}";
    SessionEnd e = session.run(program + "{F10}");
    EXPECT_TRUE(screen_has(e, "Program end"));
    EXPECT_EQ(trimmed(e.row(0)), "hi world");
    EXPECT_EQ(trimmed(e.row(1)), "1x");
    // the second run starts from zero, on the screen the first one left
    e = session.run(program + "{F10}{Enter}{F10}");
    EXPECT_EQ(trimmed(e.row(2)), "hi world");
    EXPECT_EQ(trimmed(e.row(3)), "1x");
}

TEST(EditorRunTime, EditEndsTheRunWithoutProgramEnd) {
    EditorSession session;
    SessionEnd e = session.run("print 1{Enter}edit{Enter}print 2{Enter}{F10}");
    EXPECT_FALSE(screen_has(e, "Program end"));
    EXPECT_EQ(e.window(), (Rows{"PRINT 1", "EDIT", "PRINT 2"}));
    // View shows that the line after EDIT never ran
    e = session.run("print 1{Enter}edit{Enter}print 2{Enter}{F10}{F9}");
    EXPECT_EQ(trimmed(e.row(0)), "1");
    EXPECT_EQ(trimmed(e.row(1)), "");
}

TEST(EditorRunTime, TheProgramsTextScreenComesBackWithItsCursor) {
    EditorSession session;
    // the cursor left in the middle of a row
    const std::string program = "print{Enter}print \"here\";{Enter}";
    SessionEnd e = session.run(program + "{F10}{Enter}{F9}");
    EXPECT_EQ(e.row(1).substr(0, 4), "here");
    EXPECT_EQ(e.screen.cursor_row, 1);
    EXPECT_EQ(e.screen.cursor_col, 4);
    // and the editor's own screen is sound after it
    e = session.run(program + "{F10}{Enter}{F9}{Enter}");
    EXPECT_EQ(e.screen.cols, 80);
    EXPECT_EQ(e.screen.rows, 25);
    EXPECT_NE(e.row(0).find("File"), std::string::npos);
}

TEST(EditorRunTime, NewInAProgramEndsTheRunAndClearsOnlyWhenConfirmed) {
    EditorSession session;
    const std::string program = "print 1{Enter}new{Enter}print 2{Enter}{F10}";
    SessionEnd e = session.run(program);
    EXPECT_TRUE(screen_has(e, "Kill Program"));
    EXPECT_FALSE(screen_has(e, "Program end"));
    EXPECT_EQ(session.run(program + "{Enter}").window(), (Rows{}));
    // the line after NEW never ran
    e = session.run(program + "{Enter}{F9}");
    EXPECT_EQ(trimmed(e.row(0)), "1");
    EXPECT_EQ(trimmed(e.row(1)), "");
}

TEST(EditorRunTime, RunTypedInDirectModeRunsTheProgramFromTheStart) {
    EditorSession session;
    SessionEnd e = session.run("n%=n%+1{Enter}print n%{Enter}{F4}n%=41{Enter}run{Enter}");
    EXPECT_TRUE(screen_has(e, "Program end"));
    EXPECT_EQ(trimmed(e.row(2)), "1");  // the variables were cleared first
}

// LOAD typed in direct mode replaces the program and brings the editor back on it.
TEST(EditorRunTime, LoadInDirectModeBringsTheEditorBackOnTheNewProgram) {
    EditorSession session;
    session.write_file("P2.LST", "print 7\r\n");
    const std::string convert =
        "cd '" + session.drive_c().string() + "' && '" + LYN_BINARY + "' --convert P2.LST P2.LYN";
    ASSERT_EQ(std::system(convert.c_str()), 0);
    SessionEnd e = session.run("print 1{Enter}{F4}load \"P2\"{Enter}");
    EXPECT_EQ(e.window(), (Rows{"PRINT 7"}));
}

// Each direct line's output starts below its prompt line, not where the last output stopped.
TEST(EditorRunTime, DirectModeOutputStartsBelowEachPrompt) {
    EditorSession session;
    SessionEnd e = session.run("{F4}print 1{Enter}print 2{Enter}print 3;{Enter}print 4{Enter}");
    Rows rows;
    for (int r = 0; r < 7; ++r) rows.push_back(trimmed(e.row(r)));
    EXPECT_EQ(rows, (Rows{"> print 1", "1", "> print 2", "2", "> print 3;", "3> print 4", "4"}));
}

// CHAIN from a Run brings the editor back on the new program from its first line, and
// CHAIN typed in direct mode runs the new program.
TEST(EditorRunTime, ChainedProgramComesBackWholeAndRunsFromDirectMode) {
    EditorSession session;
    session.write_file("P2.LST", "print 7\r\nprint 8\r\n");
    const std::string convert =
        "cd '" + session.drive_c().string() + "' && '" + LYN_BINARY + "' --convert P2.LST P2.LYN";
    ASSERT_EQ(std::system(convert.c_str()), 0);
    SessionEnd e = session.run("chain \"P2\"{Enter}{F10}{Enter}");
    EXPECT_EQ(e.window(), (Rows{"PRINT 7", "PRINT 8"}));
    // typing on the first line edits that line, it does not replace it
    e = session.run("chain \"P2\"{Enter}{F10}{Enter}{End}+1{Down}");
    EXPECT_EQ(e.window(), (Rows{"PRINT 7+1", "PRINT 8"}));
    e = session.run("print 1{Enter}{F4}chain \"P2\"{Enter}");
    EXPECT_TRUE(screen_has(e, "Program end"));
    EXPECT_EQ(trimmed(e.row(1)), "7");
    EXPECT_EQ(trimmed(e.row(2)), "8");
    EXPECT_EQ(session.run("print 1{Enter}{F4}chain \"P2\"{Enter}{Enter}").window(), (Rows{"PRINT 7", "PRINT 8"}));
}

// Leaving the system shows the program's last text screen again, in text mode.
TEST(EditorRunTime, ExitShowsTheProgramsLastTextScreen) {
    EditorSession session;
    SessionEnd e = session.run("print \"bye\"{Enter}{F10}{Enter}{Shift-F3}q");
    ASSERT_TRUE(e.quit);
    auto row = [&](int r) {
        std::string s;
        for (int c = 0; c < e.after_exit.cols; ++c)
            s.push_back(static_cast<char>(e.after_exit.cells[static_cast<size_t>(r * e.after_exit.cols + c)] & 0xFF));
        return trimmed(s);
    };
    EXPECT_EQ(row(0), "bye");
    // QUIT in a program leaves its screen as it is
    e = session.run("print \"still here\"{Enter}quit{Enter}{F10}");
    ASSERT_TRUE(e.quit);
    EXPECT_EQ(row(0), "still here");
    // without a run the screen is simply cleared
    e = session.run("a=1{Enter}{Shift-F3}q");
    ASSERT_TRUE(e.quit);
    EXPECT_EQ(row(0), "");
}
