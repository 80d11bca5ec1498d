// LPRINT through the DOS printer device into the host file of LPT1, and a
// printer that is not connected raising "LPT error".
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// Starts the built program in a temporary directory of its own and returns its exit status with
// the bytes of the printer file. The directory is removed before the result is compared.
struct Printed {
    int status;
    std::string lpt1;
};

Printed run_in_directory(const std::string& program, const std::string& options, const char* file = "LPT1.PRN",
                         const std::string& configuration = "") {
    std::string pattern = (fs::temp_directory_path() / "lyn-lpt-XXXXXX").string();
    const fs::path dir = ::mkdtemp(pattern.data());
    std::ofstream(dir / "p.lst") << program;
    if (!configuration.empty()) std::ofstream(dir / "print.cfg") << configuration;
    std::string command =
        "cd '" + dir.string() + "' && " + LYN_BINARY + " " + options + " --run p.lst >/dev/null 2>&1 </dev/null";
    int raw = std::system(command.c_str());
    std::ifstream in(dir / file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    fs::remove_all(dir);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, s.str()};
}

TEST(Printer, LprintWritesTheLineWithItsColumnCounterIntoTheLpt1File) {
    Printed p = run_in_directory("LPRINT \"abc\";\nLPRINT LPOS(0),\"x\"\nPRINT POS(0)\n", "");
    EXPECT_EQ(p.status, 0);
    // LPOS gives 3 after abc, and the comma pads to 16 characters before the x.
    EXPECT_EQ(p.lpt1, "abc3            x\r\n");
}

TEST(Printer, TheLpt1FileOfTheCommandLineTakesTheOutput) {
    Printed p = run_in_directory("LPRINT 1.5\n", "--lpt1=out.prn", "out.prn");
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.lpt1, "1.5\r\n");
}

// LLIST prints with the configuration's printer settings, as the editor's Print does:
// line numbers, pages of PL lines, the form feed at the end, lines broken at LL.
TEST(Printer, LlistFollowsThePrinterSettingsOfTheConfiguration) {
    const std::string program = "IF 1\n  PRINT \"abcdefghijklmnop\"\nENDIF\nLLIST\n";
    EXPECT_EQ(run_in_directory(program, "").lpt1, "IF 1\r\n  PRINT \"abcdefghijklmnop\"\r\nENDIF\r\nLLIST\r\n");
    Printed p = run_in_directory(program, "--config=print.cfg", "LPT1.PRN", "NU+\nPL 3\nFF+\nLL 30\n");
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.lpt1,
              "    1: IF 1\r\n"
              "    2:   PRINT \"abcdefghijklm\r\n"
              "           nop\"\r\n\f"
              "    3: ENDIF\r\n"
              "    4: LLIST\r\n\f");
}

}  // namespace
