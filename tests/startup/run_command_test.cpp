// `lyn --run` as a user runs it: in their own directory, on the machine the
// options ask for, with files named by host names DOS cannot hold.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each run's two streams are kept apart, so a test can compare what the program printed exactly
// and search the diagnostics separately.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// Each test gets a fresh directory and removes it afterwards. Unless a test passes another working
// directory or --drive-c, that directory is also the C: the programs see.
class RunCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's in place, so it needs a modifiable string,
        // and dir is taken from it only after the call succeeds.
        std::string pattern = (fs::temp_directory_path() / "lyn-run-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Replaces any file of that name. Missing parent directories are made first, so writing
    // "sub/keep.txt" is also how a test gets the directory sub. Binary mode keeps \r\n and code
    // page bytes exactly as given.
    void write(const fs::path& name, const std::string& text) {
        fs::create_directories((dir / name).parent_path());
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before lyn is started.
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    // A file that does not exist reads as an empty string, so a comparison with expected text
    // fails instead of throwing.
    std::string read(const fs::path& name) {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Runs lyn with the arguments in `cwd` (below dir), stdin empty.
    Result lyn(const std::string& args, const fs::path& cwd = {}) {
        // popen carries one stream only, so stderr goes through a file. Its path is absolute and
        // below dir, and therefore the same whatever cwd is.
        const fs::path err = dir / "stderr.txt";
        // The config directory that does not exist keeps the settings of whoever runs the tests
        // out of the results. args goes to the shell unquoted: it is split at spaces and may hold
        // a redirection such as ">out.lst", so an argument that could contain spaces needs its own
        // quotes.
        std::string command = "cd '" + (dir / cwd).string() + "' && XDG_CONFIG_HOME=/nonexistent " +
                              std::string(LYN_BINARY) + " " + args + " 2>'" + err.string() + "' </dev/null";
        Result r{-1, "", ""};
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return r;
        std::array<char, 4096> buf;
        // The pipe is read to its end before pclose, so a long output cannot leave lyn blocked on
        // a full pipe.
        for (size_t n; (n = fread(buf.data(), 1, buf.size(), pipe)) > 0;) r.out.append(buf.data(), n);
        const int raw = pclose(pipe);
        // This is the exit status of the shell, which passes on lyn's. If the cd fails, lyn is not
        // started and the status is the one from cd.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.err = read("stderr.txt");
        // Removed so that the next run does not find it among the files of its C: directory.
        fs::remove(err);
        return r;
    }
    fs::path dir;
};

TEST_F(RunCommand, ReadsTheFilesBesideItAndLeavesWhatItWrites) {
    write("data.txt", "hello\r\n");
    // The program asks for DATA.TXT while the host file is data.txt, so the lookup has to ignore
    // case. SAVE is given no extension and must add .LYN.
    write("prog.lst",
          "OPEN \"I\", #1, \"DATA.TXT\"\nINPUT #1, a$\nCLOSE #1\nPRINT a$\n"
          "OPEN \"O\", #2, \"OUT.TXT\"\nPRINT #2, \"written\"\nCLOSE #2\nSAVE \"KEPT\"\n");
    Result r = lyn("--run prog.lst");
    EXPECT_EQ(r.status, 0) << r.err;
    // Printed lines reach stdout with a bare \n, while PRINT # ends lines in the file with \r\n.
    EXPECT_EQ(r.out, "hello\n");
    EXPECT_EQ(read("OUT.TXT"), "written\r\n");
    EXPECT_TRUE(fs::exists(dir / "KEPT.LYN"));

    // Run from elsewhere, C: is still the directory lyn started in.
    write("sub/keep.txt", "");
    r = lyn("--run ../prog.lst", "sub");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("prog.lst:1: File not found"), std::string::npos) << r.err;
    // --drive-c chooses another C:.
    r = lyn("'--drive-c=" + dir.string() + "' --run ../prog.lst", "sub");
    EXPECT_EQ(r.out, "hello\n") << r.err;
}

TEST_F(RunCommand, LongHostNamesHaveAliases) {
    // Both data files shorten to MY_DAT, so the number tells them apart: my_data_file.txt is ~1
    // and my_data_other.txt is ~2. The program's own name shortens differently and takes no number
    // from them.
    write("my_program.lst",
          "OPEN \"I\", #1, \"MY_DAT~1.TXT\"\nINPUT #1, a$\nCLOSE #1\nPRINT a$\n"
          "OPEN \"O\", #1, \"MY_DAT~2.TXT\"\nPRINT #1, \"changed\"\nCLOSE #1\n");
    write("my_data_file.txt", "found\r\n");
    write("my_data_other.txt", "");
    Result r = lyn("--run my_program.lst");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "found\n");
    // Writing through the alias must change the long-named host file, not create a new one called
    // MY_DAT~2.TXT.
    EXPECT_EQ(read("my_data_other.txt"), "changed\r\n");
}

