// SPDX-License-Identifier: GPL-3.0-or-later
// What a signal undoes before it ends the program, and where it has to wait.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/signal_cleanup.h"
#include "test_support.h"

namespace {

// The dying child writes what ran, in order, to a file the test reads.
int marks_fd = -1;

// Rows run inside a signal handler, where write is allowed and stdio is not. It is also
// unbuffered, so a mark is in the file even if the signal ends the child straight afterwards.
void mark(const char* text) {
    ssize_t ignored = write(marks_fd, text, std::strlen(text));
    (void)ignored;
}
void save_row() {
    mark("save ");
}
void port_row() {
    mark("port ");
}

// Differs from the 2 the child exits with when it cannot open the marks file, so a failed setup is
// not taken for a body that ran to its end.
constexpr int CAME_BACK = 7;

// Runs body in a dying child, with no core dump, and returns the marks it
// left; the child's end must match how_it_ends (came back: CAME_BACK).
template <typename Predicate>
std::string marks_left_by(Predicate how_it_ends, const std::function<void()>& body) {
    // The folder belongs to the parent and outlasts the child. What the child does to `marks_fd`
    // stays in the child, so the marks can come back only through the file.
    scratch_dir dir;
    std::string marks = dir / "marks";
    // The child leaves by _Exit, which skips exit handlers and static destructors, so nothing but
    // the body and the rows can leave marks. The empty pattern accepts whatever the child prints
    // on stderr.
    EXPECT_EXIT(
        {
            rlimit no_core{};
            setrlimit(RLIMIT_CORE, &no_core);
            marks_fd = open(marks.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (marks_fd < 0)
                std::_Exit(2);
            body();
            std::_Exit(CAME_BACK);
        },
        how_it_ends, "");
    return read_text(marks);
}

// Changes the mask for one signal in the direction `how` gives, so it unblocks as well. When
// SIG_UNBLOCK frees a pending signal, it is delivered before sigprocmask returns.
void block(int number, int how) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    sigprocmask(how, &set, nullptr);
}

struct signal_case {
    const char* name;
    int number;
};

void PrintTo(const signal_case& c, std::ostream* os) {
    *os << c.name;
}

class SignalCleanup : public ::testing::TestWithParam<signal_case> {};

// KilledBySignal asks for a death by the signal itself; a handler that cleaned up and then called
// exit, even with 128 plus the number, would fail here.
TEST_P(SignalCleanup, RunsEveryRowInOrderThenEndsWithTheSignalsOwnStatus) {
    int number = GetParam().number;
    EXPECT_EQ(marks_left_by(::testing::KilledBySignal(number),
                            [number] {
                                install_signal_cleanup();
                                // The port's row is set first, yet "save port " is expected: the
                                // order comes from the rows' fixed places, not from the order in
                                // which they were set.
                                set_signal_cleanup(CLEANUP_PORT_DRIVER, port_row);
                                set_signal_cleanup(CLEANUP_SAVE_TEMPORARY, save_row);
                                raise(number);
                                mark("survived ");
                            }),
              "save port ");
}

// SIGQUIT dumps core by default, which is why the child's core limit is set to zero.
INSTANTIATE_TEST_SUITE_P(Signals, SignalCleanup,
                         ::testing::Values(signal_case{.name = "SIGINT", .number = SIGINT},
                                           signal_case{.name = "SIGTERM", .number = SIGTERM},
                                           signal_case{.name = "SIGHUP", .number = SIGHUP},
                                           signal_case{.name = "SIGQUIT", .number = SIGQUIT},
                                           signal_case{.name = "SIGPIPE", .number = SIGPIPE}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SignalCleanupRows, AClearedRowIsSkipped) {
    EXPECT_EQ(marks_left_by(::testing::KilledBySignal(SIGTERM),
                            [] {
                                install_signal_cleanup();
                                set_signal_cleanup(CLEANUP_SAVE_TEMPORARY, save_row);
                                set_signal_cleanup(CLEANUP_PORT_DRIVER, port_row);
                                // A null function clears the row; the signal then passes over it
                                // and still runs the port's row.
                                set_signal_cleanup(CLEANUP_SAVE_TEMPORARY, nullptr);
                                raise(SIGTERM);
                            }),
              "port ");
}

// nohup and background jobs hand the program signals it is to ignore.
TEST(SignalCleanupRows, ASignalIgnoredAtStartStaysIgnored) {
    EXPECT_EQ(marks_left_by(::testing::ExitedWithCode(CAME_BACK),
                            [] {
                                // Ignoring must be in place before the install, which has to
                                // notice it and leave it. The raise then does nothing, the save
                                // row does not run and the child comes back by itself.
                                std::signal(SIGHUP, SIG_IGN);
                                install_signal_cleanup();
                                set_signal_cleanup(CLEANUP_SAVE_TEMPORARY, save_row);
                                raise(SIGHUP);
                                mark("survived ");
                            }),
              "survived ");
}

// While a user's file is rewritten the signal waits; it takes effect, and
// the cleanup runs, only when the outermost hold is released.
TEST(SignalHold, DefersTheSignalToTheOutermostRelease) {
    EXPECT_EQ(marks_left_by(::testing::KilledBySignal(SIGINT),
                            [] {
                                // Two holds are open when the signal is raised, so it stays
                                // pending through "held ". The first release leaves one hold,
                                // hence "inner "; the second lets the signal in, the save row runs
                                // and the child dies before "survived ".
                                install_signal_cleanup();
                                set_signal_cleanup(CLEANUP_SAVE_TEMPORARY, save_row);
                                hold_signals();
                                hold_signals();
                                raise(SIGINT);
                                mark("held ");
                                release_signals();
                                mark("inner ");
                                release_signals();
                                mark("survived ");
                            }),
              "held inner save ");
}

TEST(SignalHold, LeavesASignalBlockedBeforeItBlocked) {
    EXPECT_EQ(marks_left_by(::testing::KilledBySignal(SIGTERM),
                            [] {
                                install_signal_cleanup();
                                set_signal_cleanup(CLEANUP_SAVE_TEMPORARY, save_row);
                                // Blocked before the hold, so the release must bring back the
                                // earlier mask instead of simply unblocking. If it unblocked
                                // SIGTERM, the raise would kill the child before "still blocked "
                                // was written.
                                block(SIGTERM, SIG_BLOCK);
                                hold_signals();
                                release_signals();
                                raise(SIGTERM);
                                mark("still blocked ");
                                // The pending signal arrives within this call, which is why the
                                // save mark follows "still blocked " and the child does not come
                                // back.
                                block(SIGTERM, SIG_UNBLOCK);
                            }),
              "still blocked save ");
}

} // namespace
