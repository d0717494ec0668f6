// SPDX-License-Identifier: GPL-3.0-or-later
// Saves into what is not a regular file (written as it is, never replaced),
// through symbolic links (followed, never replaced), and into names that do
// not exist yet.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include "program_session.h"
#include "save_checks.h"

namespace {

namespace fs = std::filesystem;

// Gives cd64 targets other than a plain existing file and checks both where the bytes end up and
// that the target itself is still what it was. Each test fills the device's memory where the
// contents matter, makes the node or links, runs the program, then compares status, output and
// folder listing. Expected output is put together from shared pieces after the banner, so a
// refusal before the download differs from a failure during it by the absence of the waiting and
// receiving lines. Tests that need root or a facility the machine lacks are skipped.
constexpr size_t EEPROM_BYTES = 2048;
// The usual limit for one name on Linux file systems, counted in bytes and without any folder
// part.
constexpr size_t LONGEST_NAME = 255;
const std::string receiving = "Receiving file from CD64 ...\n";
// Already contains the receiving line, so an expectation uses one or the other. It must be defined
// after receiving, as constants in one file are initialised in order.
const std::string done = receiving + "Done!\n";

enum class node_kind { null_device, full_device, fifo_without_reader, socket };

// What to expect of one kind of node. The expected text is a function of the path because the
// session folder, and with it the path, exists only while the test runs.
struct node_case {
    const char* name;
    node_kind kind;
    int status;
    // What cd64 prints after the banner, for the node at path.
    std::string (*after_banner)(const std::string& path);
    bool reaches_device; // the download runs: the refusal does not come before it
};

void PrintTo(const node_case& c, std::ostream* os) {
    *os << c.name;
}

// Makes the node; false when this machine cannot (the reason in *why).
bool make_node(node_kind kind, const std::string& path, std::string* why) {
    switch (kind) {
    case node_kind::null_device:
    case node_kind::full_device: {
        if (getuid() != 0) {
            *why = "needs root to make a device node";
            return false;
        }
        // Linux device numbers: 1, 3 is the null device, which accepts everything, and 1, 7 the
        // full device, where each write fails with "No space left on device".
        dev_t device = kind == node_kind::null_device ? makedev(1, 3) : makedev(1, 7);
        // Even root can be refused here, in a container for instance, so this leads to a skip and
        // not to a failure.
        if (mknod(path.c_str(), S_IFCHR | 0666, device) != 0) {
            *why = "mknod is refused here";
            return false;
        }
        return true;
    }
    case node_kind::fifo_without_reader:
        return mkfifo(path.c_str(), 0666) == 0;
    case node_kind::socket: {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path is an array of fixed size; snprintf keeps within it and ends the string with a
        // zero.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        // Binding is what creates the socket's name in the folder. The name stays after the
        // descriptor is closed, leaving a socket that nobody listens on.
        bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return bound;
    }
    }
    return false;
}

class NodeTarget : public ::testing::TestWithParam<node_case> {};

TEST_P(NodeTarget, IsWrittenAsItIsAndStaysWhatItWas) {
    const node_case& c = GetParam();
    program_session sim;
    write_file(sim.device_file("eeprom.bin"), pattern_bytes(EEPROM_BYTES, 30));
    std::string node = sim.file("node"), why;
    if (!make_node(c.kind, node, &why))
        GTEST_SKIP() << why;
    // Taken with lstat, so it describes the node itself. The inode is part of it: a new file
    // renamed over the node would differ even with the same mode and owner.
    file_identity before = identity_of_link(node);
    // file_identity has no device number, so st_rdev is compared separately to show that a device
    // node still stands for the same device.
    struct stat node_before;
    lstat(node.c_str(), &node_before);

    program_result r = sim.run({"-saveeep", node});
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(r.out, banner + c.after_banner(node));
    struct stat node_after;
    ASSERT_EQ(lstat(node.c_str(), &node_after), 0);
    EXPECT_EQ(identity_of_link(node), before);
    EXPECT_EQ(node_after.st_rdev, node_before.st_rdev);
    EXPECT_EQ(files_in(sim.file("")), (std::vector<std::string>{"device", "node"}));
    // Only the FIFO without a reader and the socket are refused up front; for the two devices the
    // download does run.
    if (!c.reaches_device) {
        EXPECT_TRUE(sim.wire().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, NodeTarget,
    ::testing::Values(node_case{.name = "character_device",
                                .kind = node_kind::null_device,
                                .status = 0,
                                .after_banner = [](const std::string&) { return waiting + done; },
                                .reaches_device = true},
                      node_case{.name = "character_device_that_refuses_writes",
                                .kind = node_kind::full_device,
                                .status = 1,
                                .after_banner =
                                    [](const std::string& path) {
                                        // The receiving line comes before the error because the
                                        // device has been asked for its data by the time the write
                                        // fails.
                                        return waiting + receiving + "\nCould not write " + path +
                                               "!\nNo space left on device\n";
                                    },
                                .reaches_device = true},
                      node_case{.name = "fifo_without_reader",
                                .kind = node_kind::fifo_without_reader,
                                .status = 1,
                                .after_banner =
                                    [](const std::string& path) {
                                        return "\n" + path +
                                               " is a FIFO with nothing reading it!\n";
                                    },
                                .reaches_device = false},
                      node_case{.name = "socket",
                                .kind = node_kind::socket,
                                .status = 1,
                                .after_banner =
                                    [](const std::string& path) {
                                        return "\n" + path + " is a socket, not a file!\n";
                                    },
                                .reaches_device = false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FifoTarget, WithAReaderIsWrittenThrough) {
    program_session sim;
    bytes eeprom = pattern_bytes(EEPROM_BYTES, 31);
    write_file(sim.device_file("eeprom.bin"), eeprom);
    std::string fifo = sim.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The save fits in the pipe's buffer, so the reader may read it afterwards.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // O_NONBLOCK lets the reading end open with no writer present. A blocking open would wait here
    // for ever, since cd64 starts only afterwards.
    ASSERT_GE(reader, 0);

    program_result r = sim.run({"-saveeep", fifo});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, banner + waiting + done);
    // Room for one byte more than the save, so that a surplus byte shows up as a difference in
    // length.
    bytes got(EEPROM_BYTES + 1);
    ssize_t n = read(reader, got.data(), got.size());
    close(reader);
    // A failed read gives -1; it becomes an empty result and fails the comparison below.
    got.resize(n > 0 ? static_cast<size_t>(n) : 0);
    EXPECT_EQ(got, eeprom);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// A link to the program's own standard output writes the save there, as a
// shell's redirection would, and leaves the link a link.
TEST(LinkTarget, ToStandardOutputWritesTheBytesThere) {
    program_session sim;
    bytes eeprom = pattern_bytes(EEPROM_BYTES, 32);
    write_file(sim.device_file("eeprom.bin"), eeprom);
    std::string link = sim.file("out");
    // /proc/self is resolved by whichever process opens it, so the link leads to cd64's standard
    // output, which the session captures, and not to the test's.
    fs::create_symlink("/proc/self/fd/1", link);

    program_result r = sim.run({"-saveeep", link});
    EXPECT_EQ(r.status, 0) << r.err;
    // Each of cd64's own lines is out as it is printed, and the save is
    // flushed before "Done!".
    EXPECT_EQ(r.out, banner + waiting + "Receiving file from CD64 ...\n" +
                         std::string(eeprom.begin(), eeprom.end()) + "Done!\n");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "/proc/self/fd/1");
}

TEST(TerminalTarget, IsWrittenThrough) {
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        GTEST_SKIP() << "no pseudo-terminals here";
    std::string terminal = ptsname(master);
    // Held open by the test, raw, so that every byte arrives as it was sent.
    int held = open(terminal.c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    ASSERT_EQ(tcgetattr(held, &raw), 0);
    // By default a terminal turns each newline into a carriage return and a newline on output,
    // which would alter any 0x0A in the save.
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(held, TCSANOW, &raw), 0);

    program_session sim;
    bytes eeprom = pattern_bytes(EEPROM_BYTES, 33);
    write_file(sim.device_file("eeprom.bin"), eeprom);
    program_result r = sim.run({"-saveeep", terminal});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, banner + waiting + done);
    bytes got;
    pollfd ready{master, POLLIN, 0};
    uint8_t buffer[4096];
    // The bytes may arrive in several pieces, so they are gathered until 2048 have come. Each wait
    // lasts at most two seconds: missing bytes end in a failed comparison, not in a test that
    // hangs.
    while (got.size() < EEPROM_BYTES && poll(&ready, 1, 2000) > 0) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.insert(got.end(), buffer, buffer + n);
    }
    EXPECT_EQ(got, eeprom);
    close(held);
    close(master);
}

TEST(LinkTarget, ADanglingChainCreatesTheFileAtItsEnd) {
    for (bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds ? "successful download" : "checksum error");
        program_session sim;
        // Both rounds receive the same full SRAM; in the second only the checksum is off, so all
        // the bytes are there to be kept.
        bytes sram = device_sram(sim, 34, !succeeds);
        std::string work = sim.file("");
        fs::create_directory(work + "box");
        fs::create_symlink("second", work + "first");        // relative to its own folder
        // The chain runs from first to second to box/game.sra. The folder box exists but the file
        // does not, so cd64 has to find the end of the chain to know where to create it.
        fs::create_symlink("box/game.sra", work + "second"); // nothing there yet

        program_result r = sim.run({"-savesram", work + "first"});
        EXPECT_EQ(r.status, succeeds ? 0 : 1) << r.out << r.err;
        // Only the beginning is compared here, because the two rounds end differently.
        EXPECT_EQ(r.out.rfind(banner + waiting + receiving, 0), 0u) << r.out;
        EXPECT_EQ(fs::read_symlink(work + "first"), "second");
        EXPECT_EQ(fs::read_symlink(work + "second"), "box/game.sra");
        EXPECT_EQ(files_in(work), (std::vector<std::string>{"box", "device", "first", "second"}));
        if (succeeds) {
            EXPECT_EQ(read_file(work + "box/game.sra"), sram);
            // The umask can be read only by setting another, so it is set to 0 and put back at
            // once. With a umask of 022 the new file should have 0666 & ~022 = 0644.
            mode_t mask = umask(0);
            umask(mask);
            EXPECT_EQ(identity_of(work + "box/game.sra").mode, S_IFREG | (0666 & ~mask));
            EXPECT_EQ(files_in(work + "box"), std::vector<std::string>{"game.sra"});
        } else {
            // Not created; what came is kept beside the file it leads to.
            std::string kept = unverified_copy_of(work + "box/game.sra");
            EXPECT_EQ(read_file(kept), sram);
            // The message names the target as it was typed, the first link, while the copy lies in
            // box beside the file at the end of the chain.
            EXPECT_TRUE(r.out.ends_with(kept_unverified(work + "first", kept))) << r.out;
            EXPECT_FALSE(file_exists(work + "box/game.sra"));
            // The one entry is the unverified copy: no temporary remains next to it.
            EXPECT_EQ(files_in(work + "box").size(), 1u);
        }
    }
}

// In a sticky folder anyone may write (/tmp), a link another user left is
// not followed to make a file, as the kernel's protected_symlinks has it.
TEST(LinkTarget, ADanglingLinkAnotherUserLeftInASharedFolderIsNotFollowed) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to leave a link owned by another user";
    program_session sim;
    std::string shared = sim.file("shared"), victim = sim.file("victim.sra");
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    std::string theirs = shared + "/theirs", mine = shared + "/mine";
    fs::create_symlink(victim, theirs);
    // lchown changes the owner of the link itself; chown would try to follow it to a file that is
    // not there.
    ASSERT_EQ(lchown(theirs.c_str(), 65534, 65534), 0);
    fs::create_symlink(victim, mine);

