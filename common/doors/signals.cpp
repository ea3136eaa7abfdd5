#include "doors/signals.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

namespace {

constexpr int kPathBytes = 4096;
// Written only with the signals blocked, read by the handler.
char held[kHeldTemporaries][kPathBytes];
volatile sig_atomic_t inUse[kHeldTemporaries];

// Every signal whose default ends the process and that a user or the
// system may send while a file is written (SIGKILL cannot be caught).
const int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGPIPE,   SIGQUIT, SIGALRM,
                              SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

void removeHeldAndDie(int sig) {
    for (int i = 0; i < kHeldTemporaries; ++i) {
        if (inUse[i]) unlink(held[i]);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// Blocks the ending signals while the table changes.
struct SignalsBlocked {
    sigset_t old;
    SignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kEndingSignals) sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, &old);
    }
    ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old, nullptr); }
};

}  // namespace

void installDoorSignals() {
    signal(SIGXFSZ, SIG_IGN);
    for (int s : kEndingSignals) {
        struct sigaction was;
        // A signal the caller's parent ignored stays ignored (nohup, a
        // shell's background job).
        if (sigaction(s, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
        struct sigaction act;
        memset(&act, 0, sizeof(act));
        act.sa_handler = removeHeldAndDie;
        sigemptyset(&act.sa_mask);
        for (int t : kEndingSignals) sigaddset(&act.sa_mask, t);
        sigaction(s, &act, nullptr);
    }
}

bool holdTemporary(const char* path) {
    if (strlen(path) >= static_cast<size_t>(kPathBytes)) return false;
    SignalsBlocked blocked;
    for (int i = 0; i < kHeldTemporaries; ++i) {
        if (inUse[i]) continue;
        strcpy(held[i], path);
        inUse[i] = 1;
        return true;
    }
    return false;
}

void releaseTemporary(const char* path) {
    SignalsBlocked blocked;
    for (int i = 0; i < kHeldTemporaries; ++i) {
        if (inUse[i] && strcmp(held[i], path) == 0) {
            inUse[i] = 0;
            return;
        }
    }
}
