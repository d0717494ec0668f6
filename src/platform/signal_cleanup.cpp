// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/signal_cleanup.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Read by the handler, so every row is a lock-free atomic.
std::atomic<signal_cleanup_action> cleanup_table[CLEANUP_SLOT_COUNT];
static_assert(std::atomic<signal_cleanup_action>::is_always_lock_free);

// The descriptors the program was handed at start, below this number; a
// signal's end closes every other one, so that nothing the run opened (a
// save's temporary, its folder, the device's files) outlives the cleanup.
constexpr int KNOWN_DESCRIPTORS = 1024;
bool inherited[KNOWN_DESCRIPTORS];

void note_inherited_descriptors() {
    for (int fd = 0; fd < KNOWN_DESCRIPTORS; ++fd)
        inherited[fd] = fcntl(fd, F_GETFD) != -1;
}

// Async-signal-safe: close_range is a single system call.
void close_descriptors_opened_since_start() {
    for (int fd = 0; fd < KNOWN_DESCRIPTORS;) {
        if (inherited[fd]) {
            ++fd;
            continue;
        }
        int end = fd;
        while (end + 1 < KNOWN_DESCRIPTORS && !inherited[end + 1])
            ++end;
        close_range(static_cast<unsigned>(fd),
                    end + 1 == KNOWN_DESCRIPTORS ? ~0U : static_cast<unsigned>(end), 0);
        fd = end + 1;
    }
}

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
    close_descriptors_opened_since_start();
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
    note_inherited_descriptors();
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