    // The link belongs neither to the user who runs cd64 nor to the owner of the folder, the
    // combination the kernel's rule refuses.
    program_result r = sim.run({"-savesram", theirs});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "\nCould not open " + theirs + "!\nPermission denied\n");
    EXPECT_FALSE(file_exists(victim));

    // The same destination through the user's own link works, which shows that the refusal above
    // depended on who owns the link. This run comes second because it creates the file that must
    // still be absent after the first.
    r = sim.run({"-savesram", mine});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(file_exists(victim));
}

// The links of one loop, all made in the session folder. The name of the first pair is the one
// given to cd64.
struct loop_case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> links; // name, where it points
};

void PrintTo(const loop_case& c, std::ostream* os) {
    *os << c.name;
}

class LinkLoop : public ::testing::TestWithParam<loop_case> {};

TEST_P(LinkLoop, IsRefusedBeforeTheDeviceAndCreatesNothing) {
    program_session sim;
    std::vector<std::string> expected_names{"device"};
    for (const auto& [name, points_to] : GetParam().links) {
        fs::create_symlink(points_to, sim.file(name));
        expected_names.push_back(name);
    }
    // files_in returns sorted names, and device was put in first: with links a and b the list has
    // to become a, b, device.
    std::sort(expected_names.begin(), expected_names.end());
    std::string given = sim.file(GetParam().links.front().first);

    program_result r = sim.run({"-savesram", given});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "\n" + given + " is a loop of symbolic links!\n");
    EXPECT_EQ(files_in(sim.file("")), expected_names);
    // Each link must still point where it did, so none was replaced by a file on the way to the
    // refusal.
    for (const auto& [name, points_to] : GetParam().links)
        EXPECT_EQ(fs::read_symlink(sim.file(name)), points_to);
    EXPECT_TRUE(sim.wire().empty());
}

