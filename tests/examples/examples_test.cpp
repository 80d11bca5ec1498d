// The programs in examples/ are the first thing a user runs: each must pass the
// check and run to its end headless (a key script in tests/examples/ where it
// needs input), showing what it promises.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path examples_dir() { return fs::path(LYN_SOURCE_DIR) / "examples"; }

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Outcome {
    int status = -1;
    std::string out, err;
};

Outcome run(const std::string& arguments, const fs::path& dir) {
    const std::string command =
        "cd '" + dir.string() + "' && timeout 120 '" + LYN_BINARY + "' " + arguments + " </dev/null >out.txt 2>err.txt";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(dir / "out.txt"), read_file(dir / "err.txt")};
}

std::vector<std::string> examples() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(examples_dir()))
        if (entry.path().extension() == ".LST") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What a run must have printed (the text-screen programs).
const std::map<std::string, std::string> kShows = {
    {"QUIZ", "You got 2 of 3. Well done."},
    {"CARDS", "Card 1 now: Alan Turing, +44 20 7946 0000"},
    {"SORTING", "bubble sort of 500:"},
    {"MATRIX", "det A = -1"},
    {"HANOI", "6 discs in 63 moves"},
    {"EMS", "Back from EMS: big(4999) = 24990001, dimensions 5000"},
    {"TUNE", "The end."},
};

class Examples : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("lyn_example_" + GetParam() + "_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST_P(Examples, PassTheCheckAndRunToTheirEnd) {
    const fs::path program = examples_dir() / (GetParam() + ".LST");
    const Outcome checked = run("--check '" + program.string() + "'", dir);
    EXPECT_EQ(checked.status, 0) << checked.err;

    const fs::path keys = fs::path(LYN_SOURCE_DIR) / "tests/examples" / (GetParam() + ".keys");
    std::string arguments = "--host=headless --drive-c=. --screenshot=shot.png";
    if (fs::exists(keys)) arguments += " '--keys-file=" + keys.string() + "'";
    const Outcome ran = run(arguments + " --run '" + program.string() + "'", dir);
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ran.err, "");
    EXPECT_TRUE(fs::exists(dir / "shot.png"));
    if (auto it = kShows.find(GetParam()); it != kShows.end()) {
        EXPECT_NE(ran.out.find(it->second), std::string::npos) << ran.out;
    }
    // Nothing of the program's own files is left behind in the user's folder.
    EXPECT_FALSE(fs::exists(dir / "CARDS.DAT"));
}

// An example reads as the editor shows it: a line that lists back otherwise was taken
// for something else (a procedure named like a keyword becomes that statement).
TEST_P(Examples, ListBackAsWritten) {
    const fs::path program = examples_dir() / (GetParam() + ".LST");
    const Outcome listed = run("--list '" + program.string() + "'", dir);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, read_file(program));
}

INSTANTIATE_TEST_SUITE_P(Programs, Examples, ::testing::ValuesIn(examples()),
                         [](const ::testing::TestParamInfo<std::string>& example) { return example.param; });

// The README's pictures and commands name files that exist.
TEST(ExamplesReadme, NamesOnlyFilesThatExist) {
    EXPECT_GE(examples().size(), 12u);
    const std::string readme = read_file(fs::path(LYN_SOURCE_DIR) / "README.md");
    for (const char* prefix : {"examples/", "docs/", "tests/programs/", "editors/"}) {
        for (size_t at = readme.find(prefix); at != std::string::npos; at = readme.find(prefix, at + 1)) {
            size_t end = at;
            while (end < readme.size() && (std::isalnum(static_cast<unsigned char>(readme[end])) ||
                                           std::string_view("/._-").find(readme[end]) != std::string_view::npos))
                ++end;
            std::string path = readme.substr(at, end - at);
            while (!path.empty() && path.back() == '.') path.pop_back();
            if (path.back() == '/') continue;
            EXPECT_TRUE(fs::exists(fs::path(LYN_SOURCE_DIR) / path)) << path;
        }
    }
}

}  // namespace
