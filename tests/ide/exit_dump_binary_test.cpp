// The dumps of a scripted session show what stood on the screen when the key
// script ran out and the system waited for a key: an alert, a menu, the
// "Program end" box; the session still ends with status 0.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct DumpCase {
    const char* keys;
    const char* shown;  // text that must be in the dump
};

class ExitDump : public ::testing::TestWithParam<DumpCase> {};

}  // namespace

TEST_P(ExitDump, ShowsWhatWaitsForAKey) {
    const fs::path dir = fs::temp_directory_path() / ("lyn-exit-dump-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string command = "cd '" + dir.string() + "' && '" + LYN_BINARY +
                                "' --host=headless --drive-c=. '--keys=" + GetParam().keys + "' --screen=out.txt";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(dir / "out.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(GetParam().shown), std::string::npos) << text.str();
    // the end of the script is noticed at once, not after the editor's idle waits
    EXPECT_LT(took, std::chrono::seconds(2));
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Screens, ExitDump,
                         ::testing::Values(DumpCase{"print 5{Enter}{F10}", "Program end"},
                                           DumpCase{"print 5{Enter}{Shift-F3}", "Really quit"},
                                           // the window's close button asks as Shift-F3 does
                                           DumpCase{"print 5{Enter}{Close}", "Really quit"},
                                           DumpCase{"{F1}", "Save As ..."},
                                           DumpCase{"{F1}{Down}{Down}{Enter}", "Save Program"}));