// In the last case c leads to d, then e, then d again. The walk never comes back to c, so watching
// for the given name alone would not detect the loop.
INSTANTIATE_TEST_SUITE_P(
    Loops, LinkLoop,
    ::testing::Values(loop_case{.name = "to_itself", .links = {{"self", "self"}}},
                      loop_case{.name = "through_another", .links = {{"a", "b"}, {"b", "a"}}},
                      loop_case{.name = "at_the_end_of_a_chain",
                                .links = {{"c", "d"}, {"d", "e"}, {"e", "d"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NewTarget, TheLongestNameAFolderTakesIsSaved) {
    program_session sim;
    bytes sram = pattern_bytes(32768, 35);
    write_file(sim.device_file("sram.bin"), sram);
    // 251 letters and the four characters of .sra make 255. A temporary named by adding to the
    // target's name would be too long for the folder.
    std::string name(LONGEST_NAME - 4, 'n');
    name += ".sra";
    program_result r = sim.run({"-savesram", sim.file(name)});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, banner + waiting + done);
    EXPECT_EQ(read_file(sim.file(name)), sram);
    EXPECT_EQ(files_in(sim.file("")), (std::vector<std::string>{"device", name}));
}

TEST(NewTarget, InAFolderThatIsNotThereCannotBeOpened) {
    program_session sim;
    std::string target = sim.file("no-such-folder/game.sra");
    program_result r = sim.run({"-savesram", target});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "\nCould not open " + target + "!\nNo such file or directory\n");
    // The missing folder is not created on the way.
    EXPECT_EQ(files_in(sim.file("")), std::vector<std::string>{"device"});
}

// One target under /proc. The message is a printf format that must hold exactly one %s, as the
// test passes it a single argument.
struct kernel_case {
    const char* name;
    const char* target;  // the process's own files only: nothing of the machine's
    const char* message; // after the banner; %s: the target
};

void PrintTo(const kernel_case& c, std::ostream* os) {
    *os << c.name;
}

class KernelFileTarget : public ::testing::TestWithParam<kernel_case> {};

// A kernel file takes no save: refused before the device hears a byte,
// with nothing received and nothing left in the temporary folder.
TEST_P(KernelFileTarget, IsRefusedBeforeTheDevice) {
    const kernel_case& c = GetParam();
    program_session sim;
    // An empty folder of the test's own serves as TMPDIR, so anything cd64 left there would be
    // seen.
    std::string tmp = sim.file("tmp");
    fs::create_directory(tmp);
    program_result r = sim.run({"-dumpcart", c.target}, {}, {{"TMPDIR", tmp}});
    EXPECT_EQ(r.status, 1);
    char message[256];
    std::snprintf(message, sizeof message, c.message, c.target);
    EXPECT_EQ(r.out, banner + message);
    EXPECT_TRUE(sim.wire().empty());
    EXPECT_EQ(files_in(tmp), std::vector<std::string>{});
}

// The first name exists and can be written, so it is refused for being a kernel file; the second
// does not exist, and /proc lets nobody create it, so the open itself fails.
INSTANTIATE_TEST_SUITE_P(
    Kernel, KernelFileTarget,
    ::testing::Values(
        kernel_case{.name = "writable_process_file",
                    .target = "/proc/self/comm",
                    .message = "\n%s is not a file stored on disk: it cannot keep a save!\n"},
        kernel_case{.name = "new_name_in_a_kernel_folder",
                    .target = "/proc/self/cart.bin",
                    .message = "\nCould not open %s!\nNo such file or directory\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
