// SPDX-License-Identifier: GPL-3.0-or-later
// The race on a name: root saves while user 65534 flips links, in a
// root-owned 1777 folder, at the target's name and on the way to it, for a
// thousand runs of cd64 and of cd64-rom convert. The kernel's own guards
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

using shared_scene_test::native_image;
using shared_scene_test::NOBODY;
using shared_scene_test::shared_scene;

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
