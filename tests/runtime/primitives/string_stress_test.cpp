// String-heavy programs run with compaction at every allocation: any string
// primitive that keeps a stale host pointer or descriptor across an allocation
// changes the output.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string run_stressed(const fs::path& listing) {
    std::string command = "LYN_STRESS_COMPACT=1 " + std::string(LYN_BINARY) + " --run '" + listing.string() + "' 2>&1";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return "popen failed";
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
    pclose(pipe);
    return out;
}

TEST(StringPrimitivesStress, ProgramsGiveTheSameOutputWhenEveryAllocationCompacts) {
    fs::path dir = fs::path(LYN_SOURCE_DIR) / "tests" / "programs";
    for (const char* name : {"strings_churn", "strings_procedures", "strings_functions"}) {
        fs::path listing = dir / (std::string(name) + ".lst");
        EXPECT_EQ(run_stressed(listing), read_file(fs::path(listing).replace_extension(".out"))) << name;
    }
}

}  // namespace
