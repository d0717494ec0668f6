// SPDX-License-Identifier: GPL-3.0-or-later
// cd64-backup installed set-user-ID root and run by another user refuses to
// start: it would read that user's files with root's rights.

#include "backup_program.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Copies the program into a scratch directory, makes the copy root's with mode 04755, and starts
// it from a forked child that has given up root, so the real user and the effective one differ.
// The parent waits for it, then checks status, message and that no library was made.
constexpr uid_t NOBODY = 65534;

TEST(SetUserId, AnInstallSetUserIdRootIsRefusedBeforeItReadsAnything) {
    if (geteuid() != 0)
        GTEST_SKIP() << "installing a program set-user-ID root takes root";
    scratch_dir dir;
    // The other user needs search permission here to reach the program.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    std::string installed = dir / "cd64-backup";
    fs::copy_file(cd64_backup_path(), installed);
    // Owner first, then mode: a chown can clear the set-user-ID bit.
    ASSERT_EQ(chown(installed.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(installed.c_str(), 04755), 0);
    std::string out = dir / "out", library = dir / "library";

    pid_t child = fork();
    if (child == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        // The group changes while the child is still root; after setuid it would lack the right.
        if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0 || setgid(NOBODY) != 0 ||
            setuid(NOBODY) != 0)
            _exit(126);
        execl(installed.c_str(), "cd64-backup", "list", "--library", library.c_str(),
              static_cast<char*>(nullptr));
        // Statuses 126 and 127 tell a failed setup or exec from the refusal's 1.
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << read_text(out);
    EXPECT_NE(read_text(out).find("cd64-backup: it does not run set-user-ID or set-group-ID"),
              std::string::npos)
        << read_text(out);
    EXPECT_FALSE(fs::exists(library)) << "it made the library before it refused";
}

} // namespace
