// SPDX-License-Identifier: GPL-3.0-or-later
// Saves in folders other users can write, with two real users: root and
// user 65534. A file or FIFO another user planted in a shared sticky folder
// is never written; a file removed mid-download is reported as removed; a
// folder path as long as the system allows takes a save.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "program_session.h"
#include "save_checks.h"

namespace {

namespace fs = std::filesystem;

// Root sets up folders and files owned by one of two users, cd64 then saves into them as root or
// as user 65534, and the tests compare its messages, the bytes and the owners with what is
// expected. The first test is driven by a table of owners and modes, the second takes the target
// away while cd64 runs in the background, and the third saves twice under a very long path. All of
// them skip unless started by root, since only root can give files away, and also when a run ends
// with status 126.
constexpr uint32_t ROOT = 0;
constexpr uint32_t NOBODY = 65534;
const std::string done = "Receiving file from CD64 ...\nDone!\n";

enum class planted_node { regular, fifo };

// One arrangement of three owners: who runs cd64, who owns the folder and who owns what already
// stands at the target's name. The expected outcome follows from comparing them, together with the
// folder's sticky bit.
struct planted_case {
    const char* name;
    uint32_t runner; // who runs cd64
    uint32_t folder_owner;
    mode_t folder_mode;
    uint32_t file_owner;
    planted_node node;
    bool refused;
};

void PrintTo(const planted_case& c, std::ostream* os) {
    *os << c.name;
}

class SharedStickyFolder : public ::testing::TestWithParam<planted_case> {};

TEST_P(SharedStickyFolder, RefusesAFileAnotherUserPlanted) {
    const planted_case& c = GetParam();
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to make files for two users";
    program_session sim;
    bytes sram = device_sram(sim, 70, false);
    let_nobody_run(sim);
    std::string shared = sim.file("shared"), target = shared + "/save.sra";
    fs::create_directory(shared);
    ASSERT_EQ(chown(shared.c_str(), c.folder_owner, c.folder_owner), 0);
    // The mode is set by chmod because the one given at creation is cut by the umask, which would
    // take away the write bits for others that the case depends on.
    ASSERT_EQ(chmod(shared.c_str(), c.folder_mode), 0);
    bytes planted = pattern_bytes(300, 71);
    int reader = -1;
    if (c.node == planted_node::regular) {
        write_file(target, planted);
    } else {
        ASSERT_EQ(mkfifo(target.c_str(), 0666), 0);
        // Without O_NONBLOCK this open would wait for a writer and hang the test. With a reader
        // present, a writer's open of the FIFO succeeds at once, so a save that did write there
        // would be heard rather than stall.
        reader = open(target.c_str(), O_RDONLY | O_NONBLOCK); // the other user, listening
        ASSERT_GE(reader, 0);
    }
    ASSERT_EQ(chown(target.c_str(), c.file_owner, c.file_owner), 0);
    // Everyone may write the file, so its permission bits cannot be what stops user 65534 from
    // writing root's file: a refusal has to come from the ownership rule.
    ASSERT_EQ(chmod(target.c_str(), 0666), 0);
    // Taken after the chown and chmod, so that only changes made by the run can show in the
    // comparison.
    file_identity before = identity_of(target);

    run_limits limits;
    limits.as_nobody = c.runner == NOBODY;
    program_result r = sim.run({"-savesram", target}, limits);
    if (r.status == 126)
        GTEST_SKIP() << "cannot drop to an unprivileged user here";

    bytes heard;
    if (reader >= 0) {
        uint8_t buffer[4096];
        // One read is enough, as a single byte already proves a write. With nothing written it
        // returns 0 or fails with EAGAIN, and heard stays empty.
        ssize_t n = read(reader, buffer, sizeof buffer);
        if (n > 0)
            heard.assign(buffer, buffer + n);
        close(reader);
    }
    if (c.refused) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + "\n" + target +
                             " belongs to another user in a folder others may write: it is not "
                             "written!\n");
        // The refusal has to come before any traffic with the device, not after a download that is
        // then thrown away.
        EXPECT_TRUE(sim.wire().empty());
        EXPECT_EQ(identity_of(target), before);
        if (c.node == planted_node::regular) {
            EXPECT_EQ(read_file(target), planted);
        }
        EXPECT_EQ(heard, bytes{}) << "the FIFO's reader heard the save";
        EXPECT_EQ(files_in(shared), std::vector<std::string>{"save.sra"});
    } else {
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, banner + waiting + done + previous_kept(target, target + "~"));
        EXPECT_EQ(read_file(target), sram);
        EXPECT_EQ(read_file(target + "~"), planted);
        // The copy still belongs to the planted file's owner, even where root ran the save.
        EXPECT_EQ(identity_of(target + "~").owner, c.file_owner);
        EXPECT_EQ(files_in(shared), (std::vector<std::string>{"save.sra", "save.sra~"}));
    }
}

