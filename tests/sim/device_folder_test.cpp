// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated CD64's folder where another user may write, with two real
// users: root, whose files are at stake, and user 65534, who plants links
// and files. The device uses a folder that is its user's alone, or a sticky
// one holding the user's own files; its temporaries are always made new.

#include "sim/device_store.h"
#include "sim/sim_device.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr uid_t NOBODY = 65534;
const std::string root_secret = "root's own file, which no upload may reach";

// Runs body as user 65534 in a child; its exit status, 126 when it could not
// become that user.
int as_nobody(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0)
            _exit(126);
        _exit(body());
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A device made by root in a folder 65534 may reach, and a private file of
// root's beside it.
class SharedDeviceFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        if (getuid() != 0)
            GTEST_SKIP() << "needs root to stand for one user and user 65534 for another";
        chmod(scratch_.path().c_str(), 0755);
        std::string error;
        ASSERT_TRUE(sim_device_init(device_, 4096, error)) << error;
        write_text(private_, root_secret);
        chmod(private_.c_str(), 0600);
    }
    program_result cd64(const std::vector<std::string>& args) const {
        return run_program(cd64_path(), args, {{"CD64_IO", "sim:" + device_}});
    }
    std::string refusal(const std::string& why) const {
        return "\nCould not open the simulated CD64 in " + device_ + ": " + why + "\n";
    }

    scratch_dir scratch_;
    std::string device_ = scratch_ / "cd64";
    std::string private_ = scratch_ / "private";
};

struct folder_case {
    const char* name;
    mode_t mode;
    uid_t owner;
    const char* nobodys_file = nullptr; // a device file given to user 65534
    const char* refused = nullptr;      // the reason, DIR for the folder; null: used
};

void PrintTo(const folder_case& c, std::ostream* os) {
    *os << c.name;
}

class DeviceFolderRule : public SharedDeviceFolder,
                         public ::testing::WithParamInterface<folder_case> {};

