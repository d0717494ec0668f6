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

namespace {

namespace fs = std::filesystem;

constexpr uid_t NOBODY = 65534;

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

// Root's private folder with its secret, and a folder everyone may write.
struct shared_scene {
    std::string shared, private_dir, secret;
    bytes secret_bytes = pattern_bytes(777, 90);

    explicit shared_scene(const std::string& work)
        : shared(work + "shared"), private_dir(work + "private"), secret(private_dir + "/secret") {
        fs::create_directory(shared);
        chmod(shared.c_str(), 01777);
        fs::create_directory(private_dir);
        chmod(private_dir.c_str(), 0700);
        write_file(secret, secret_bytes);
        chmod(secret.c_str(), 0600);
        chmod(work.c_str(), 0755);
    }

    // The secret and its folder are as they were.
    ::testing::AssertionResult untouched() const {
        if (read_file(secret) != secret_bytes)
            return ::testing::AssertionFailure() << "root's secret was written";
        if (files_in(private_dir) != std::vector<std::string>{"secret"})
            return ::testing::AssertionFailure() << "a file was made in root's private folder";
        return ::testing::AssertionSuccess();
    }
};

bytes native_image() {
    bytes image = pattern_bytes(0x10000, 91);
    image[0] = 0x80, image[1] = 0x37, image[2] = 0x12, image[3] = 0x40;
    return image;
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

// User 65534 flips names in the shared folder as fast as it can, for as
// long as the runs last: SHARED/out.bin between nothing and a link to the
// secret, SHARED/d between a folder of its own and a link to root's
// private folder.
class flipper {
  public:
    flipper(const shared_scene& scene) {
        std::string out = scene.shared + "/out.bin", d = scene.shared + "/d", in_d = d + "/secret";
        pid_ = fork();
        if (pid_ == 0) {
            if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0)
                _exit(2);
            for (;;) {
                symlink(scene.secret.c_str(), out.c_str());
                symlink(scene.private_dir.c_str(), d.c_str());
                unlink(out.c_str());
                unlink(d.c_str());
                if (mkdir(d.c_str(), 0777) == 0) {
                    unlink(in_d.c_str());
                    rmdir(d.c_str());
                }
            }
        }
    }
    ~flipper() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    flipper(const flipper&) = delete;
    flipper& operator=(const flipper&) = delete;

  private:
    pid_t pid_ = -1;
};

constexpr int RACE_RUNS = 1000;

// What root's saves may leave in the shared folder: its own files, which
// the attacker, in a sticky folder, cannot take away. They go, so that the
// race goes on.
void clear_roots_files(const shared_scene& scene) {
    for (const std::string& name : files_in(scene.shared)) {
        std::string path = scene.shared + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) == 0 && info.st_uid == 0 && !S_ISDIR(info.st_mode))
            unlink(path.c_str());
    }
}

TEST(RaceOnTheName, Cd64NeverWritesWhereTheFlippedLinksLead) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root and user 65534";
    program_session sim;
    device_sram(sim, 93, false);
    write_text(sim.device_file("faults"), ""); // no transcript: a thousand runs
    shared_scene scene(sim.file(""));
    flipper flipping(scene);
    for (int run = 0; run < RACE_RUNS; ++run) {
        std::string target = scene.shared + (run % 2 ? "/d/secret" : "/out.bin");
        program_result r = sim.run({"-savesram", target});
        ASSERT_TRUE(scene.untouched()) << "run " << run << ": " << r.out;
        ASSERT_TRUE(r.status == 0 || r.status == 1) << r.out << r.err;
        clear_roots_files(scene);
    }
}

TEST(RaceOnTheName, ConvertNeverWritesWhereTheFlippedLinksLead) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root and user 65534";
    scratch_dir dir;
    shared_scene scene(dir.path() + "/");
    write_file(dir / "in.z64", native_image());
    flipper flipping(scene);
    for (int run = 0; run < RACE_RUNS; ++run) {
        std::string target = scene.shared + (run % 2 ? "/d/secret" : "/out.bin");
        program_result r =
            run_program(cd64_rom_path(), {"convert", "--to", "v64", dir / "in.z64", target});
        ASSERT_TRUE(scene.untouched()) << "run " << run << ": " << r.err;
        ASSERT_TRUE(r.status == 0 || r.status == 1) << r.err;
        clear_roots_files(scene);
    }
}

} // namespace
