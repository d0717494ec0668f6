#include "platform/signal_cleanup.h"

#include <atomic>
#include <csignal>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Read by the handler, so every row is a lock-free atomic.
std::atomic<signal_cleanup_action> cleanup_table[CLEANUP_SLOT_COUNT];
static_assert(std::atomic<signal_cleanup_action>::is_always_lock_free);

int hold_depth = 0;
sigset_t mask_before_hold;

sigset_t cleanup_signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int number : cleanup_signals)
        sigaddset(&set, number);
    return set;
}

// The five signals are blocked while this runs (sa_mask), so the table runs
// once. The signal is raised again under its default disposition and takes
// effect when it is unblocked: the parent sees the usual status, and a core
// dump for SIGQUIT where the system makes one.
void clean_up_and_end(int number) {
    for (auto& row : cleanup_table) {
        signal_cleanup_action action = row.load();
        if (action)
            action();
    }
    struct sigaction original {};
    original.sa_handler = SIG_DFL;
    sigemptyset(&original.sa_mask);
    sigaction(number, &original, nullptr);
    raise(number);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + number);
}

} // namespace

void set_signal_cleanup(signal_cleanup_slot slot, signal_cleanup_action action) {
    cleanup_table[slot].store(action);
}

void install_signal_cleanup() {
    struct sigaction handler {};
    handler.sa_handler = clean_up_and_end;
    handler.sa_mask = cleanup_signal_set();
    for (int number : cleanup_signals) {
        struct sigaction before {};
        if (sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        sigaction(number, &handler, nullptr);
    }
}

void hold_signals() {
    if (hold_depth++ == 0) {
        sigset_t set = cleanup_signal_set();
        sigprocmask(SIG_BLOCK, &set, &mask_before_hold);
    }
}

void release_signals() {
    if (hold_depth > 0 && --hold_depth == 0)
        sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}
