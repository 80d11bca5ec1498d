// OPEN "A" from several processes at once: every line of every writer arrives
// whole, as the host's append mode makes each write land at the end.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(SharedAppend, EveryLineOfEveryWriterArrivesWhole) {
    const fs::path dir = fs::temp_directory_path() / ("lyn_append_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    constexpr int kWriters = 8, kLines = 3000;
    // Each writer tags its lines, and writes many times while the others do.
    for (int w = 0; w < kWriters; ++w)
        std::ofstream(dir / ("W" + std::to_string(w) + ".LST"))
            << "w$ = \"w" << w << "\"\nOPEN \"A\", #1, \"SHARED.TXT\"\nFOR i% = 1 TO " << kLines
            << "\n  PRINT #1, w$; \" line \"; i%\nNEXT i%\nCLOSE #1\n";
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        if (pid == 0) {
            const std::string drive = "--drive-c=" + dir.string();
            const std::string listing = (dir / ("W" + std::to_string(w) + ".LST")).string();
            execl(LYN_BINARY, LYN_BINARY, "--host=headless", drive.c_str(), "--run", listing.c_str(),
                  static_cast<char*>(nullptr));
            _exit(98);
        }
        writers.push_back(pid);
    }
    for (pid_t pid : writers) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::ifstream in(dir / "SHARED.TXT");
    std::map<std::string, int> lines_of;
    int total = 0, whole = 0;
    for (std::string line; std::getline(in, line); ++total) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t at = line.find(" line ");
        if (at == std::string::npos) continue;
        ++whole;
        ++lines_of[line.substr(0, at)];
    }
    EXPECT_EQ(total, kWriters * kLines);
    EXPECT_EQ(whole, kWriters * kLines);
    for (const auto& [writer, count] : lines_of) EXPECT_EQ(count, kLines) << writer;
    fs::remove_all(dir);
}

}  // namespace
