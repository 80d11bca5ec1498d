// The signals of a batch run go to one thread of their own, which can flush and
// end the SHELL command in an ordinary context rather than in a signal handler.
#include "startup/run_signals.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <thread>

#include "machine/host_command.h"

namespace lyn::startup {

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Sent to the thread to let it go when the run ends normally.
constexpr int kQuitSignal = SIGUSR2;

sigset_t watched_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEndingSignals) sigaddset(&set, s);
    sigaddset(&set, kQuitSignal);
    return set;
}

sigset_t g_previous_mask;
std::thread g_watcher;

void watch() {
    sigset_t set = watched_set();
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    if (sig == kQuitSignal) return;
    // Held to the end: the run, going on once its command has ended, writes nothing more.
    flockfile(stdout);
    flockfile(stderr);
    machine::end_running_host_command(SIGTERM);
    std::fflush(stdout);
    std::fflush(stderr);
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
}

}  // namespace

RunSignals::RunSignals() {
    sigset_t set = watched_set();
    pthread_sigmask(SIG_BLOCK, &set, &g_previous_mask);
    g_watcher = std::thread(watch);
}

RunSignals::~RunSignals() {
    pthread_kill(g_watcher.native_handle(), kQuitSignal);
    g_watcher.join();
    pthread_sigmask(SIG_SETMASK, &g_previous_mask, nullptr);
}

}  // namespace lyn::startup
