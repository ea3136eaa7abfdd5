#include "doors/signals.h"

#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <new>

namespace {

constexpr int kPathBytes = 4096;
// Written only with the signals blocked, read by the handler.
char held[kHeldTemporaries][kPathBytes];
volatile sig_atomic_t inUse[kHeldTemporaries];

// Every signal whose default ends the process and that a user or the
// system may send while a file is written (SIGKILL cannot be caught).
const int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGPIPE,   SIGQUIT, SIGALRM,
                              SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

void removeHeld() {
    for (int i = 0; i < kHeldTemporaries; ++i) {
        if (inUse[i]) unlink(held[i]);
    }
}

void removeHeldAndDie(int sig) {
    removeHeld();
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

const char* outOfMemoryTool = "";

// No memory is taken here: the line is made on the stack.
void endOutOfMemory() {
    removeHeld();
    char line[256];
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        snprintf(line, sizeof(line),
                 "%s: out of memory: the address space is limited to %llu KB (ulimit -v)\n",
                 outOfMemoryTool, static_cast<unsigned long long>(limit.rlim_cur / 1024));
    } else {
        snprintf(line, sizeof(line), "%s: out of memory\n", outOfMemoryTool);
    }
    const ssize_t said = write(STDERR_FILENO, line, strlen(line));
    (void)said;
    _exit(2);
}

}  // namespace

void installOutOfMemoryEnd(const char* tool) {
    outOfMemoryTool = tool;
    std::set_new_handler(endOutOfMemory);
}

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