// A refused case has a sticky folder and a file whose owner is neither the runner nor the folder's
// owner: in the first, file owner 65534 against runner 0 and folder owner 0. Each allowed case
// breaks one of these conditions: the file's owner is the folder's, or the runner, or the mode is
// 0777 without the sticky 01000.
INSTANTIATE_TEST_SUITE_P(
    Owners, SharedStickyFolder,
    ::testing::Values(planted_case{.name = "users_file_in_roots_world_writable_folder",
                                   .runner = ROOT,
                                   .folder_owner = ROOT,
                                   .folder_mode = 01777,
                                   .file_owner = NOBODY,
                                   .node = planted_node::regular,
                                   .refused = true},
                      planted_case{.name = "users_fifo_in_roots_world_writable_folder",
                                   .runner = ROOT,
                                   .folder_owner = ROOT,
                                   .folder_mode = 01777,
                                   .file_owner = NOBODY,
                                   .node = planted_node::fifo,
                                   .refused = true},
                      planted_case{.name = "users_file_in_roots_group_writable_folder",
                                   .runner = ROOT,
                                   .folder_owner = ROOT,
                                   .folder_mode = 01770,
                                   .file_owner = NOBODY,
                                   .node = planted_node::regular,
                                   .refused = true},
                      planted_case{.name = "roots_file_in_users_folder_saved_by_the_user",
                                   .runner = NOBODY,
                                   .folder_owner = NOBODY,
                                   .folder_mode = 01777,
                                   .file_owner = ROOT,
                                   .node = planted_node::regular,
                                   .refused = true},
                      // The kernel's rule lets these through too.
                      planted_case{.name = "file_of_the_folders_owner",
                                   .runner = ROOT,
                                   .folder_owner = NOBODY,
                                   .folder_mode = 01777,
                                   .file_owner = NOBODY,
                                   .node = planted_node::regular,
                                   .refused = false},
                      planted_case{.name = "own_file",
                                   .runner = NOBODY,
                                   .folder_owner = ROOT,
                                   .folder_mode = 01777,
                                   .file_owner = NOBODY,
                                   .node = planted_node::regular,
                                   .refused = false},
                      planted_case{.name = "users_file_in_a_folder_that_is_not_sticky",
                                   .runner = ROOT,
                                   .folder_owner = ROOT,
                                   .folder_mode = 0777,
                                   .file_owner = NOBODY,
                                   .node = planted_node::regular,
                                   .refused = false}),
    [](const auto& info) { return std::string(info.param.name); });

