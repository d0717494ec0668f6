// What a signal undoes before it ends the program, and where it has to wait.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/signal_cleanup.h"
#include "test_support.h"

namespace {

// The dying child writes what ran, in order, to a file the test reads.
int marks_fd = -1;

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

void open_marks(const std::string& path) {
    marks_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (marks_fd < 0)
        std::_Exit(2);
}

void leave_no_core_dump() {
    rlimit none{};
    setrlimit(RLIMIT_CORE, &none);
}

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

TEST_P(SignalCleanup, RunsEveryRowInOrderThenEndsWithTheSignalsOwnStatus) {
    scratch_dir dir;
    std::string marks = dir / "marks";
    int number = GetParam().number;
    EXPECT_EXIT(
        {
            leave_no_core_dump();
            open_marks(marks);
            install_signal_cleanup();
            set_signal_cleanup(CLEANUP_PORT_DRIVER, port_row);
            set_signal_cleanup(CLEANUP_SAVE_TEMPORARY, save_row);
            raise(number);
            mark("survived ");
            std::_Exit(0);
        },
        ::testing::KilledBySignal(number), "");
    EXPECT_EQ(read_text(marks), "save port ");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalCleanup,
                         ::testing::Values(signal_case{"SIGINT", SIGINT},
                                           signal_case{"SIGTERM", SIGTERM},
                                           signal_case{"SIGHUP", SIGHUP},
                                           signal_case{"SIGQUIT", SIGQUIT},
                                           signal_case{"SIGPIPE", SIGPIPE}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SignalCleanupRows, AClearedRowIsSkipped) {
    scratch_dir dir;
    std::string marks = dir / "marks";
    EXPECT_EXIT(
        {
            open_marks(marks);
            install_signal_cleanup();
            set_signal_cleanup(CLEANUP_SAVE_TEMPORARY, save_row);
            set_signal_cleanup(CLEANUP_PORT_DRIVER, port_row);
            set_signal_cleanup(CLEANUP_SAVE_TEMPORARY, nullptr);
            raise(SIGTERM);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(read_text(marks), "port ");
}

// While a user's file is rewritten the signal waits; it takes effect, and
// the cleanup runs, only when the outermost hold is released.
TEST(SignalHold, DefersTheSignalToTheOutermostRelease) {
    scratch_dir dir;
    std::string marks = dir / "marks";
    EXPECT_EXIT(
        {
            open_marks(marks);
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
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
    EXPECT_EQ(read_text(marks), "held inner save ");
}

TEST(SignalHold, LeavesASignalBlockedBeforeItBlocked) {
    scratch_dir dir;
    std::string marks = dir / "marks";
    EXPECT_EXIT(
        {
            open_marks(marks);
            install_signal_cleanup();
            set_signal_cleanup(CLEANUP_SAVE_TEMPORARY, save_row);
            block(SIGTERM, SIG_BLOCK);
            hold_signals();
            release_signals();
            raise(SIGTERM);
            mark("still blocked ");
            block(SIGTERM, SIG_UNBLOCK);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(read_text(marks), "still blocked save ");
}

// nohup and background jobs hand the program signals it is to ignore.
TEST(SignalCleanupRows, ASignalIgnoredAtStartStaysIgnored) {
    scratch_dir dir;
    std::string marks = dir / "marks";
    EXPECT_EXIT(
        {
            open_marks(marks);
            std::signal(SIGHUP, SIG_IGN);
            install_signal_cleanup();
            set_signal_cleanup(CLEANUP_SAVE_TEMPORARY, save_row);
            raise(SIGHUP);
            mark("survived ");
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(7), "");
    EXPECT_EQ(read_text(marks), "survived ");
}

} // namespace
