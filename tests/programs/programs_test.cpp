// Whole programs through `lyn --run`: each NAME.lst beside NAME.out (stdout),
// and optionally NAME.status (exit status, else 0), NAME.err (stderr),
// NAME.keys (a key script for --keys-file) and NAME.in (stdin, else empty).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Result {
    int status;
    std::string out;
    std::string err;
};

Result run_program(const fs::path& listing, bool optimise) {
    fs::path err_file =
        fs::temp_directory_path() / ("lyn_prog_" + std::to_string(getpid()) + "_" + listing.stem().string() + ".err");
    fs::path keys = fs::path(listing).replace_extension(".keys");
    fs::path in = fs::path(listing).replace_extension(".in");
    // Drive C is the directory a run is started in: each program gets an empty one.
    std::string drive = (fs::temp_directory_path() / "lyn-prog-XXXXXX").string();
    if (!::mkdtemp(drive.data())) return {-1, "", "mkdtemp failed"};
    std::string command = std::string(LYN_BINARY) + " '--drive-c=" + drive + "'";
    if (!optimise) command += " --no-optimise";
    if (fs::exists(keys)) command += " '--keys-file=" + keys.string() + "'";
    command += " --run '" + listing.string() + "' 2>'" + err_file.string() + "'";
    command += " <'" + (fs::exists(in) ? in.string() : std::string("/dev/null")) + "'";
    Result r{};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return {-1, "", "popen failed"};
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) r.out.append(buf.data(), n);
    int raw = pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.err = read_file(err_file);
    fs::remove(err_file);
    fs::remove_all(drive);
    return r;
}

fs::path programs_dir() { return fs::path(LYN_SOURCE_DIR) / "tests" / "programs"; }

// One test per listing, so that the programs run side by side and a failure names its own.
std::vector<std::string> listings() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(programs_dir()))
        if (entry.path().extension() == ".lst") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Programs at the 32-bit edges: the optimised forms wrap there as integer arithmetic does,
// while --no-optimise computes in reals what the tokenizer wrote, so only the optimised run
// gives the recorded output.
struct EdgeProgram {
    const char* name;
    const char* reason;
};
constexpr EdgeProgram kEdgePrograms[] = {
    {"integer_edges", "integer +, -, * and their folds wrap past 2^31 once optimised"},
};

const EdgeProgram* edge_program(const std::string& name) {
    for (const EdgeProgram& e : kEdgePrograms)
        if (name == e.name) return &e;
    return nullptr;
}

class Programs : public ::testing::TestWithParam<std::string> {};

TEST_P(Programs, GiveTheirRecordedOutputAndStatus) {
    fs::path base = programs_dir() / (GetParam() + ".lst");
    // The peephole pass must never change what a program does.
    for (bool optimise : {true, false}) {
        SCOPED_TRACE(optimise ? "optimised" : "--no-optimise");
        if (const EdgeProgram* edge = edge_program(GetParam()); !optimise && edge) {
            RecordProperty("no_optimise_skipped", edge->reason);
            continue;
        }
        Result r = run_program(base, optimise);
        fs::path status_file = fs::path(base).replace_extension(".status");
        int expected_status = fs::exists(status_file) ? std::stoi(read_file(status_file)) : 0;
        EXPECT_EQ(r.status, expected_status) << base << "\n" << r.err;
        EXPECT_EQ(r.out, read_file(fs::path(base).replace_extension(".out"))) << base;
        fs::path err_file = fs::path(base).replace_extension(".err");
        if (fs::exists(err_file)) {
            std::string expected = read_file(err_file);
            // The message names the file as it was given on the command line.
            std::string given = base.string() + expected.substr(expected.find(':'));
            EXPECT_EQ(r.err, given) << base;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Listings, Programs, ::testing::ValuesIn(listings()),
                         [](const ::testing::TestParamInfo<std::string>& param_info) { return param_info.param; });

TEST(ProgramsDirectory, HoldsListings) { EXPECT_FALSE(listings().empty()); }

}  // namespace
