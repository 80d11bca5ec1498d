// --record and --replay as a user runs them: a recorded IDE session with
// INKEY$, TIMER, TIME$ and RND comes back screen for screen, whatever the
// host's clock says when it is played.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Result {
    int status;
    std::string out;  // stdout and stderr
};

Result run(const std::string& command) {
    Result r{-1, ""};
    FILE* pipe = popen((command + " 2>&1 </dev/null").c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) r.out.append(buf.data(), n);
    int raw = pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class RecordReplay : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "lyn-replay-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // lyn in the test's folder, with the host's clock in the given time zone
    // and an edit journal of its own.
    Result lyn(const std::string& tz, const std::string& args) {
        return run("cd '" + m_dir.string() + "' && TZ=" + tz + " XDG_STATE_HOME='" + (m_dir / "state").string() +
                   "' '" + LYN_BINARY + "' --host=headless " + args);
    }
    fs::path m_dir;
};

TEST_F(RecordReplay, TheSameScreensComeBackAtAnyWallClockTime) {
    // Typed into the editor and run; keys come while the program polls INKEY$.
    const std::string keys =
        "PRINT \"start\"; TIMER; TIME$; DATE${Enter}DO{Enter}k$=INKEY${Enter}EXIT IF k$=\"q\"{Enter}"
        "IF k$<>\"\"{Enter}RANDOMIZE 0{Enter}PRINT k$; TIMER; TIME$; RND{Enter}ENDIF{Enter}LOOP{Enter}"
        "PRINT \"end\"; TIMER{Enter}{F10}{Wait:250}a{Wait:200}b{Wait:150}q{Wait:200}";
    Result recorded = lyn("UTC0", "--drive-c=. --record=session.rec '--keys=" + keys + "' --screen=recorded.txt");
    ASSERT_EQ(recorded.status, 0) << recorded.out;
    const std::string screen = read_file(m_dir / "recorded.txt");
    ASSERT_NE(screen.find("\nend"), std::string::npos) << screen;
    ASSERT_NE(screen.find("\nb"), std::string::npos) << screen;

    // Nine hours away from the recording's host clock, and later.
    for (const char* tz : {"UTC0", "XYZ-9"}) {
        SCOPED_TRACE(tz);
        Result played = lyn(tz, "--replay=session.rec --screen=played.txt");
        ASSERT_EQ(played.status, 0) << played.out;
        EXPECT_EQ(read_file(m_dir / "played.txt"), screen);
    }
}

TEST_F(RecordReplay, TheRecordingKeepsTheSettingsAndTheProgramFile) {
    const std::string program = "PRINT \"cols\"; DATE$\nk$=INPUT$(1)\nPRINT \"got \"; k$\n";
    fs::create_directory(m_dir / "c");
    std::ofstream(m_dir / "c" / "show.lst") << program;
    Result recorded =
        lyn("UTC0", "--adapter=cga --drive-c=c --record=s.rec '--keys={Wait:100}x' --screen=a.txt --run c/show.lst");
    ASSERT_EQ(recorded.status, 0) << recorded.out;
    const std::string rec = read_file(m_dir / "s.rec");
    EXPECT_NE(rec.find("\narg --adapter=cga\n"), std::string::npos) << rec;
    EXPECT_NE(rec.find("\narg c/show.lst\n"), std::string::npos) << rec;
    EXPECT_NE(rec.find("\nfile c/show.lst\ndata 5052494E54"), std::string::npos) << rec;
    EXPECT_EQ(rec.find("--keys"), std::string::npos) << rec;
    EXPECT_EQ(rec.find("--screen"), std::string::npos) << rec;
    const std::string screen = read_file(m_dir / "a.txt");
    EXPECT_NE(screen.find("got x"), std::string::npos) << screen;

    // Where the program is missing, the recorded one is written and played.
    fs::remove(m_dir / "c" / "show.lst");
    Result played = lyn("XYZ-9", "--replay=s.rec --screen=b.txt");
    ASSERT_EQ(played.status, 0) << played.out;
    EXPECT_EQ(read_file(m_dir / "b.txt"), screen);
    EXPECT_EQ(read_file(m_dir / "c" / "show.lst"), program);

    // A different program of that name is the user's: it stays, and the replay is refused.
    std::ofstream(m_dir / "c" / "show.lst") << "PRINT 2\n";
    played = lyn("UTC0", "--replay=s.rec");
    EXPECT_EQ(played.status, 2);
    EXPECT_NE(played.out.find("show.lst is not the file the session was recorded with"), std::string::npos)
        << played.out;
    EXPECT_EQ(read_file(m_dir / "c" / "show.lst"), "PRINT 2\n");
}

TEST_F(RecordReplay, ADamagedRecordingIsRefusedWithItsLine) {
    std::ofstream(m_dir / "bad.rec") << "lyn-recording 1\nstart 2027-01-01 10:00:00.000\nevent 3 key 1E";
    Result r = lyn("UTC0", "--replay=bad.rec");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "lyn: bad.rec:3: damaged recording: the line is cut off\n");
    std::ofstream(m_dir / "new.rec") << "lyn-recording 7\n";
    r = lyn("UTC0", "--replay=new.rec");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("version 7 is not known"), std::string::npos) << r.out;
    // The session comes from the recording alone.
    for (const char* beside : {"prog.lst", "--adapter=cga", "--keys=x", "--run prog.lst"}) {
        r = lyn("UTC0", std::string("--replay=bad.rec ") + beside);
        EXPECT_EQ(r.status, 2) << beside;
        EXPECT_NE(r.out.find("--replay takes the session from the recording"), std::string::npos) << r.out;
    }
}

}  // namespace