// User 65534 saves into root's world-writable file in root's folder, which
// the user cannot write: the bytes are received in the temporary folder, to
// be copied in place. Root removes the file meanwhile.
TEST(TargetRemovedDuringTheDownload, IsReportedAsRemovedAndTheBytesKept) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to make files for two users";
    program_session sim;
    bytes sram = device_sram(sim, 72, false);
    write_text(sim.device_file("faults"), "busy 5000\n");
    let_nobody_run(sim);
    std::string box = sim.file("box"), tmp = sim.file("tmp"), target = box + "/game.sra";
    fs::create_directory(box);
    fs::create_directory(tmp);
    // User 65534 must be able to create files here, while box stays root's and takes none from
    // that user.
    chmod(tmp.c_str(), 01777);
    write_file(target, pattern_bytes(1000, 73));
    chmod(target.c_str(), 0666);

    run_limits limits;
    limits.as_nobody = true;
    background_program p(cd64_path(), {"-savesram", target},
                         {{"CD64_IO", "sim:" + sim.device_dir()}, {"TMPDIR", tmp}}, limits);
    // The removal has to fall within the download. Any earlier, and cd64 could find no target from
    // the start; after the end, it would merely delete a finished save.
    ASSERT_NE(wait_for_temporary(tmp, 4096, p), "") << "the save never reached its temporary";
    fs::remove(target);
    program_result r = p.wait();
    if (r.status == 126)
        GTEST_SKIP() << "cannot drop to an unprivileged user here";

    std::vector<std::string> kept = files_starting(tmp, "game.sra.received-");
    // The name's ending is not known beforehand, so the file is found by its prefix, and the name
    // found is then put into the expected message.
    ASSERT_EQ(kept.size(), 1u) << r.out;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + waiting + "Receiving file from CD64 ...\n\nCould not write " +
                         target + "!\nPermission denied\n\n" + target +
                         " was removed while the download ran; the bytes received are kept in " +
                         kept[0] + "!\n");
    EXPECT_EQ(read_file(kept[0]), sram);
    EXPECT_EQ(identity_of(kept[0]).owner, NOBODY);
    EXPECT_EQ(files_in(box), std::vector<std::string>{});
}

// The longest path the system takes for a file (4,095 characters) less a
// few: a temporary named beside it would pass that length; one made
// relative to the folder does not.
TEST(LongFolderPath, TakesANewSaveAndReplacesIt) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to run cd64 as another user";
    constexpr size_t PATH_LENGTH = 4089, COMPONENT = 200;
    program_session sim;
    bytes sram = device_sram(sim, 74, false);
    let_nobody_run(sim);
    std::string leaf = "/game.sra", folder = sim.file("long");
    // Each round adds 201 characters while one more full component still fits. From a folder of 50
    // characters, 20 rounds give 4070; last is then 4089 - 4070 - 1 - 9 = 9, and the target comes
    // to 4070 + 1 + 9 + 9 = 4089. Components stay at 200 or less, below the 255 a single name may
    // have.
    while (folder.size() + 1 + COMPONENT + leaf.size() < PATH_LENGTH)
        folder.append("/").append(COMPONENT, 'd');
    size_t last = PATH_LENGTH - folder.size() - 1 - leaf.size();
    folder.append("/").append(last, 'e');
    fs::create_directories(folder);
    // Walks up from the deepest folder and stops after "long" itself, since every parent's path is
    // shorter. User 65534 becomes owner of the whole chain, and so can create the save and its
    // copy in the last folder.
    for (fs::path at = folder; at.string().size() >= sim.file("long").size(); at = at.parent_path())
        ASSERT_EQ(chown(at.c_str(), NOBODY, NOBODY), 0);
    std::string target = folder + leaf;
    ASSERT_EQ(target.size(), PATH_LENGTH);

    run_limits limits;
    limits.as_nobody = true;
    // The order matters: the first round finds no target and makes it, the second finds the first
    // round's file and must keep it as FILE~.
    for (const char* round : {"new file", "replaced by rename"}) {
        SCOPED_TRACE(round);
        program_result r = sim.run({"-savesram", target}, limits);
        if (r.status == 126)
            GTEST_SKIP() << "cannot drop to an unprivileged user here";
        bool replaced = std::string(round) == "replaced by rename";
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out,
                  banner + waiting + done + (replaced ? previous_kept(target, target + "~") : ""));
        EXPECT_EQ(read_file(target), sram);
        EXPECT_EQ(identity_of(target).owner, NOBODY);
        std::vector<std::string> expected = {"game.sra"};
        if (replaced)
            expected.push_back("game.sra~");
        EXPECT_EQ(files_in(folder), expected);
        // The device gets other bytes for the second round. With the same ones cd64 would make no
        // copy, and the expected message and file list would not match.
        sram = device_sram(sim, 75, false);
    }
}

} // namespace
