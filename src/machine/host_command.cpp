// Host commands: /bin/sh -c in a directory, output read through a pipe.
#include "machine/host_command.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a shell command and passes its output to a callback as it arrives, then returns its exit
// status. Standard output and error share one pipe, while input is empty. The loop alternates
// between asking the stop callback and waiting briefly for data, and the child is reaped after the
// loop ends.
extern char** environ;

namespace lyn::machine {

namespace {

constexpr int kPollMs = 50;

// The process group of the command that runs, 0 when none does, -1 while one starts.
std::atomic<pid_t> g_running_group{0};

// Closes a descriptor on every way out.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

int wait_status(pid_t pid) {
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    // Exit statuses end at 255, so a signal gives a value above them: SIGKILL, 9, becomes 264.
    if (WIFSIGNALED(raw)) return 255 + WTERMSIG(raw);
    return -1;
}

}  // namespace

int run_host_command(const HostCommand& command) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    Descriptor reader{pipe_fds[0]}, writer{pipe_fds[1]};

    SpawnActions spawn;
    posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, writer.fd, 1);
    posix_spawn_file_actions_adddup2(&spawn.actions, writer.fd, 2);
    if (!command.directory.empty()) posix_spawn_file_actions_addchdir_np(&spawn.actions, command.directory.c_str());
    // A process group of its own, so that a break ends what the command started too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attributes, 0);
    // The command starts with no signal blocked or ignored, whatever the system does with its own.
    sigset_t none, defaults;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigemptyset(&defaults);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGUSR2}) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);

    const char* argv[] = {"/bin/sh", "-c", command.command.c_str(), nullptr};
    pid_t pid = 0;
    g_running_group.store(-1);
    int started = ::posix_spawn(&pid, "/bin/sh", &spawn.actions, &attributes, const_cast<char* const*>(argv), environ);
    posix_spawnattr_destroy(&attributes);
    if (started != 0) {
        g_running_group.store(0);
        return -1;
    }
    ::close(writer.fd);
    writer.fd = -1;
    g_running_group.store(pid);
    struct NoLongerRunning {
        ~NoLongerRunning() { g_running_group.store(0); }
    } no_longer_running;

    std::array<uint8_t, 4096> buffer;
    for (;;) {
        if (command.stop && command.stop()) {
            ::kill(-pid, SIGKILL);
            break;
        }
        pollfd p{reader.fd, POLLIN, 0};
        int ready = ::poll(&p, 1, kPollMs);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        ssize_t n = ::read(reader.fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // every writer has closed its end
        if (command.output) command.output(buffer.data(), static_cast<size_t>(n));
    }
    return wait_status(pid);
}

void end_running_host_command(int signal_number) {
    pid_t group = g_running_group.load();
    // A command being started has its group in a moment.
    for (int i = 0; group < 0 && i < 1000; ++i) {
        ::usleep(1000);
        group = g_running_group.load();
    }
    if (group > 0) ::kill(-group, signal_number);
}

}  // namespace lyn::machine
