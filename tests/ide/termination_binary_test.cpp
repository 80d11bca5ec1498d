// SIGTERM and SIGHUP end an editing session with the changed program kept in
// its recovery file beside the program; the user's own file stays as it was.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The listing of a program file, as lyn --list prints it.
std::string listing_of(const fs::path& path) {
    std::string out;
    FILE* p = popen(("'" + std::string(LYN_BINARY) + "' --list '" + path.string() + "' 2>&1").c_str(), "r");
    if (!p) return out;
    char buffer[512];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
    return out;
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads the terminal until the text shows; false after ten seconds.
bool wait_for(int fd, const std::string& text) {
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (seen.find(text) != std::string::npos) return true;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, static_cast<size_t>(n));
    }
    return false;
}

}  // namespace

TEST(Termination, KeepsTheChangedProgramInItsRecoveryFile) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        const fs::path dir = fs::temp_directory_path() / ("lyn-term-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "OLD.LST", std::ios::binary) << "PRINT \"old\"\r\n";
        const std::string before = read_all(dir / "OLD.LST");
        int master = -1;
        winsize size{25, 80, 0, 0};
        const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv("TERM", "xterm-256color", 1);
            if (chdir(dir.c_str()) != 0) _exit(127);
            // a stored line, and one still being typed when the signal comes
            execl(LYN_BINARY, LYN_BINARY, "--host=tty", "--drive-c=.",
                  "--keys={Down}PRINT \"kept\"{Enter}PRINT \"typed\"", "OLD.LST", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_TRUE(wait_for(master, "typed"));
        usleep(100000);  // the last key's echo came; let the editor reach its wait
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        close(master);
        ASSERT_TRUE(WIFEXITED(status)) << "ended in order, not by the signal";
        EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
        // the merged listing made a program of no name yet
        const std::string kept = listing_of(dir / "NONAME.RCV");
        EXPECT_NE(kept.find("kept"), std::string::npos);
        EXPECT_NE(kept.find("typed"), std::string::npos);
        EXPECT_NE(kept.find("old"), std::string::npos);
        EXPECT_EQ(read_all(dir / "OLD.LST"), before);
        EXPECT_FALSE(fs::exists(dir / "OLD.BAK"));
        EXPECT_FALSE(fs::exists(dir / "NONAME.LYN"));
        fs::remove_all(dir);
    }
}

// The dump of a session ended by a signal shows the box that stood on the screen.
TEST(Termination, TheDumpShowsTheScreenAsItStoodAtTheSignal) {
    // Its own folder: the typed program is kept there as NONAME.RCV.
    const fs::path dir = fs::temp_directory_path() / ("lyn-term-dump-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path out = dir / "screen.txt";
    const std::string dump = "--screen=" + out.string(), drive = "--drive-c=" + dir.string();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        execl(LYN_BINARY, LYN_BINARY, "--host=headless", "--no-journal", drive.c_str(),
              "--keys=print 5{Enter}{F10}{Wait:30000}", dump.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    usleep(2000000);  // the run is over in a fraction of that: the box waits for Return
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    EXPECT_NE(read_all(out).find("Program end"), std::string::npos) << read_all(out);
    fs::remove_all(dir);
}
