// The edit journal as a user meets it: the system killed in the middle of
// typing, started again, the recovery accepted, and the typed lines are back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class EditJournalBinary : public testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("lyn-journal-bin-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "work");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path work() const { return m_dir / "work"; }
    fs::path journals() const { return m_dir / "state" / "lyn"; }
    std::vector<fs::path> journal_files(const std::string& extension = ".journal") const {
        std::vector<fs::path> out;
        std::error_code error;
        for (const auto& e : fs::directory_iterator(journals(), error))
            if (e.path().extension() == extension) out.push_back(e.path());
        return out;
    }

    // Starts the editor on a key script that ends in a long wait, and kills it
    // (SIGKILL) once the journal holds `wanted`: the session dies mid-typing.
    void type_and_kill(const std::string& keys, const std::string& wanted, const std::string& file = "") {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::chdir(work().c_str()) != 0) ::_exit(127);
            ::setenv("XDG_STATE_HOME", (m_dir / "state").c_str(), 1);
            const std::string key_option = "--keys=" + keys + "{Wait:60000}";
            std::vector<const char*> argv = {LYN_BINARY, "--host=headless", "--drive-c=.", key_option.c_str()};
            if (!file.empty()) argv.push_back(file.c_str());
            argv.push_back(nullptr);
            ::execv(LYN_BINARY, const_cast<char* const*>(argv.data()));
            ::_exit(127);
        }
        bool seen = false;
        for (int k = 0; k < 400 && !seen; ++k) {
            for (const auto& j : journal_files())
                if (read_file(j).find(wanted) != std::string::npos) seen = true;
            if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(seen) << "the journal never held " << wanted;
        EXPECT_TRUE(WIFSIGNALED(status));
    }

    // A whole session to its end; the text screen it left.
    std::vector<std::string> session(const std::string& keys, const std::string& args = "") {
        const std::string command = "cd '" + work().string() + "' && XDG_STATE_HOME='" + (m_dir / "state").string() +
                                    "' '" + LYN_BINARY + "' --host=headless --drive-c=. '--keys=" + keys +
                                    "' --screen=out.txt " + args;
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        std::istringstream in(read_file(work() / "out.txt"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
        return lines;
    }

    fs::path m_dir;
};

}  // namespace

TEST_F(EditJournalBinary, LinesTypedIntoAnUnnamedProgramComeBackAfterAKill) {
    type_and_kill("a=1{Enter}print a{Enter}for i=1 to 3{Enter}print i{Enter}next i{Enter}b=", "NEXT i");
    ASSERT_EQ(journal_files().size(), 1u);
    // Enter takes the alert's default: recover.
    auto screen = session("{Enter}");
    ASSERT_GE(screen.size(), 25u);
    EXPECT_EQ(screen[1], "a=1");
    EXPECT_EQ(screen[2], "PRINT a");
    EXPECT_EQ(screen[3], "FOR i=1 TO 3");
    EXPECT_EQ(screen[4], "  PRINT i");
    EXPECT_EQ(screen[5], "NEXT i");
    EXPECT_EQ(screen[6], "");
    // The recovered lines are unsaved changes of this session too: its journal holds
    // them, and a quit without saving (the user's own choice) clears it.
    session("{Ctrl-K}dQ");
    EXPECT_TRUE(journal_files().empty());
    EXPECT_FALSE(fs::exists(work() / "NONAME.LYN"));
}

TEST_F(EditJournalBinary, ANamedProgramRecoversOntoItsFileAndASaveClearsTheJournal) {
    session("x=1{Enter}y=2{Enter}{Ctrl-K}dS");  // Save+Quit
    ASSERT_TRUE(fs::exists(work() / "NONAME.LYN"));
    fs::rename(work() / "NONAME.LYN", work() / "P.LYN");
    EXPECT_TRUE(journal_files().empty());

    type_and_kill("{Down}{Ctrl-Y}z=3{Enter}", "z=3", "P");
    auto screen = session("{Enter}{Ctrl-K}dS", "P");
    EXPECT_TRUE(journal_files().empty());
    const std::string command = std::string("cd '") + work().string() + "' && '" + LYN_BINARY + "' --list P.LYN";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string listing;
    for (int c; (c = std::fgetc(p)) != EOF;) listing.push_back(static_cast<char>(c));
    ::pclose(p);
    EXPECT_EQ(listing, "x=1\nz=3\n");

    // Saved since (the file is newer than the journal): the journal goes without a question.
    type_and_kill("{Ctrl-End}w=4{Enter}", "w=4", "P");
    fs::last_write_time(work() / "P.LYN", fs::file_time_type::clock::now() + std::chrono::hours(1));
    // (An alert would take the keys, and its Enter would recover w=4.)
    screen = session("{Ctrl-End}q=5{Enter}", "P");
    ASSERT_GE(screen.size(), 5u);
    EXPECT_EQ(screen[1], "x=1");
    EXPECT_EQ(screen[2], "z=3");
    EXPECT_EQ(screen[3], "q=5");
    EXPECT_EQ(screen[4], "");
}

TEST_F(EditJournalBinary, ADamagedJournalIsSetAsideAndTheStartGoesOn) {
    type_and_kill("a=1{Enter}b=2{Enter}", "b=2");
    ASSERT_EQ(journal_files().size(), 1u);
    const fs::path journal = journal_files()[0];
    std::ofstream(journal, std::ios::binary | std::ios::trunc) << "LYN-JOURNAL 1\nP 0 zz\x01\x02 junk\nmore junk\n";
    auto screen = session("{Enter}c=3{Enter}");  // Enter closes the message
    ASSERT_GE(screen.size(), 3u);
    EXPECT_EQ(screen[1], "c=3");
    EXPECT_EQ(journal_files(".damaged").size(), 1u);
}

TEST_F(EditJournalBinary, RunningWithoutTheEditorWritesNoJournal) {
    std::ofstream(work() / "t.lst") << "PRINT 1\n";
    const std::string command = "cd '" + work().string() + "' && XDG_STATE_HOME='" + (m_dir / "state").string() +
                                "' '" + LYN_BINARY + "' --run t.lst >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_FALSE(fs::exists(journals()));
}

// The file was replaced by an older copy since the journal began: the changes were
// made to the program the journal started from, and that is what comes back.
TEST_F(EditJournalBinary, ChangesComeBackOnTheProgramTheyWereMadeTo) {
    session("x=1{Enter}y=2{Enter}{Ctrl-K}dS");
    fs::rename(work() / "NONAME.LYN", work() / "P.LYN");
    session("other=9{Enter}{Ctrl-K}dS");
    type_and_kill("{Ctrl-End}w=4{Enter}", "w=4", "P");
    fs::rename(work() / "NONAME.LYN", work() / "P.LYN");
    fs::last_write_time(work() / "P.LYN", fs::file_time_type::clock::now() - std::chrono::hours(1));
    auto screen = session("{Enter}", "P");
    ASSERT_GE(screen.size(), 5u);
    EXPECT_EQ(screen[1], "x=1");
    EXPECT_EQ(screen[2], "y=2");
    EXPECT_EQ(screen[3], "w=4");
    EXPECT_EQ(screen[4], "");
}
