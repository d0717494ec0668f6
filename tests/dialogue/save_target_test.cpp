// SPDX-License-Identifier: GPL-3.0-or-later
// Saves into existing regular files of every sort: the file keeps what it is
// (owner, group, mode, links, attributes) and gets the new bytes; a rename
// gives it a new inode only where nothing else changes; a failed download
// changes nothing at all; no temporary file is left anywhere.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "program_session.h"
#include "save_checks.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t NOBODY = 65534;
constexpr size_t LONGEST_NAME = 255;
const std::string done = "Receiving file from CD64 ...\nDone!\n";

enum class replaced_by { rename, copy_in_place };

struct regular_case {
    const char* name;
    bool as_nobody = false;      // cd64 runs as user 65534 rather than as the tester
    bool owned_by_runner = true; // else by the other of root and 65534
    bool group_of_other = false; // the file's group is the other user's
    uint32_t mode = 0644;
    bool second_link = false;        // the file has a second hard link
    bool through_symlink = false;    // cd64 is given a symbolic link to the file
    bool read_only_folder = false;   // nothing can be created beside the file
    bool extended_attribute = false; // the file carries a user.* attribute
    size_t name_length = 0;          // 0: game.sra
    replaced_by way = replaced_by::rename;
};

void PrintTo(const regular_case& c, std::ostream* os) {
    *os << c.name;
}

// Root cannot be kept out of a folder by its mode; an immutable folder
// keeps it out. The flag is taken off again before the scratch folder goes.
class immutable_folder {
  public:
    explicit immutable_folder(std::string path) : path_(std::move(path)) { set(true); }
    ~immutable_folder() { set(false); }
    immutable_folder(const immutable_folder&) = delete;
    immutable_folder& operator=(const immutable_folder&) = delete;
    bool held() const { return held_; }

  private:
    void set(bool on) {
        int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            held_ = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 && on;
        }
        if (fd >= 0)
            close(fd);
    }
    std::string path_;
    bool held_ = false;
};

std::string checksum_error(uint32_t device_sum, uint32_t pc_sum) {
    char text[64];
    std::snprintf(text, sizeof text, "Checksum error! Expected %X, was %X\n", device_sum, pc_sum);
    return text;
}

std::string file_name(const regular_case& c) {
    if (c.name_length == 0)
        return "game.sra";
    return std::string(c.name_length - 4, 'g') + ".sra";
}

#if defined(__SANITIZE_ADDRESS__)
#define CD64_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CD64_TEST_ASAN 1
#endif
#endif

constexpr bool built_with_address_sanitizer() {
#ifdef CD64_TEST_ASAN
    return true;
#else
    return false;
#endif
}

// Runs body in a child process with a mount namespace of its own, in which
// a tmpfs with these options is mounted on where: it exists for the child
// and what it runs, and goes with them; the machine's mounts are not
// touched. Skips the test where such a mount is refused, fails it when body
// throws.
void with_tmpfs_mounted_on(const std::string& where, const char* options,
                           const std::function<void()>& body) {
    constexpr int CANNOT_MOUNT = 77, THREW = 3;
    pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("cd64-test", where.c_str(), "tmpfs", 0, options) != 0)
            _exit(CANNOT_MOUNT);
        try {
            body();
        } catch (...) {
            _exit(THREW);
        }
        _exit(0);
    }
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == CANNOT_MOUNT)
        GTEST_SKIP() << "cannot mount a file system in a mount namespace here";
    ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
}

class RegularTarget : public ::testing::TestWithParam<regular_case> {};