TEST_F(RunCommand, FilesThatCannotBeReadSayWhy) {
    fs::create_directories(dir / "folder");
    // The first entry spells out the pair type, which lets the others be plain braces.
    for (const auto& [args, why] :
         {std::pair<std::string, std::string>{"--run missing.lst", "No such file or directory"},
          {"--run folder", "Is a directory"},
          {"--tokens missing.lst", "No such file or directory"},
          {"--list missing.lst", "No such file or directory"},
          {"--check folder", "Is a directory"}}) {
        Result r = lyn(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(r.err.find("cannot read"), std::string::npos) << args << ": " << r.err;
        EXPECT_NE(r.err.find(why), std::string::npos) << args << ": " << r.err;
    }
}

TEST_F(RunCommand, TheMachineFollowsTheOptions) {
    // The BIOS date, the model byte (FE: 8088 class), the EMS pages and the adapter type.
    write("machine.lst",
          "FOR i% = 0 TO 7\n  PRINT CHR$(PEEK(&HF000FFF5 + i%));\nNEXT i%\nPRINT\nPRINT HEX$(PEEK(&HF000FFFE))\n"
          "_AX = &H4200\nv% = INTR(&H67)\nPRINT _DX\nPRINT _ADAP\n");
    // EMS function 42h returns the total number of pages in DX. Pages are 16 KB, so --ems=512
    // gives 512 / 16 = 32.
    Result r = lyn("--bios-date=01/02/93 --cpu=8086 --ems=512 --adapter=cga --run machine.lst");
    EXPECT_EQ(r.out, "01/02/93\nFE\n32\n2\n") << r.err;
    r = lyn("--run machine.lst");
    // These are the defaults: 128 pages are 2048 KB, and the adapter type is 3, the same value
    // that --adapter=ega gives below.
    EXPECT_EQ(r.out, "06/15/92\nFC\n128\n3\n") << r.err;
    // An EGA on a monochrome monitor starts in mode 7.
    write("mode.lst", "PRINT PEEK(&H00400049); _ADAP\n");
    // The semicolon prints the two numbers without a gap: the video mode from the BIOS data area,
    // 7, then the adapter type, 3. The colour EGA below starts in mode 3, hence 33.
    EXPECT_EQ(lyn("--adapter=ega --monitor=mono --run mode.lst").out, "73\n");
    EXPECT_EQ(lyn("--adapter=ega --run mode.lst").out, "33\n");
    // The options after the file are the program's, not lyn's.
    r = lyn("--run machine.lst --cpu=8086 --adapter=cga");
    EXPECT_EQ(r.out, "06/15/92\nFC\n128\n3\n") << r.err;
    // Offset 128 of the PSP holds the length of the command tail and the text follows it. Here the
    // length is 13, and the space before the first argument counts, as it does under DOS.
    write("tail.lst", "FOR i% = 1 TO PEEK(_PSP + 128)\n  PRINT CHR$(PEEK(_PSP + 128 + i%));\nNEXT i%\nPRINT\n");
    EXPECT_EQ(lyn("--run tail.lst --cpu=8086 x").out, " --cpu=8086 x\n");
}

TEST_F(RunCommand, SettingsFileKeepsTheAdapterAndTheCommandLineWins) {
    // The file mixes a comment, an empty line and settings with and without spaces around the
    // equals sign; all of these must be accepted.
    write("lyn/lyn.conf", "# my machine\nadapter = hercules\n\ncpu=8086\n");
    write("adap.lst", "PRINT _ADAP\n");
    // lyn() hides the settings file, so this runner points XDG_CONFIG_HOME at the test directory
    // instead, where lyn/lyn.conf lies. It joins stderr to the output because the last check looks
    // for a message there.
    auto with_settings = [&](const std::string& args) {
        const std::string command = "cd '" + dir.string() + "' && XDG_CONFIG_HOME='" + dir.string() + "' " +
                                    std::string(LYN_BINARY) + " " + args + " 2>&1 </dev/null";
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        std::array<char, 256> buf;
        for (size_t n; (n = fread(buf.data(), 1, buf.size(), pipe)) > 0;) out.append(buf.data(), n);
        pclose(pipe);
        return out;
    };
    EXPECT_EQ(with_settings("--run adap.lst"), "1\n");
    EXPECT_EQ(with_settings("--adapter=ega --run adap.lst"), "3\n");
    write("lyn/lyn.conf", "colour=red\n");
    EXPECT_NE(with_settings("--run adap.lst").find("lyn.conf:1: unknown setting colour"), std::string::npos);
}

TEST_F(RunCommand, Utf8ListingsReadAsTheirCharactersAndListAsUtf8) {
    write("u.lst", "\xEF\xBB\xBFPRINT \"caf\xC3\xA9 \xC2\xBD\"\n");  // with a byte order mark
    write("c.lst", "PRINT \"caf\x82 \xAB\"\n");                      // code page 437
    // One character without a code page 437 form makes the whole file count as code page 437,
    // including the é that does have one. Its bytes C3 A9 then print as ├⌐, and the euro's E2 82
    // AC as Γé¼.
    write("x.lst", "PRINT \"caf\xC3\xA9 \xE2\x82\xAC\"\n");          // the euro sign has no form
    EXPECT_EQ(lyn("--run u.lst").out, "caf\xC3\xA9 \xC2\xBD\n");
    EXPECT_EQ(lyn("--run c.lst").out, "caf\xC3\xA9 \xC2\xBD\n");
    EXPECT_EQ(lyn("--run x.lst").out, "caf\xE2\x94\x9C\xE2\x8C\x90 \xCE\x93\xC3\xA9\xC2\xBC\n");
    // Read as code page 437, the byte order mark is three characters before PRINT.
    EXPECT_NE(lyn("--encoding=cp437 --run u.lst").err.find("u.lst:1: Syntax Error"), std::string::npos);
    // To a pipe in UTF-8; to a file as a listing in code page 437, or UTF-8 when asked.
    EXPECT_EQ(lyn("--list c.lst").out, "PRINT \"caf\xC3\xA9 \xC2\xBD\"\n");
    // The redirection is carried out by the shell, so the result's out stays empty and the listing
    // is read from the file.
    lyn("--list u.lst >out.lst");
    EXPECT_EQ(read("out.lst"), "PRINT \"caf\x82 \xAB\"\n");
    lyn("--encoding=utf8 --list c.lst >out8.lst");
    EXPECT_EQ(read("out8.lst"), "PRINT \"caf\xC3\xA9 \xC2\xBD\"\n");
}

}  // namespace

