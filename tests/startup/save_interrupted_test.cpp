// A program saving itself, a large one, stopped at many points by a kill and by a failing
// write: the old program is intact every time, and a failure leaves nothing else.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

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

void write_file(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// A program that saves itself as PROG.LYN when it runs.
std::string big_listing(int lines, const char* tag) {
    std::string text = "SAVE \"PROG\"\r\nEND\r\n";
    for (int i = 0; i < lines; ++i)
        text += "a" + std::to_string(i % 50) + "% = " + std::to_string(i) + " + LEN(\"" + tag + "\")\r\n";
    return text;
}

// `lyn --run LISTING` in dir, its files limited to limit bytes (0: none);
// with kill_on_limit false a write past the limit fails instead of ending the process.
int run_saving(const fs::path& dir, const char* listing, rlim_t limit, bool kill_on_limit) {
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(99);
        if (limit) {
            rlimit r{limit, limit};
            setrlimit(RLIMIT_FSIZE, &r);
        }
        signal(SIGXFSZ, kill_on_limit ? SIG_DFL : SIG_IGN);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0), dup2(null, 1), dup2(null, 2);
        const std::string drive = "--drive-c=" + dir.string();
        execl(LYN_BINARY, LYN_BINARY, drive.c_str(), "--run", listing, static_cast<char*>(nullptr));
        _exit(98);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

class InterruptedSave : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("lyn_save_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        write_file(dir / "OLD.LST", big_listing(500, "old"));
        write_file(dir / "NEW.LST", big_listing(600, "new"));
        ASSERT_EQ(run_saving(dir, "NEW.LST", 0, true), 0);
        new_program = read_file(dir / "PROG.LYN");
        fs::remove(dir / "PROG.LYN");
        ASSERT_EQ(run_saving(dir, "OLD.LST", 0, true), 0);
        old_program = read_file(dir / "PROG.LYN");
        ASSERT_GT(new_program.size(), 20000u);
    }
    void TearDown() override { fs::remove_all(dir); }

    void start_over() {
        write_file(dir / "PROG.LYN", old_program);
        write_file(dir / "PROG.BAK", "an older backup");
        fs::remove(dir / "PROG.$$$");
    }

    fs::path dir;
    std::string old_program, new_program;
};

TEST_F(InterruptedSave, KilledAnywhereTheOldProgramSurvives) {
    int killed = 0, saved = 0;
    for (size_t limit = 1; limit < new_program.size() + 4096; limit += new_program.size() / 16) {
        SCOPED_TRACE(limit);
        start_over();
        int status = run_saving(dir, "NEW.LST", limit, true);
        // Compared as flags: the files are too long to show. A write that reaches the
        // limit part way is short, not killed: the save then fails, as on a full disk.
        const bool old_kept =
            read_file(dir / "PROG.LYN") == old_program && read_file(dir / "PROG.BAK") == "an older backup";
        const bool new_saved = read_file(dir / "PROG.LYN") == new_program && read_file(dir / "PROG.BAK") == old_program;
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
            EXPECT_TRUE(old_kept);
        } else {
            EXPECT_TRUE(old_kept || new_saved);
            EXPECT_FALSE(fs::exists(dir / "PROG.$$$"));
        }
        killed += WIFSIGNALED(status);
        saved += new_saved;
    }
    EXPECT_GT(killed, 8);
    EXPECT_GT(saved, 0);
}

TEST_F(InterruptedSave, AFailedWriteLeavesBothOldFilesAndNoPartialOne) {
    for (size_t limit : {size_t{1}, size_t{4096}, new_program.size() / 2, new_program.size() - 1}) {
        SCOPED_TRACE(limit);
        start_over();
        int status = run_saving(dir, "NEW.LST", limit, false);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(read_file(dir / "PROG.LYN"), old_program);
        EXPECT_EQ(read_file(dir / "PROG.BAK"), "an older backup");
        EXPECT_FALSE(fs::exists(dir / "PROG.$$$"));
    }
}

}  // namespace