TEST_P(RegularTarget, KeepsWhatTheFileIsAndChangesNothingOnFailure) {
    const regular_case& c = GetParam();
    bool root = getuid() == 0;
    if (!root && (c.as_nobody || !c.owned_by_runner || c.group_of_other || c.read_only_folder))
        GTEST_SKIP() << "needs root to make files for another user";
    uint32_t runner = c.as_nobody ? NOBODY : getuid();
    uint32_t other = c.as_nobody ? 0 : NOBODY;

    for (bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds ? "successful download" : "checksum error");
        program_session sim;
        bytes sram = device_sram(sim, 21, !succeeds);
        std::string work = sim.file(""), box = work + "box", tmp = work + "tmp";
        fs::create_directory(box);
        fs::create_directory(tmp);
        fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);
        std::string file = box + "/" + file_name(c), second = box + "/second-name";
        std::string given = c.through_symlink ? work + "link" : file;
        bytes old_save = pattern_bytes(1000, 22);
        write_file(file, old_save);
        if (c.second_link)
            fs::create_hard_link(file, second);
        if (c.through_symlink)
            fs::create_symlink(file, given);
        if (c.extended_attribute && setxattr(file.c_str(), "user.cd64-test", "1", 1, 0) != 0)
            GTEST_SKIP() << "the scratch file system keeps no user attributes";
        if (root && chown(file.c_str(), c.owned_by_runner ? runner : other,
                          c.group_of_other ? other : runner) != 0)
            FAIL() << "chown";
        chmod(file.c_str(), c.mode);
        if (c.as_nobody) {
            open_to_everyone(sim.device_dir());
            chmod(work.c_str(), 0755);
            chown(box.c_str(), NOBODY, NOBODY);
        }
        if (c.read_only_folder && c.as_nobody)
            chmod(box.c_str(), 0555);
        std::unique_ptr<immutable_folder> frozen;
        if (c.read_only_folder && !c.as_nobody) {
            frozen = std::make_unique<immutable_folder>(box);
            if (!frozen->held())
                GTEST_SKIP() << "the scratch file system cannot make a folder immutable";
        }
        file_identity before = identity_of(file);
        std::vector<std::string> box_before = files_in(box);

        run_limits limits;
        limits.as_nobody = c.as_nobody;
        program_result r = sim.run({"-savesram", given}, limits, {{"TMPDIR", tmp}});
        if (r.status == 126)
            GTEST_SKIP() << "cannot drop to an unprivileged user here";

        file_identity after = identity_of(file);
        if (succeeds) {
            // The old bytes differ from the new: they are kept as FILE~,
            // where a file can be made beside it under a name that fits.
            std::string previous = file + "~";
            bool beside = !c.read_only_folder && file_name(c).size() < LONGEST_NAME;
            const char* why_not =
                c.read_only_folder ? (c.as_nobody ? "Permission denied" : "Operation not permitted")
                                   : "File name too long";
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_EQ(r.out, banner + waiting + done +
                                 (beside ? previous_kept(given, previous)
                                         : previous_not_kept(given, previous, why_not)));
            if (beside) {
                EXPECT_EQ(read_file(previous), old_save);
                file_identity kept = identity_of(previous);
                // A user who may not give root's file's owner to the copy keeps it.
                EXPECT_EQ(kept.owner, c.as_nobody && !c.owned_by_runner ? runner : before.owner);
                EXPECT_EQ(kept.mode, before.mode);
                EXPECT_EQ(kept.links, 1u);
                fs::remove(previous);
            }
            EXPECT_EQ(read_file(file), sram);
            EXPECT_EQ(after.owner, before.owner);
            EXPECT_EQ(after.group, before.group);
            EXPECT_EQ(after.mode, before.mode);
            EXPECT_EQ(after.links, before.links);
            if (c.way == replaced_by::rename) {
                EXPECT_NE(after.inode, before.inode) << "expected the file to be renamed over";
            } else {
                EXPECT_EQ(after.inode, before.inode) << "expected the file to be written in place";
            }
            if (c.second_link) {
                EXPECT_EQ(read_file(second), sram);
            }
        } else {
            // Every byte came: they are kept beside the file, or in the
            // temporary folder where the file's own folder takes none.
            std::string kept_in = c.read_only_folder ? tmp : box;
            // The name is cut where the copy's would pass the longest a folder takes.
            const std::string suffix = ".unverified-";
            std::vector<std::string> kept = files_starting(
                kept_in, file_name(c).substr(0, LONGEST_NAME - suffix.size() - 6) + suffix);
            ASSERT_EQ(kept.size(), 1u) << "the unverified copy";
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, banner + waiting + "Receiving file from CD64 ...\n" +
                                 checksum_error(transfer_sum(sram) + 1, transfer_sum(sram)) +
                                 kept_unverified(given, kept[0]));
            EXPECT_EQ(read_file(kept[0]), sram);
            EXPECT_EQ(identity_of(kept[0]).owner, runner);
            EXPECT_EQ(read_file(file), old_save);
            EXPECT_EQ(after, before);
            fs::remove(kept[0]);
        }
        if (c.through_symlink) {
            EXPECT_TRUE(fs::is_symlink(given));
            EXPECT_EQ(fs::read_symlink(given), file);
        }
        if (c.extended_attribute) {
            EXPECT_EQ(getxattr(file.c_str(), "user.cd64-test", nullptr, 0), 1);
        }
        frozen.reset();
        EXPECT_EQ(files_in(box), box_before);
        EXPECT_EQ(files_in(tmp), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, RegularTarget,
    ::testing::Values(
        regular_case{.name = "own_file", .mode = 0640},
        regular_case{.name = "own_file_through_a_symbolic_link", .through_symlink = true},
        regular_case{.name = "own_file_longest_name", .name_length = LONGEST_NAME},
        regular_case{.name = "own_file_in_another_group", .group_of_other = true, .mode = 0660},
        regular_case{.name = "another_users_file",
                     .owned_by_runner = false,
                     .mode = 0606,
                     .way = replaced_by::copy_in_place},
        regular_case{
            .name = "hard_linked_file", .second_link = true, .way = replaced_by::copy_in_place},
        regular_case{.name = "file_with_an_extended_attribute",
                     .extended_attribute = true,
                     .way = replaced_by::copy_in_place},
        regular_case{.name = "file_in_a_folder_that_cannot_be_written",
                     .read_only_folder = true,
                     .way = replaced_by::copy_in_place},
        regular_case{.name = "user_own_file", .as_nobody = true, .mode = 0600},
        regular_case{.name = "user_writes_roots_file",
                     .as_nobody = true,
                     .owned_by_runner = false,
                     .mode = 0666,
                     .way = replaced_by::copy_in_place},
        regular_case{.name = "user_file_in_a_read_only_folder",
                     .as_nobody = true,
                     .read_only_folder = true,
                     .way = replaced_by::copy_in_place}),
    [](const auto& info) { return std::string(info.param.name); });

