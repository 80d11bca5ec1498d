// `lyn --check FILE` through the built binary: silence when sound, the first problem otherwise.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {

// Runs the built binary on small program files and compares its exit status and its combined
// output. A test hands a text to check(), which writes it into a temporary directory made for that
// test and passes the path to run(); run() can also be called directly for a path that does not
// exist. The directory is removed after each test.
struct Outcome {
    // Exit status, or -1 if the command could not be started or did not exit normally.
    int status;
    std::string output;  // stdout and stderr
};

class CheckCommand : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override {
        // mkdtemp replaces the X characters in place, so the string must be writable, and it holds
        // the real name only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "lyn-check-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    Outcome check(const std::string& name, const std::string& text) {
        const std::string path = (dir / name).string();
        // Binary mode keeps the line ends as the test wrote them, CR LF included.
        std::ofstream(path, std::ios::binary) << text;
        return run(path);
    }
    Outcome run(const std::string& path) {
        Outcome o{-1, {}};
        FILE* p = popen((std::string(LYN_BINARY) + " --check '" + path + "' 2>&1").c_str(), "r");
        if (!p) return o;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.output.append(buf, n);
        const int raw = pclose(p);
        o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return o;
    }
};

TEST_F(CheckCommand, SoundProgramPrintsNothing) {
    const Outcome o =
        check("good.lst", "x% = 1\r\nFOR i% = 1 TO 3\r\n  PRINT i%\r\nNEXT i%\r\nPROCEDURE p\r\nRETURN\r\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.output, "");
}

TEST_F(CheckCommand, FirstProblemWithItsLineFromOne) {
    const std::string path = (dir / "bad.lst").string();
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"PRINT 1\nIF x%\n  PRINT 2\nELSE\nELSE\nENDIF\n", ":5: IF - ENDIF\n"},
        {"PRINT 1\nDO\n  PRINT 2\n", ":2: some error\n"},
        {"PROCEDURE p\nRETURN\nPROCEDURE p\nRETURN\n", ":3: Redefinition\n"},
        // Only the first of two lines that do not tokenize is reported.
        {"PRINT 1\nIF x%\nx% =\ny% =\n", ":3: Syntax Error\n"},
    };
    for (const Case& c : cases) {
        const Outcome o = check("bad.lst", c.text);
        EXPECT_EQ(o.status, 1) << c.text;
        EXPECT_EQ(o.output, path + c.message) << c.text;
    }
}

TEST_F(CheckCommand, MissingFileIsNotAProgramProblem) {
    const Outcome o = run((dir / "none.lst").string());
    // Status 2 keeps an unreadable file apart from status 1, a problem in the program.
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.output, "");
}

}  // namespace
