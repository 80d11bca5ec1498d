// The start screen through a headless host in-process, and the built binary end to end.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/host_factory.h"
#include "machine/machine.h"
#include "machine/machine_stop.h"
#include "startup/entry.h"
#include "host/screen_still.h"

using namespace lyn::startup;
using namespace lyn::system;
namespace fs = std::filesystem;

namespace {

// A cell holds its character in the low byte and its colour attribute in the high byte, so the
// mask drops the colours. The result has one character per column, blanks included, which lets the
// tests search a full row with find.
std::string row_text(const lyn::machine::TextScreenView& view, int row) {
    std::string text;
    for (int col = 0; col < view.cols; ++col)
        text.push_back(static_cast<char>(view.cells[static_cast<size_t>(row * view.cols + col)] & 0xFF));
    return text;
}

}  // namespace

TEST(StartScreen, EscQuitsThroughTheExitRoutine) {
    struct Case {
        lyn::machine::CpuClass cpu;
        const char* keys;
        bool quits;
    };
    for (auto c : {Case{lyn::machine::CpuClass::i80286, "abc{Esc}", true},  // enhanced functions
                   Case{lyn::machine::CpuClass::i8088, "{Esc}", true},      // plain functions
                   Case{lyn::machine::CpuClass::i80286, "abc", false}})     // input ends first
    {
        lyn::machine::MachineConfig mc;
        mc.cpu = c.cpu;
        lyn::machine::Machine m(mc);
        lyn::host::HostOptions options;
        options.kind = lyn::host::HostKind::Headless;
        options.keys = c.keys;
        options.has_keys = true;
        auto host = lyn::host::create_host(options);
        m.set_host(host.get());
        System s(m);
        std::optional<lyn::host::ScreenStill> last;
        // The picture has to be taken during the run: by the time ProcessExit is caught here, the
        // screen has been cleared. The hook fills last by reference, so last must stay alive until
        // the run ends.
        s.before_screen_restore = [&] { last.emplace(m.video()); };
        // Only an exception sets a flag. A plain return or a non-zero exit status leaves both
        // false, and then one of the two checks below fails whichever way c.quits is set.
        bool quit = false, stopped = false;
        try {
            run_entry(s, start_screen_editor);
        } catch (const ProcessExit& e) {
            quit = e.status == 0;
        } catch (const lyn::machine::MachineStop&) {
            stopped = true;
        }
        EXPECT_EQ(quit, c.quits) << c.keys;
        EXPECT_EQ(stopped, !c.quits) << c.keys;
        // The exit routine clears the screen; the snapshot keeps what was shown.
        auto view = c.quits ? last->text_view() : m.video().text_view();
        EXPECT_NE(row_text(view, 10).find("LYN-BASIC 0.1.0"), std::string::npos) << c.keys;
        // Index 801 is row 10, column 1 of an 80-column screen; the shift by 8 leaves the
        // attribute byte.
        EXPECT_EQ(view.cells[10 * 80 + 1] >> 8, s.config.colours[kEditorText]);
        EXPECT_EQ(view.cells[0] >> 8, s.config.colours[kMenuColour]);
        EXPECT_NE(row_text(view, 24).find("NONAME.LYN"), std::string::npos);
        if (c.quits) {
            EXPECT_EQ(row_text(m.video().text_view(), 10).find("LYN-BASIC"), std::string::npos);
        }
    }
}

TEST(StartScreen, BinaryEndsWithItsInputAndDumpsTheScreen) {
    fs::path dir = fs::temp_directory_path() / ("lyn-e2e-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path dump = dir / "out.txt";
    // The cd makes the relative out.txt land in dir. The single quotes keep the shell from
    // splitting the paths at blanks or treating the braces specially.
    std::string command = std::string("cd '") + dir.string() + "' && '" + LYN_BINARY +
                          "' --host=headless '--keys={Esc}' --screen=out.txt";
    int status = std::system(command.c_str());
    // std::system returns a wait status, so the exit code has a meaning only after a normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(dump);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Fatal on a wrong count, because lines[0] and lines[24] are indexed below.
    ASSERT_EQ(lines.size(), 25u);
    // The binary runs the editor: its menu bar and status line.
    EXPECT_NE(lines[0].find("File"), std::string::npos);
    EXPECT_NE(lines[24].find("NONAME.LYN"), std::string::npos);

    // A configuration file in the current directory names new programs.
    std::ofstream(dir / "ZAVUDEVI.CFG") << "NN FIRST.LYN\r\n";
    // The temporary stream above closes at the end of its statement, so the file is complete
    // before this run starts. The command changes into dir first, which makes "." that same
    // directory.
    status = std::system((command + " --drive-c=.").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream again(dump);
    std::stringstream text;
    text << again.rdbuf();
    EXPECT_NE(text.str().find("FIRST.LYN"), std::string::npos);
    fs::remove_all(dir);
}
