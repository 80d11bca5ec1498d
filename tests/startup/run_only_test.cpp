// Run-only program files: written by PSAVE, run by `lyn --run` and by `lyn FILE`
// without the editor, and left with exit code 0 however the program ends.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

struct Result {
    int status;
    std::string out;
};

Result run(const std::string& command) {
    Result r{-1, ""};
    FILE* pipe = popen((command + " 2>/dev/null </dev/null").c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) r.out.append(buf.data(), n);
    int raw = pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

class RunOnly : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "lyn-runonly-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        std::ofstream(m_dir / "make.lst") << "PRINT \"hello\"\nPSAVE \"RO\"\nPRINT 1 / 0\n";
        Result made = run(std::string(LYN_BINARY) + " '--drive-c=" + m_dir.string() + "' --run '" +
                          (m_dir / "make.lst").string() + "'");
        ASSERT_EQ(made.status, 1);  // the listing's run ends with the division error
        ASSERT_TRUE(fs::exists(m_dir / "RO.LYN"));
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

TEST_F(RunOnly, FileStartsWithTheRunOnlyHeaderByte) {
    std::ifstream in(m_dir / "RO.LYN", std::ios::binary);
    EXPECT_EQ(in.get(), 0xCC);
}

TEST_F(RunOnly, RunsThroughRunAndThroughTheProgramArgumentAndLeavesWithZero) {
    const std::string binary = LYN_BINARY;
    for (const std::string& command :
         {binary + " '--drive-c=" + m_dir.string() + "' --run '" + (m_dir / "RO.LYN").string() + "'",
          "cd '" + m_dir.string() + "' && " + binary + " RO.LYN",
          "cd '" + m_dir.string() + "' && " + binary + " +RO"}) {
        SCOPED_TRACE(command);
        Result r = run(command);
        EXPECT_EQ(r.status, 0);  // despite the division error after the PRINT
        EXPECT_EQ(r.out, "hello\n");
    }
}

}  // namespace