namespace {

TEST_F(RunCommand, CommandLineAnswers) {
    write("p.lst", "PRINT 1\n");
    // The --tokens case below needs a real program file to refuse, so the test stops here if the
    // conversion fails.
    ASSERT_EQ(lyn("--convert p.lst P.LYN").status, 0);
    // in_out and in_err are pieces of text to find in each stream. An empty one matches any output
    // and so checks nothing.
    struct Case {
        std::string args;
        int status;
        std::string in_out, in_err;
    };
    for (const Case& c : {Case{"-h", 0, "--run FILE [ARGS]", ""}, Case{"--help", 0, "count lines from 1", ""},
                          Case{"--cpu=386 --run p.lst", 2, "", "--cpu must be 8086 or 286"},
                          Case{"--adapter=pga", 2, "", "--adapter must be"},
                          Case{"--tokens P.LYN", 2, "", "needs a listing"}, Case{"--tokens p.lst", 0, "C1 ", ""}}) {
        Result r = lyn(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        EXPECT_NE(r.out.find(c.in_out), std::string::npos) << c.args << ": " << r.out;
        EXPECT_NE(r.err.find(c.in_err), std::string::npos) << c.args << ": " << r.err;
    }
}

// The file named for the editor is the file loaded: X.LST beside X.LYN, a long
// host name, or a clear word when there is nothing to open.
TEST_F(RunCommand, TheEditorLoadsTheFileNamed) {
    write("x.lst", "PRINT \"from the listing\"\n");
    write("y.lst", "PRINT \"from the program\"\n");
    // X.LYN is made from a different text than x.lst, so the screen shows which of the two was
    // opened. A bare "x" must pick the .LYN file. A loaded listing leaves the program called
    // NONAME.LYN.
    ASSERT_EQ(lyn("--convert y.lst X.LYN").status, 0);
    write("my_long_program.lst", "PRINT \"long name\"\n");
    struct Case {
        std::string file, line1, status_line;
    };
    for (const Case& c :
         {Case{"x.lst", "from the listing", "NONAME.LYN"}, Case{"X.LYN", "from the program", "X.LYN"},
          Case{"x", "from the program", "x.LYN"}, Case{"my_long_program.lst", "long name", "NONAME.LYN"},
          Case{"nothing.lyn", "", "File not found: nothing.lyn"}}) {
        Result r = lyn("--host=headless --screen=screen.txt " + c.file);
        EXPECT_EQ(r.status, 0) << c.file << ": " << r.err;
        const std::string screen = read("screen.txt");
        // The first program line is expected in the second row of the screen, so only the text
        // between the first and second newline is searched.
        const size_t second = screen.find('\n') + 1;
        EXPECT_NE(screen.substr(second, screen.find('\n', second) - second).find(c.line1), std::string::npos)
            << c.file << "\n"
            << screen;
        // Takes the last row. The search starts at size - 2 to step over the newline that ends the
        // file: in "ab\ncd\n" it starts at 4, finds the newline at 2 and leaves "\ncd\n".
        EXPECT_NE(screen.substr(screen.rfind('\n', screen.size() - 2)).find(c.status_line), std::string::npos)
            << c.file << "\n"
            << screen;
    }
}

}  // namespace

namespace {

// The configuration file beside the executable counts wherever the executable lies.
TEST_F(RunCommand, ConfigurationBesideTheExecutableOutsideDriveC) {
    // lyn is started in work, which becomes its C:, and the configuration lies in the sibling bin.
    // BESIDE.LYN can therefore reach the status line only through the executable's own directory.
    write("bin/ZAVUDEVI.CFG", "NN BESIDE.LYN\r\n");
    write("work/keep.txt", "");
    std::error_code error;
    // A hard link gives the binary a second real path without copying it. It cannot cross file
    // systems, so a copy is made when linking fails.
    fs::create_hard_link(LYN_BINARY, dir / "bin" / "lyn", error);
    if (error) fs::copy_file(LYN_BINARY, dir / "bin" / "lyn", error);
    ASSERT_FALSE(error) << error.message();
    const std::string command = "cd '" + (dir / "work").string() + "' && XDG_CONFIG_HOME=/nonexistent '" +
                                (dir / "bin" / "lyn").string() + "' --host=headless --screen=screen.txt </dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string screen = read("work/screen.txt");
    EXPECT_NE(screen.substr(screen.rfind('\n', screen.size() - 2)).find("BESIDE.LYN"), std::string::npos) << screen;
}

}  // namespace
