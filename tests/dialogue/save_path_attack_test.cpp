// SPDX-License-Identifier: GPL-3.0-or-later
// Another user in a folder both may write: root saves, user 65534 plants
// links in a root-owned 1777 folder, on the way to the target and at its
// name, once or over and over while the saves run. The kernel's own guards
// (fs.protected_symlinks, protected_regular, protected_fifos) may be off:
// the programs' rules alone must keep root's private files as they were.

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "program_session.h"
#include "save_checks.h"
#include "shared_scene.h"

namespace {

namespace fs = std::filesystem;

using shared_scene_test::native_image;
using shared_scene_test::NOBODY;
using shared_scene_test::shared_scene;

// Runs body as user 65534 in a child process; true when it returned true.
template <class Body> bool as_attacker(Body body) {
    pid_t child = fork();
    if (child == 0) {
        if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0)
            _exit(2);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

enum class program { cd64, cd64_lpt, convert };

struct folder_link_case {
    const char* name;
    program runs;
    uid_t link_owner;
    bool followed;
};

void PrintTo(const folder_link_case& c, std::ostream* os) {
    *os << c.name;
}

class LinkedFolderOnTheWay : public ::testing::TestWithParam<folder_link_case> {};

// SHARED/saves -> PRIVATE: the folder part of the target is a link.
TEST_P(LinkedFolderOnTheWay, IsFollowedOnlyWhereTheRuleAllows) {
    const folder_link_case& c = GetParam();
    if (getuid() != 0)
        GTEST_SKIP() << "needs root and user 65534";
    program_session sim(c.runs == program::cd64_lpt ? lpt_build() : card_build());
    bytes sram = device_sram(sim, 92, false);
    shared_scene scene(sim.file(""));
    std::string link = scene.shared + "/saves";
    if (c.link_owner == NOBODY)
        ASSERT_TRUE(
            as_attacker([&] { return symlink(scene.private_dir.c_str(), link.c_str()) == 0; }));
    else
        ASSERT_EQ(symlink(scene.private_dir.c_str(), link.c_str()), 0);

    if (c.runs == program::convert) {
        write_file(sim.file("in.z64"), native_image());
        std::string target = link + "/new.v64";
        program_result r =
            run_program(cd64_rom_path(), {"convert", "--to", "v64", sim.file("in.z64"), target});
        if (!c.followed) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "cd64-rom: Could not open " + target + ": Permission denied\n");
            EXPECT_TRUE(scene.untouched());
        } else {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(file_exists(scene.private_dir + "/new.v64"));
        }
        return;
    }
    std::string target = link + "/secret";
    program_result r = sim.run({"-savesram", target});
    if (!c.followed) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out,
                  sim.build().banner + "\nCould not open " + target + "!\nPermission denied\n");
        EXPECT_TRUE(sim.nothing_sent_past_setup());
        EXPECT_TRUE(scene.untouched());
    } else {
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(read_file(scene.secret), sram);
        EXPECT_EQ(read_file(scene.secret + "~"), scene.secret_bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, LinkedFolderOnTheWay,
    ::testing::Values(folder_link_case{.name = "attackers_link_cd64",
                                       .runs = program::cd64,
                                       .link_owner = NOBODY,
                                       .followed = false},
                      folder_link_case{.name = "attackers_link_cd64_lpt",
                                       .runs = program::cd64_lpt,
                                       .link_owner = NOBODY,
                                       .followed = false},
                      folder_link_case{.name = "attackers_link_convert",
                                       .runs = program::convert,
                                       .link_owner = NOBODY,
                                       .followed = false},
                      // The folder's owner made the link: the kernel's rule follows it too.
                      folder_link_case{.name = "folder_owners_link_cd64",
                                       .runs = program::cd64,
                                       .link_owner = 0,
                                       .followed = true},
                      folder_link_case{.name = "folder_owners_link_convert",
                                       .runs = program::convert,
                                       .link_owner = 0,
                                       .followed = true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
