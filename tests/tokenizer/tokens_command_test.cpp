// `lyn --tokens FILE`: a listing through the built binary, against its recorded token lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <string>


namespace {

// Runs the built program with --tokens and compares its exact output and exit status. The helpers
// read a recorded file and capture a command's standard output; the status is the raw value from
// pclose, which is 0 only for a normal exit with code 0. If popen fails the status stays
// untouched, so each test seeds it with a value that fails its own check.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string run(const std::string& command, int* status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    *status = pclose(p);
    return out;
}

}  // namespace

TEST(TokensCommand, ListingMatchesItsRecordedTokenLines) {
    // CR LF lines, a syntax error, one names table for all lines (indices carry over).
    const std::string dir = std::string(LYN_SOURCE_DIR) + "/tests/tokenizer/data/";
    int status = -1;
    std::string out = run(std::string(LYN_BINARY) + " --tokens " + dir + "program.lst", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, read_file(dir + "program.tokens"));
}

TEST(TokensCommand, LfLinesAndAFinalLineWithoutNewline) {
    char path[] = "/tmp/lyn_tokens_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char listing[] = "A=1\nprint a\n\nCLS 2\nEND";
    // The terminating NUL is left out, so the file really ends with the D of END.
    ASSERT_EQ(write(fd, listing, sizeof listing - 1), static_cast<ssize_t>(sizeof listing - 1));
    close(fd);
    int status = -1;
    std::string out = run(std::string(LYN_BINARY) + " --tokens " + path, &status);
    // run has waited for the program by now, so the file is no longer needed.
    unlink(path);
    EXPECT_EQ(status, 0);
    // 16368 is 0x3FF0, the top word of 1.0. A and a share index 0, and the E4 line does not change
    // the exit status.
    EXPECT_EQ(out,
              "C1 3 0 0 0 16368 159 0 0 0\n"
              "C1 557 158 0 0 252 255 256 0\n"
              "C1 0\n"
              "E4\n"
              "C1 571 0\n");
}

TEST(TokensCommand, MissingFileIsAnError) {
    int status = 0;
    run(std::string(LYN_BINARY) + " --tokens /nonexistent/x.lst 2>/dev/null", &status);
    EXPECT_NE(status, 0);
}
