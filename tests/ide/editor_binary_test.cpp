// The built binary as a user starts it: a key script in, the screen dump and
// the program file out.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> run_lyn(const fs::path& dir, const std::string& keys, const std::string& args = "") {
    const std::string command = "cd '" + dir.string() + "' && '" + LYN_BINARY +
                                "' --host=headless --no-journal --drive-c=. '--keys=" + keys + "' --screen=out.txt " +
                                args;
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(dir / "out.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(EditorBinary, SaveQuitAndLoadAgain) {
    const fs::path dir = fs::temp_directory_path() / ("lyn-editor-bin-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Ctrl-K d has to write the file, since the second start shares nothing with this one but the
    // directory.
    auto lines = run_lyn(dir, "if a then{Enter}print a{Enter}endif{Enter}{Ctrl-K}d");
    EXPECT_TRUE(fs::exists(dir / "NONAME.LYN"));
    lines = run_lyn(dir, "", "NONAME");
    // Must stop the test on a short dump, as the lines below index up to 24.
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[1], "IF a THEN");
    EXPECT_EQ(lines[2], "  PRINT a");
    EXPECT_EQ(lines[3], "ENDIF");
    EXPECT_EQ(lines[24].substr(0, 20), "    0   0 NONAME.LYN");
    fs::remove_all(dir);
}

// A click in a key script acts in its place among the keys, whatever key came before it
// (after Ctrl-Home it used to come after the next key, or not at all).
TEST(EditorBinary, ClicksKeepTheirPlaceAmongTheKeys) {
    const fs::path dir = fs::temp_directory_path() / ("lyn-editor-click-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string program = "a=1{Enter}b=2{Enter}c=3{Enter}d=4{Enter}";
    // the click is at row 3 of the screen (line c=3), column 12
    for (const char* before : {"{Up}", "{Ctrl-Home}", "{Ctrl-End}", "{Home}"}) {
        auto lines = run_lyn(dir, program + before + "{Click:100,56}X");
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[3].substr(0, 13), "c=3         X") << before;
        EXPECT_EQ(lines[1].substr(0, 3), "a=1") << before;
    }
    fs::remove_all(dir);
}
