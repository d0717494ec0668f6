// SPDX-License-Identifier: GPL-3.0-or-later
// Putting a finished download in place, in-process: when the copy over a
// file that must keep its identity fails part-way, the bytes received are
// kept and named, and the message says what became of the file.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

#include "job/job_state.h"
#include "job/save_file.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr long FILE_SIZE_LIMIT = 10000;

// In a dying child: receives content for target, then lowers the file-size
// limit below it, so that only the copy over the target meets the limit.
[[noreturn]] void save_meeting_a_limit(const std::string& target, const bytes& content,
                                       const std::string& out, bool as_nobody = false) {
    if (!std::freopen(out.c_str(), "w", stdout))
        std::_Exit(2);
    if (as_nobody && (setgid(65534) != 0 || setuid(65534) != 0))
        std::_Exit(5);
    job_state_reset();
    if (open_save_file(target.c_str()) != 0)
        std::_Exit(3);
    if (std::fwrite(content.data(), 1, content.size(), job.data_file) != content.size() ||
        std::fflush(job.data_file) != 0)
        std::_Exit(4);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{FILE_SIZE_LIMIT, FILE_SIZE_LIMIT};
    setrlimit(RLIMIT_FSIZE, &limit);
    int status = finish_save_file();
    std::fflush(stdout);
    std::_Exit(status);
}

// The old bytes were copied aside first: the file gets them back.
TEST(SaveCommit, ACopyThatFailsPartWayPutsTheOldBytesBack) {
    scratch_dir dir;
    std::string box = dir / "box", target = box + "/game.sra", out = dir / "stdout";
    fs::create_directory(box);
    bytes old_bytes = pattern_bytes(1000, 60);
    write_file(target, old_bytes);
    fs::create_hard_link(target, box + "/second-name"); // to be written in place
    bytes content = pattern_bytes(32768, 61);

    EXPECT_EXIT(save_meeting_a_limit(target, content, out), ::testing::ExitedWithCode(1), "");

    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(box))
        if (entry.path().filename().string().rfind("game.sra.received-", 0) == 0)
            kept.push_back(entry.path().string());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(box), fs::directory_iterator()), 3)
        << "the file, its second name and the bytes kept, nothing more";
    EXPECT_EQ(read_text(out), "\nCould not write " + target + "!\nFile too large\n\n" + target +
                                  " is as it was; the bytes received are kept in " + kept[0] +
                                  "!\n");
    EXPECT_EQ(read_file(kept[0]), content);
    EXPECT_EQ(read_file(target), old_bytes);
    EXPECT_EQ(fs::hard_link_count(target), 2u);
}

// A file its user may write but not read cannot be copied aside first: a
// copy over it that fails part way leaves it partly overwritten, and says so.
TEST(SaveCommit, ACopyThatFailsPartWayKeepsTheBytesAndSaysWhere) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to make a file of user 65534's";
    scratch_dir dir;
    std::string box = dir / "box", target = box + "/game.sra", out = dir / "stdout";
    fs::create_directory(box);
    write_file(target, pattern_bytes(1000, 60));
    fs::create_hard_link(target, box + "/second-name"); // to be written in place
    bytes content = pattern_bytes(32768, 61);
    chmod(dir.path().c_str(), 0755);
    for (const std::string& name : {box, target, dir / "stdout"}) {
        if (name == out)
            write_text(out, "");
        ASSERT_EQ(chown(name.c_str(), 65534, 65534), 0);
    }
    chmod(target.c_str(), 0200);

    EXPECT_EXIT(save_meeting_a_limit(target, content, out, true), ::testing::ExitedWithCode(1), "");

    std::vector<std::string> temporaries;
    for (const auto& entry : fs::directory_iterator(box))
        if (entry.path().filename().string().rfind("game.sra.received-", 0) == 0)
            temporaries.push_back(entry.path().string());
    ASSERT_EQ(temporaries.size(), 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(box), fs::directory_iterator()), 3)
        << "the file, its second name and the bytes kept, nothing more";
    EXPECT_EQ(read_text(out), "\nCould not write " + target + "!\nFile too large\n\n" + target +
                                  " is partly overwritten; the bytes received are kept in " +
                                  temporaries[0] + "!\n");
    EXPECT_EQ(read_file(temporaries[0]), content);
    // Written as far as the limit lets it.
    EXPECT_EQ(read_file(target), bytes(content.begin(), content.begin() + FILE_SIZE_LIMIT));
    EXPECT_EQ(fs::hard_link_count(target), 2u);
}

} // namespace
