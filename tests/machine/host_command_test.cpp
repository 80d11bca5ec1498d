// Host commands: output, exit status, directory, and a stop that ends them.
#include "machine/host_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

using namespace lyn::machine;

namespace {

struct Captured {
    std::string text;
    HostCommand command(const std::string& line) {
        HostCommand c;
        c.command = line;
        c.output = [this](const uint8_t* bytes, size_t count) {
            text.append(reinterpret_cast<const char*>(bytes), count);
        };
        return c;
    }
};

TEST(HostCommand, OutputAndErrorBothArriveAndTheStatusComesBack) {
    Captured out;
    EXPECT_EQ(run_host_command(out.command("echo one; echo two >&2; exit 7")), 7);
    EXPECT_EQ(out.text, "one\ntwo\n");
}

TEST(HostCommand, RunsInTheGivenDirectoryWithNoInput) {
    Captured out;
    HostCommand c = out.command("pwd; cat; echo end");
    c.directory = std::filesystem::temp_directory_path().string();
    EXPECT_EQ(run_host_command(c), 0);
    // The cat adds nothing and does not block, since its input is empty. The canonical path
    // resolves symbolic links in the temporary directory's name.
    EXPECT_EQ(out.text, std::filesystem::canonical(c.directory).string() + "\nend\n");
}

TEST(HostCommand, AMissingDirectoryMeansTheCommandCannotStart) {
    Captured out;
    HostCommand c = out.command("echo ran");
    c.directory = "/no/such/directory/anywhere";
    EXPECT_EQ(run_host_command(c), -1);
    EXPECT_EQ(out.text, "");
}

TEST(HostCommand, AStopEndsTheCommandAndWhatItStarted) {
    Captured out;
    HostCommand c = out.command("sleep 30 & sleep 30");
    // Asks for a stop at every check, from the first one on.
    c.stop = [] { return true; };
    auto start = std::chrono::steady_clock::now();
    // 264 lies above the 0 to 255 of ordinary exit statuses; 9 is SIGKILL.
    EXPECT_EQ(run_host_command(c), 255 + 9);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

}  // namespace