// With no folder to receive into, the download is not begun: writing into
// the file directly would lose it should the download fail.
TEST(NoTemporaryFolder, RefusesTheSaveBeforeTheDevice) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to make a folder immutable";
    program_session sim;
    std::string box = sim.file("box"), file = box + "/game.sra";
    fs::create_directory(box);
    bytes old_save = pattern_bytes(1000, 25);
    write_file(file, old_save);
    immutable_folder frozen(box);
    if (!frozen.held())
        GTEST_SKIP() << "the scratch file system cannot make a folder immutable";

    program_result r = sim.run({"-savesram", file}, {}, {{"TMPDIR", sim.file("no-such-folder")}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "\nCould not make a temporary file to receive " + file +
                         "!\nOperation not permitted\n");
    EXPECT_EQ(read_file(file), old_save);
    EXPECT_TRUE(sim.wire().empty());
}

// A file system with room for nothing more: the room for the new bytes is
// asked for before the file is touched, so the file keeps its old bytes,
// and those received are kept in the temporary folder, named.
TEST(FullDisk, LeavesTheFileAsItWasAndKeepsTheBytesReceived) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to mount a small file system";
    program_session sim;
    bytes sram = pattern_bytes(32768, 23);
    write_file(sim.device_file("sram.bin"), sram);
    std::string small = sim.file("small"), tmp = sim.file("tmp"), report = sim.file("report");
    std::string target = small + "/game.sra";
    fs::create_directory(small);
    fs::create_directory(tmp);
    bytes old_save = pattern_bytes(1000, 24);

    // Room for 16 KiB and one file.
    with_tmpfs_mounted_on(small, "size=16k,nr_inodes=2", [&] {
        write_file(target, old_save);
        program_result r = sim.run({"-savesram", target}, {}, {{"TMPDIR", tmp}});
        write_text(report + ".out", std::to_string(r.status) + "\n" + r.out);
        write_file(report + ".target", read_file(target));
        std::string names;
        for (const std::string& name : files_in(small))
            names += name + "\n";
        write_text(report + ".names", names);
    });
    if (HasFatalFailure() || IsSkipped())
        return;

    std::vector<std::string> kept = files_in(tmp);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].rfind("game.sra.received-", 0), 0u) << kept[0];
    std::string kept_path = tmp + "/" + kept[0];
    EXPECT_EQ(read_text(report + ".out"),
              "1\n" + banner + waiting + "Receiving file from CD64 ...\n\nCould not write " +
                  target + "!\nNo space left on device\n\n" + target +
                  " is as it was; the bytes received are kept in " + kept_path + "!\n");
    EXPECT_EQ(read_file(kept_path), sram);
    EXPECT_EQ(read_file(report + ".target"), old_save);
    EXPECT_EQ(read_text(report + ".names"), "game.sra\n");
}

