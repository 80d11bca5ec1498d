// A program's output shows while the program runs without waiting for input:
// the terminal host through a pseudo-terminal, the window host on an X server
// of its own (Xvfb), read back pixel by pixel. The program polls INKEY$ for
// ever, so whatever shows came while it ran.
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
#include <string>
#include <vector>

#ifdef LYN_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

namespace {

// "LIVE" + "OUT": the editor's listing of the line never shows the joined word.
constexpr char kProgram[] = "PRINT \"LIVE\" + \"OUT\"\r\nWHILE INKEY$ = \"\"\r\nWEND\r\n";
// The same program as key script text: {Enter} stands for the line breaks, because a bare line
// break in a script types nothing, and {F10} starts it.
constexpr char kTypedProgram[] = "PRINT \"LIVE\" + \"OUT\"{Enter}WHILE INKEY$ = \"\"{Enter}WEND{Enter}{F10}";
// Only an upper limit: the loops below stop as soon as the output is seen.
constexpr auto kPatience = std::chrono::seconds(10);  // generous: the machine is shared

// A directory for this process with the program in it, removed with all its contents when the test
// ends, also when an assertion leaves the test early.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("lyn-live-" + std::to_string(::getpid()));
    TempDir() {
        fs::create_directories(path);
        std::ofstream(path / "POLL.LST", std::ios::binary) << kProgram;
    }
    ~TempDir() { fs::remove_all(path); }
};

// The two ways to run it: from the command line, and typed into the editor and run with F10.
std::vector<std::vector<std::string>> ways(const std::string& host) {
    // The drive and the listing are relative paths, so both commands depend on exec_in changing to
    // the directory first.
    return {{LYN_BINARY, "--host=" + host, "--drive-c=.", "--run", "POLL.LST"},
            {LYN_BINARY, "--host=" + host, "--drive-c=.", std::string("--keys=") + kTypedProgram}};
}

// Runs in the forked child and never returns. It leaves with _exit, because a normal exit would
// run the test program's own exit handlers and flush its buffers a second time.
[[noreturn]] void exec_in(const fs::path& dir, const std::vector<std::string>& args) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    // execv takes pointers to non-const characters but does not change them. They point into args,
    // and the list must end with a null pointer.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

void end_child(pid_t pid) {
    // The program loops for ever, so it is killed outright; waitpid then collects it so that no
    // zombie stays behind.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

// With WNOHANG the answer is 0 only while the child is alive. A child that has ended is collected
// by this very call.
bool still_running(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

}  // namespace

TEST(LiveOutput, TerminalShowsWhatAPollingProgramPrints) {
    TempDir dir;
    for (const auto& args : ways("tty")) {
        SCOPED_TRACE(args.back());
        // Rows come first in winsize: 25 rows of 80 columns, the size of the program's text
        // screen.
        int master = -1;
        winsize size{25, 80, 0, 0};
        pid_t pid = forkpty(&master, nullptr, nullptr, &size);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv("TERM", "xterm-256color", 1);
            exec_in(dir.path, args);
        }
        std::string seen;
        const auto deadline = clock_type::now() + kPatience;
        // The search covers everything read so far, because the word may be split between two
        // reads.
        while (seen.find("LIVEOUT") == std::string::npos && clock_type::now() < deadline) {
            pollfd p{master, POLLIN, 0};
            // Waiting at most 100 ms at a time lets the loop notice its deadline when the program
            // is silent.
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[4096];
            ssize_t n = read(master, buffer, sizeof buffer);
            // On Linux the read fails once the child has closed its end of the terminal, so a
            // program that ended early does not use up the whole wait.
            if (n <= 0) break;
            seen.append(buffer, static_cast<size_t>(n));
        }
        EXPECT_NE(seen.find("LIVEOUT"), std::string::npos);
        EXPECT_TRUE(still_running(pid)) << "the program still polls for a key";
        end_child(pid);
        close(master);
    }
}

#ifdef LYN_HAVE_X11