TEST_P(DeviceFolderRule, RefusesAFolderAnotherUserMayChange) {
    const folder_case& c = GetParam();
    std::string sram = device_ + "/sram.bin";
    if (c.nobodys_file) {
        ASSERT_EQ(chown((device_ + "/" + c.nobodys_file).c_str(), NOBODY, NOBODY), 0);
    }
    ASSERT_EQ(chown(device_.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(chmod(device_.c_str(), c.mode), 0);
    write_file(scratch_ / "up.sram", pattern_bytes(32768, 5));

    program_result restore = cd64({"-loadsram", scratch_ / "up.sram"});
    program_result shown = run_program(cd64_sim_path(), {"show", device_});
    if (!c.refused) {
        EXPECT_EQ(restore.status, 0) << restore.out << restore.err;
        EXPECT_EQ(read_file(sram), pattern_bytes(32768, 5));
        EXPECT_EQ(shown.status, 0) << shown.err;
        return;
    }
    std::string why = std::string(c.refused);
    size_t at = why.find("DIR");
    while (at != std::string::npos) {
        why.replace(at, 3, device_);
        at = why.find("DIR", at + device_.size());
    }
    EXPECT_EQ(restore.status, 1);
    EXPECT_NE(restore.out.find(refusal(why)), std::string::npos) << restore.out;
    EXPECT_EQ(read_file(sram), bytes(32768, 0));
    EXPECT_EQ(read_text(device_ + "/device.log"), "");
    EXPECT_EQ(shown.status, 1);
    EXPECT_EQ(shown.err, "cd64-sim: " + why + "\n");
    program_result served =
        run_program(cd64_sim_path(), {"serve", device_, scratch_ / "socket", "--once"});
    EXPECT_EQ(served.status, 1);
    EXPECT_EQ(served.err, "cd64-sim: " + why + "\n");
    EXPECT_FALSE(file_exists(scratch_ / "socket"));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, DeviceFolderRule,
    ::testing::Values(
        folder_case{.name = "own_folder", .mode = 0755, .owner = 0},
        folder_case{.name = "sticky_with_own_files", .mode = 01777, .owner = 0},
        folder_case{.name = "world_writable",
                    .mode = 0777,
                    .owner = 0,
                    .refused = "DIR may be written by other users (mode 0777) and is not sticky, "
                               "so they could put links there for the device to follow: let only "
                               "yourself write it (chmod go-w DIR), or make it sticky (chmod +t "
                               "DIR) with the device's files yours"},
        folder_case{.name = "group_writable",
                    .mode = 0775,
                    .owner = 0,
                    .refused = "DIR may be written by other users (mode 0775) and is not sticky, "
                               "so they could put links there for the device to follow: let only "
                               "yourself write it (chmod go-w DIR), or make it sticky (chmod +t "
                               "DIR) with the device's files yours"},
        folder_case{.name = "another_users_folder",
                    .mode = 0755,
                    .owner = NOBODY,
                    .refused = "DIR belongs to another user (uid 65534), who could put links "
                               "there for the device to follow: a device folder must be yours"},
        folder_case{.name = "sticky_with_another_users_file",
                    .mode = 01777,
                    .owner = 0,
                    .nobodys_file = "eeprom.bin",
                    .refused = "DIR/eeprom.bin belongs to another user (uid 65534) in a folder "
                               "others may write: the device uses only your files there; remove "
                               "it"}),
    [](const auto& info) { return std::string(info.param.name); });

// What user 65534 leaves at the name of the upload's temporary.
enum class plant { link_to_private, dangling_link, own_file };

struct planted_case {
    const char* name;
    plant what;
    const char* reason; // after "cannot write DIR/sram.bin.partial: "
};

void PrintTo(const planted_case& c, std::ostream* os) {
    *os << c.name;
}

class PlantedTemporary : public SharedDeviceFolder,
                         public ::testing::WithParamInterface<planted_case> {};

// The upload's temporary is made new: nothing at its name is written
// through, and the device fails the upload, saying why, rather than write
// anywhere but its own new file.
TEST_P(PlantedTemporary, IsNeverWrittenThrough) {
    const planted_case& c = GetParam();
    ASSERT_EQ(chmod(device_.c_str(), 01777), 0);
    std::string partial = device_ + "/sram.bin.partial", missing = scratch_ / "made-by-root";
    int planted = as_nobody([&] {
        switch (c.what) {
        case plant::link_to_private:
            return symlink(private_.c_str(), partial.c_str()) == 0 ? 0 : 1;
        case plant::dangling_link:
            return symlink(missing.c_str(), partial.c_str()) == 0 ? 0 : 1;
        case plant::own_file:
            write_text(partial, "65534's file");
            return 0;
        }
        return 1;
    });
    if (planted == 126)
        GTEST_SKIP() << "cannot become user 65534 here";
    ASSERT_EQ(planted, 0);
    write_file(scratch_ / "up.sram", pattern_bytes(32768, 6));

    program_result r = run_program(cd64_path(), {"-loadsram", scratch_ / "up.sram"},
                                   {{"CD64_IO", "sim:" + device_}});
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_EQ(r.err, "cd64: the simulated CD64 failed: could not keep the SRAM restore: cannot "
                     "write " +
                         partial + ": " + c.reason + "\n");
    EXPECT_EQ(read_text(private_), root_secret);
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(read_file(device_ + "/sram.bin"), bytes(32768, 0));
    EXPECT_FALSE(fs::is_symlink(device_ + "/sram.bin"));
    if (c.what == plant::own_file) {
        EXPECT_EQ(read_text(partial), "65534's file");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Plants, PlantedTemporary,
    ::testing::Values(
        planted_case{.name = "link_to_roots_file",
                     .what = plant::link_to_private,
                     .reason = "a symbolic link is there, which the device does not write through"},
        planted_case{.name = "dangling_link",
                     .what = plant::dangling_link,
                     .reason = "a symbolic link is there, which the device does not write through"},
        planted_case{.name = "another_users_file",
                     .what = plant::own_file,
                     .reason = "another user's file is there (uid 65534)"}),
    [](const auto& info) { return std::string(info.param.name); });

// User 65534 puts a link at the temporary's name and takes it away again,
// as fast as it can, while root stores the SRAM two thousand times: root's
// file never changes, and every store that succeeds leaves a file of its
// own in place.
TEST_F(SharedDeviceFolder, ALinkFlippedAtTheTemporaryNeverReachesRootsFile) {
    constexpr int STORES = 2000;
    ASSERT_EQ(chmod(device_.c_str(), 01777), 0);
    std::string partial = device_ + "/sram.bin.partial";
    pid_t flipper = fork();
    if (flipper == 0) {
        if (setgid(NOBODY) != 0 || setuid(NOBODY) != 0)
            _exit(126);
        for (;;) {
            symlink(private_.c_str(), partial.c_str());
            unlink(partial.c_str());
        }
    }
    device_store store;
    std::string error;
    ASSERT_TRUE(store.open(device_, error)) << error;
    int stored = 0;
    for (int i = 0; i < STORES; ++i) {
        bytes content = pattern_bytes(512, static_cast<uint32_t>(i));
        std::string why;
        if (store.store(device_file::sram, content, why)) {
            ++stored;
            ASSERT_EQ(read_file(device_ + "/sram.bin"), content) << i;
        } else {
            // A link that was there and gone each time it was looked at:
            // seen as a link, in the way of the new file, or gone again
            // before the refusal could name it.
            EXPECT_TRUE(why.ends_with(": a symbolic link is there, which the device does not "
                                      "write through") ||
                        why.ends_with(": File exists") ||
                        why.ends_with(": No such file or directory"))
                << why;
        }
    }
    kill(flipper, SIGKILL);
    int status = 0;
    waitpid(flipper, &status, 0);
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 126) << "cannot become user 65534";
    EXPECT_EQ(read_text(private_), root_secret);
    EXPECT_GT(stored, 0);
    EXPECT_FALSE(fs::is_symlink(device_ + "/sram.bin"));
}

// A link planted after the folder was judged is not followed either: the
// log of a shared folder is opened without following one, and nothing is
// written where it points.
TEST_F(SharedDeviceFolder, ALogReplacedByALinkIsNotFollowed) {
    ASSERT_EQ(chmod(device_.c_str(), 01777), 0);
    device_store store;
    std::string error;
    ASSERT_TRUE(store.open(device_, error)) << error;
    fs::remove(device_ + "/device.log");
    ASSERT_EQ(as_nobody([&] {
                  return symlink(private_.c_str(), (device_ + "/device.log").c_str()) == 0 ? 0 : 1;
              }),
              0);
    std::string why;
    EXPECT_LT(store.open_output(device_file::log, true, why), 0);
    // The kernel may refuse first (an open that may create, of another
    // user's link in a sticky folder), or the device does.
    EXPECT_EQ(why.rfind("device.log: ", 0), 0u) << why;
    EXPECT_EQ(read_text(private_), root_secret);
}

} // namespace

namespace {

// In a folder others may write, even the user's own link is not followed:
// the memory behind it is refused with the reason, not read.
TEST_F(SharedDeviceFolder, ALinkInASharedFolderIsRefusedWithItsReason) {
    ASSERT_EQ(chmod(device_.c_str(), 01777), 0);
    std::string image = scratch_ / "image.z64";
    fs::rename(device_ + "/cartridge.bin", image);
    fs::create_symlink(image, device_ + "/cartridge.bin");
    program_result r = cd64({"-dumpcart", scratch_ / "dump.z64"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_FALSE(fs::exists(scratch_ / "dump.z64"));
    EXPECT_NE(read_text(device_ + "/device.log")
                  .find("refused cartridge dump: cartridge.bin: a symbolic link, which the device "
                        "does not follow in a folder others may write\n"),
              std::string::npos)
        << read_text(device_ + "/device.log");
    // In the user's own folder the link is the user's choice, and is followed.
    ASSERT_EQ(chmod(device_.c_str(), 0755), 0);
    r = cd64({"-dumpcart", scratch_ / "dump.z64"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read_file(scratch_ / "dump.z64"), read_file(image));
}

} // namespace