// Where the temporary cannot be left without a name (no /proc to give it one
// through, or a file system without O_TMPFILE), it is named .cd64-XXXXXX:
// each way a save lands, and a signal mid-download, leave nothing of it.
// Run in a mount namespace of its own, with /proc hidden under an empty
// file system.
TEST(NamedTemporary, LeavesNothingBehindOnAnyRoad) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to hide /proc in a mount namespace";
    if (built_with_address_sanitizer())
        GTEST_SKIP() << "AddressSanitizer reads its options and maps from /proc";
    program_session sim;
    bytes sram = pattern_bytes(32768, 26);
    write_file(sim.device_file("sram.bin"), sram);
    std::string box = sim.file("box"), report = sim.file("report");
    fs::create_directory(box);

    with_tmpfs_mounted_on("/proc", "size=16k", [&] {
        std::string lines;
        auto note = [&](const std::string& road, const program_result& r) {
            std::string names;
            for (const std::string& name : files_in(box)) {
                size_t random = name.find(".unverified-");
                if (name.rfind(".cd64-", 0) == 0)
                    random = 0;
                names += " " + (random == std::string::npos
                                    ? name
                                    : name.substr(0, name.find('-', random) + 1));
            }
            lines += road + ": status " + std::to_string(r.status) + "," + names + "\n";
        };
        std::string target = box + "/game.sra";
        note("new", sim.run({"-savesram", target}));
        write_file(target, pattern_bytes(10, 27));
        note("own_file", sim.run({"-savesram", target}));
        lines += read_file(target) == sram ? "replaced\n" : "not replaced\n";
        fs::create_hard_link(target, box + "/second");
        write_file(target, pattern_bytes(10, 27));
        note("hard_linked", sim.run({"-savesram", target}));
        lines += read_file(box + "/second") == sram ? "copied\n" : "not copied\n";
        fs::remove(box + "/second");
        fs::remove(target);
        sim.faults("download-checksum-add 1\n");
        note("checksum_error", sim.run({"-savesram", target}));
        for (const auto& entry : fs::directory_iterator(box))
            fs::remove(entry.path());
        sim.faults("busy 20000\n");
        background_program p(cd64_path(), {"-savesram", target},
                             {{"CD64_IO", "sim:" + sim.device_dir()}});
        bool seen = false;
        for (int tries = 0; tries < 60000 && !seen; ++tries) {
            for (const std::string& name : files_in(box))
                seen = seen ||
                       (name.rfind(".cd64-", 0) == 0 && fs::file_size(box + "/" + name) >= 4096);
            usleep(1000);
        }
        p.signal(SIGTERM);
        note(seen ? "signal" : "signal came too late", p.wait());
        write_text(report, lines);
    });
    if (HasFatalFailure() || IsSkipped())
        return;
    EXPECT_EQ(read_text(report), "new: status 0, game.sra\n"
                                 "own_file: status 0, game.sra\n"
                                 "replaced\n"
                                 "hard_linked: status 0, game.sra second\n"
                                 "copied\n"
                                 "checksum_error: status 1, game.sra.unverified-\n"
                                 "signal: status 143,\n");
}

} // namespace
