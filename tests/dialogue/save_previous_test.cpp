// SPDX-License-Identifier: GPL-3.0-or-later
// A download over a file that held other bytes keeps them as FILE~, one
// level as editors do, and says so after "Done!"; the same bytes again make
// no copy and no line. FILE~ is replaced by name, never written through:
// a link left there is not followed.

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "program_session.h"
#include "save_checks.h"

namespace {

namespace fs = std::filesystem;

// Each case lays down a target, and for two of them something at the copy's name, then runs one
// download over it and checks the output, the target and FILE~. The setup value picks the starting
// state and kept the expected outcome, so one test body serves both. The device's bytes must be
// made first, because the same_bytes case writes them as the old contents.
enum class before_run { other_bytes, same_bytes, older_copy, link_at_the_copys_name };

struct previous_case {
    const char* name;
    before_run setup;
    bool kept;
};

void PrintTo(const previous_case& c, std::ostream* os) {
    *os << c.name;
}

class PreviousContents : public ::testing::TestWithParam<previous_case> {};

TEST_P(PreviousContents, AreKeptBesideWhenTheyDiffer) {
    const previous_case& c = GetParam();
    program_session sim;
    bytes sram = device_sram(sim, 95, false);
    std::string target = sim.file("game.sra"), previous = target + "~";
    std::string elsewhere = sim.file("elsewhere");
    bytes old_bytes = c.setup == before_run::same_bytes ? sram : pattern_bytes(2000, 96);
    write_file(target, old_bytes);
    // The mode is one a new file would hardly get by itself (0666 under umask 022 gives 0644), so
    // finding 0604 on FILE~ below shows that it was carried over from the target.
    chmod(target.c_str(), 0604);
    if (c.setup == before_run::older_copy)
        write_file(previous, pattern_bytes(100, 97));
    if (c.setup == before_run::link_at_the_copys_name) {
        // The file behind the link gets bytes of its own, so that a write through the link would
        // show in the last check.
        write_file(elsewhere, pattern_bytes(100, 98));
        fs::create_symlink(elsewhere, previous);
    }

    program_result r = sim.run({"-savesram", target});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_file(target), sram);
    std::string said = banner + waiting + "Receiving file from CD64 ...\nDone!\n";
    if (c.kept) {
        EXPECT_EQ(r.out, said + previous_kept(target, previous));
        // This has to be asked apart: read_file and stat below would follow a link and could pass
        // on the file behind it.
        EXPECT_FALSE(fs::is_symlink(previous));
        EXPECT_EQ(read_file(previous), old_bytes);
        struct stat info {};
        ASSERT_EQ(stat(previous.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0604u);
        EXPECT_FALSE(file_exists(previous + "~")) << "one level only";
    } else {
        EXPECT_EQ(r.out, said);
        EXPECT_FALSE(file_exists(previous));
    }
    if (c.setup == before_run::link_at_the_copys_name) {
        EXPECT_EQ(read_file(elsewhere), pattern_bytes(100, 98));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, PreviousContents,
    ::testing::Values(
        previous_case{.name = "other_bytes", .setup = before_run::other_bytes, .kept = true},
        previous_case{.name = "same_bytes", .setup = before_run::same_bytes, .kept = false},
        previous_case{.name = "older_copy_replaced", .setup = before_run::older_copy, .kept = true},
        previous_case{.name = "link_at_the_copys_name_replaced",
                      .setup = before_run::link_at_the_copys_name,
                      .kept = true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
