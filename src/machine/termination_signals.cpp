// The termination signals: noted in the handler, acted on by the machine.
#include "machine/termination_signals.h"

#include <csignal>
#include <iterator>

namespace lyn::machine {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP};
struct sigaction g_previous[std::size(kSignals)];
volatile sig_atomic_t g_signal = 0;

void note_signal(int sig) {
    if (g_signal != 0) {
        // asked twice: whatever handled it before (the terminal's restore,
        // the default) ends the process now
        for (size_t i = 0; i < std::size(kSignals); ++i)
            if (kSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
        std::raise(sig);
        return;
    }
    g_signal = sig;
}

}  // namespace

void install_termination_signals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        sigaction(kSignals[i], nullptr, &g_previous[i]);
        if (g_previous[i].sa_handler == SIG_IGN) continue;  // nohup
        struct sigaction sa {};
        sa.sa_handler = note_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(kSignals[i], &sa, nullptr);
    }
}

int termination_signal() { return g_signal; }

}  // namespace lyn::machine
