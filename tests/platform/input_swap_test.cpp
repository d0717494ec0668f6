// SPDX-License-Identifier: GPL-3.0-or-later
// An input another user swaps for a FIFO while it is being opened: the
// FIFO is never opened, so a writer waiting on it is never let through (and
// a device swapped in the same way never sees its driver's open). Two real
// users: user 65534 swaps the names in its own folder, root reads.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/regular_file.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t NOBODY = 65534;
constexpr int OPENS = 20000;

// A child process as user 65534 running body until killed.
pid_t as_nobody(void (*body)(const std::string&), const std::string& dir) {
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0)
            _exit(126);
        body(dir);
        _exit(0);
    }
    return pid;
}

// Swaps "input" (a regular file) and "swap" (a FIFO) as fast as it can.
void keep_swapping(const std::string& dir) {
    std::string input = dir + "/input", swap = dir + "/swap";
    for (;;)
        renameat2(AT_FDCWD, input.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
}

// Waits on the FIFO, through a name that never moves, for a reader to open
// it; says so in "opened" if one ever does.
void wait_for_a_reader(const std::string& dir) {
    int fd = open((dir + "/fifo").c_str(), O_WRONLY);
    if (fd >= 0) {
        int report = open((dir + "/opened").c_str(), O_WRONLY | O_CREAT, 0644);
        close(report);
    }
}

void stop(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST(InputSwappedForAFifo, IsNeverOpened) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to run the other user's processes";
    scratch_dir scratch;
    std::string dir = scratch / "theirs";
    fs::create_directory(dir);
    write_file(dir + "/input", pattern_bytes(100, 80));
    ASSERT_EQ(mkfifo((dir + "/swap").c_str(), 0666), 0);
    ASSERT_EQ(link((dir + "/swap").c_str(), (dir + "/fifo").c_str()), 0);
    for (const char* name : {"", "/input", "/swap"})
        ASSERT_EQ(chown((dir + name).c_str(), NOBODY, NOBODY), 0);
    chmod(scratch.path().c_str(), 0755);

    pid_t waiter = as_nobody(wait_for_a_reader, dir);
    pid_t swapper = as_nobody(keep_swapping, dir);
    int opened = 0, refused = 0;
    for (int i = 0; i < OPENS; ++i) {
        int64_t length = 0;
        input_refusal refusal = INPUT_OPENED;
        FILE* file = open_regular_file_for_reading((dir + "/input").c_str(), &length, &refusal);
        if (file) {
            ++opened;
            EXPECT_EQ(length, 100);
            std::fclose(file);
        } else {
            ++refused;
            EXPECT_EQ(refusal, INPUT_NOT_REGULAR);
        }
    }
    stop(swapper);
    stop(waiter);

    EXPECT_FALSE(file_exists(dir + "/opened")) << "the FIFO was opened for reading";
    EXPECT_EQ(opened + refused, OPENS);
    // Both sides of the swap were seen, or the test proved nothing.
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
