// `lyn --run` ended by a signal while a SHELL command runs: the printed output
// arrives, the command ends too, and the status is the signal's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A missing file gives an empty string. The helpers and waits below rely on this for files that
// are not there yet or no longer.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Dead and gone, or dead and waiting for init to collect it.
bool process_ended(pid_t pid) {
    // The line reads like "12 (sleep) Z ...". The name may itself contain parentheses, so the last
    // one is searched for; the state letter stands two characters after it.
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0);
}

template <class Done>
bool wait_until(Done done) {
    for (int i = 0; i < 3000; ++i) {  // up to 30 s on a loaded machine
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(RunSignals, FlushOutputEndTheShellCommandAndExitByTheSignal) {
    const fs::path dir = fs::temp_directory_path() / ("lyn_signals_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // exec replaces the shell with sleep under the same process id, so child.pid names the process
    // that is really waiting.
    std::ofstream(dir / "WAIT.LST")
        << "PRINT \"before\"\nSHELL \"echo $$ > child.pid; exec sleep 30\"\nPRINT \"after\"\n";
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        // A pid left from the previous signal would end the wait below before the new command has
        // started.
        fs::remove(dir / "child.pid");
        const fs::path out = dir / "out.txt";
        // lyn is forked directly, without a shell between, so that kill reaches it and waitpid
        // sees how it ended.
        pid_t pid = fork();
        if (pid == 0) {
            FILE* f = std::freopen(out.c_str(), "w", stdout);
            (void)f;
            const std::string drive = "--drive-c=" + dir.string();
            const std::string listing = (dir / "WAIT.LST").string();
            execl(LYN_BINARY, LYN_BINARY, "--host=headless", drive.c_str(), "--run", listing.c_str(),
                  static_cast<char*>(nullptr));
            // Reached only if execl fails; _exit keeps the forked copy from running on as a second
            // test program.
            _exit(98);
        }
        // Once the pid is written, PRINT has run and SHELL is active.
        ASSERT_TRUE(wait_until([&] { return !read_file(dir / "child.pid").empty(); }));
        const pid_t shell_child = std::stoi(read_file(dir / "child.pid"));
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(read_file(out), "before\n");
        // The command is not a child of the test, so waitpid cannot be used on it and its state is
        // polled.
        EXPECT_TRUE(wait_until([&] { return process_ended(shell_child); }));
    }
    fs::remove_all(dir);
}

}  // namespace