namespace {

// An X server on a display of its own for the length of the test.
class OwnXServer {
public:
    // Failure is not reported here: display() stays null and the test skips itself.
    OwnXServer() {
        const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
        const char* xvfb = nullptr;
        // There is no break, so the later path wins when both exist.
        for (const char* c : candidates)
            if (access(c, X_OK) == 0) xvfb = c;
        if (!xvfb) return;
        for (int attempt = 0; attempt < 5 && !m_display; ++attempt) {
            // Display numbers lie between 300 and 899. Process id 1000 tries :700 and then :797,
            // so a number already in use is not tried again at once.
            m_name = ":" + std::to_string(300 + (::getpid() + attempt * 97) % 600);
            m_pid = fork();
            if (m_pid == 0) {
                // With -noreset the server keeps its state when its last client leaves. The final
                // null needs its cast because the argument list is variadic.
                execl(xvfb, xvfb, m_name.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
                      static_cast<char*>(nullptr));
                _exit(127);
            }
            const auto deadline = clock_type::now() + std::chrono::seconds(5);
            // Opening fails until the server listens, so it is tried again every 50 ms. A server
            // that has already ended, for example because its number is taken, stops the wait
            // early.
            while (!m_display && clock_type::now() < deadline && still_running(m_pid)) {
                usleep(50000);
                m_display = XOpenDisplay(m_name.c_str());
            }
            if (!m_display) {
                end_child(m_pid);
                // Marks that there is no server to end. The destructor's test for m_pid > 0
                // matters, as kill() takes -1 to mean every process it may signal.
                m_pid = -1;
            }
        }
    }
    ~OwnXServer() {
        // The connection is closed while the server still runs, because Xlib by default ends the
        // whole process when it finds its connection broken.
        if (m_display) XCloseDisplay(m_display);
        if (m_pid > 0) end_child(m_pid);
    }
    Display* display() const { return m_display; }
    const std::string& name() const { return m_name; }

private:
    std::string m_name;
    pid_t m_pid = -1;
    Display* m_display = nullptr;
};

struct WindowLook {
    bool found = false;
    long light = 0;  // pixels of light text
    long blue = 0;   // pixels of the editor's blue menu bar and status line
};

WindowLook look_at_window(Display* d) {
    WindowLook look;
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return look;
    for (unsigned i = 0; i < count && !look.found; ++i) {
        XWindowAttributes a;
        // Hidden windows must be left out: XGetImage on one is an X error, which by default ends
        // the process. Narrow windows are passed over as not being the program's own.
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable || a.width < 300) continue;
        XImage* image = XGetImage(d, children[i], 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                                  AllPlanes, ZPixmap);
        if (!image) continue;
        look.found = true;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                // The server runs with 24-bit colour, so a pixel is read as 0xRRGGBB.
                unsigned long p = XGetPixel(image, x, y);
                unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                // AAAAAA counts as light, 555555 does not. 0000AA counts as blue, but 5555FF does
                // not, as its 55h is above the limit of 40h.
                if (r > 0x80 && g > 0x80 && b > 0x80) ++look.light;
                if (b > 0x80 && r < 0x40 && g < 0x40) ++look.blue;
            }
        XDestroyImage(image);
    }
    if (children) XFree(children);
    return look;
}

}  // namespace

TEST(LiveOutput, WindowShowsWhatAPollingProgramPrints) {
    OwnXServer x;
    if (!x.display()) GTEST_SKIP() << "no X server could be started (Xvfb)";
    TempDir dir;
    for (const auto& args : ways("sdl")) {
        SCOPED_TRACE(args.back());
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv("DISPLAY", x.name().c_str(), 1);
            // SDL's dummy driver lets the program run on machines without a sound device.
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            exec_in(dir.path, args);
        }
        // the program's screen: text, and none of the editor's blue
        WindowLook look;
        const auto deadline = clock_type::now() + kPatience;
        // Each round replaces the look before it, so the checks below judge the last one. While
        // the editor is still shown its blue keeps the loop going, and the light text there is not
        // taken for output.
        while (clock_type::now() < deadline) {
            usleep(100000);
            look = look_at_window(x.display());
            if (look.found && look.light > 0 && look.blue == 0) break;
        }
        EXPECT_TRUE(look.found);
        EXPECT_GT(look.light, 0);
        EXPECT_EQ(look.blue, 0);
        EXPECT_TRUE(still_running(pid)) << "the program still polls for a key";
        end_child(pid);
    }
}

#endif
