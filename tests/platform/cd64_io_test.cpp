// SPDX-License-Identifier: GPL-3.0-or-later
// How cd64 reaches the ports: CD64_IO's forms, the port server protocol on
// the wire, and clear ends when a way to the device is missing or lost.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "cd64_build.h"
#include "platform/port_driver.h"
#include "sim/sim_device.h"
#include "test_support.h"

namespace {

// Runs cd64 as a child process with CD64_IO set to one way after another, and checks its exit
// status, its output and the files it leaves. The parameterized tests repeat this for each build
// that all_builds() returns, while the later ones use a single program. The socket tests need a
// peer: either a scripted server on a thread of this process or the simulator's own server as a
// second child. Each test keeps its files in its own scratch folder.
const std::string banner = card_build().banner;

// Turning access off needs no privilege, so only a kernel without the call
// says no.
bool kernel_has_ioperm() {
#if defined(__x86_64__) || defined(__i386__)
    // Switching one port off changes nothing for this process. Any failure except ENOSYS still
    // proves that the call exists, and errno is read only after a failure.
    return syscall(SYS_ioperm, 0x330UL, 1UL, 0) == 0 || errno != ENOSYS;
#else
    return false;
#endif
}

class Cd64IoEveryBuild : public ::testing::TestWithParam<cd64_build> {};

TEST_P(Cd64IoEveryBuild, AnUnknownFormListsTheAcceptedOnes) {
    // Near misses matter here: "sim:" and "socket:" lack the text after the colon, "sim" lacks the
    // colon too, "Direct" differs only in case, and "direct:x" gives an argument to a form that
    // takes none.
    for (const char* form : {"nowhere", "sim:", "socket:", "Direct", "sim", "ppdev:", "direct:x"}) {
        program_result r = run_program(GetParam().executable, {"-runcart"}, {{"CD64_IO", form}});
        EXPECT_EQ(r.status, 1) << form;
        EXPECT_EQ(r.out, GetParam().banner + "\nCD64_IO=" + form +
                             " is not a way to reach the ports. Use one of:\n"
                             "  direct           the PC's own I/O ports (the default)\n"
                             "  sim:DIR          the simulated CD64 kept in the folder DIR\n"
                             "  socket:PATH      a port server on the Unix-domain socket PATH\n"
                             "  ppdev[:DEVICE]   a parallel port through Linux's ppdev, "
                             "/dev/parport0 unless named\n");
    }
}

TEST_P(Cd64IoEveryBuild, ASimulatedDeviceThatIsNotThereIsReported) {
    scratch_dir dir;
    program_result r =
        run_program(GetParam().executable, {"-runcart"}, {{"CD64_IO", "sim:" + dir / "none"}});
    EXPECT_EQ(r.status, 1);
    // rfind with position 0 can match only at the start, so this is a prefix test. The reason that
    // follows the folder's name is left open.
    EXPECT_EQ(r.out.rfind(
                  GetParam().banner + "\nCould not open the simulated CD64 in " + dir / "none", 0),
              0u)
        << r.out;
}

TEST_P(Cd64IoEveryBuild, RefusedPortAccessNamesThePortsAndTouchesNoFile) {
    const bool card = GetParam().link == link_kind::card;
    scratch_dir dir;
    bytes save = pattern_bytes(10);
    write_file(dir / "game.sra", save);
    // The child runs as another user, so the folder is opened to everyone. Otherwise the folder's
    // own mode could be what keeps the save unchanged.
    chmod(dir.path().c_str(), 0777);
    run_limits limits;
    limits.as_nobody = true;
    std::vector<std::string> args = {"-savesram", dir / "game.sra"};
    // With -p330 the card build must name 0x330 and 0x332. The other link runs without a port
    // option and must name the four ports from 0x378 to 0x77A.
    if (card)
        args.insert(args.begin(), "-p330");
    program_result r = run_program(GetParam().executable, args, {{"CD64_IO", "direct"}}, limits);
    // Status 126 means the child could not change user, so the program's own status and text were
    // not tested. This has to come before the checks below, which would fail.
    if (r.status == 126)
        GTEST_SKIP() << "cannot drop to an unprivileged user here";
    EXPECT_EQ(r.status, 1);
    std::string ports = card ? "0x330, 0x332" : "0x378, 0x379, 0x37A, 0x77A";
    EXPECT_NE(r.out.find("\nCould not get access to I/O ports " + ports + ": "), std::string::npos)
        << r.out;
    // The hint follows the kernel's reason (direct_advice_test.cpp has each).
    EXPECT_NE(r.out.find(kernel_has_ioperm() ? "CAP_SYS_RAWIO" : "This kernel has no ioperm"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("CD64_IO=sim:DIR"), std::string::npos);
    // The same ten bytes prove that the refused run neither emptied nor replaced the existing
    // save.
    EXPECT_EQ(read_file(dir / "game.sra"), save);
}

TEST_P(Cd64IoEveryBuild, AFaultsFileThatIsNotAFileStopsTheDeviceOpening) {
    scratch_dir dir;
    std::string device = dir / "device", error;
    ASSERT_TRUE(sim_device_init(device, error)) << error;
    // The file has to go first, because create_directory cannot make a folder where a file stands.
    std::filesystem::remove(device + "/faults");
    std::filesystem::create_directory(device + "/faults");
    program_result r =
        run_program(GetParam().executable, {"-runcart"}, {{"CD64_IO", "sim:" + device}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, GetParam().banner + "\nCould not open the simulated CD64 in " + device + ": " +
                         device + "/faults is not a file\n");
}

// A device that cannot keep what it received fails on its own account: the
// harness's own status, and words that say so.
TEST_P(Cd64IoEveryBuild, ADeviceThatCannotStoreSaysSo) {
    scratch_dir dir;
    std::string device = dir / "device", error;
    ASSERT_TRUE(sim_device_init(device, error)) << error;
    // A folder under the name of the partial file makes opening it for writing fail with EISDIR.
    // This works for root as well, whom a read-only mode would not stop.
    std::filesystem::create_directory(device + "/sram.bin.partial");
    write_file(dir / "game.sra", bytes(64, 0x02));
    program_result r = run_program(GetParam().executable, {"-loadsram", dir / "game.sra"},
                                   {{"CD64_IO", "sim:" + device}});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "cd64: the simulated CD64 failed: could not keep the SRAM restore: cannot "
                     "write " +
                         device + "/sram.bin.partial: Is a directory\n");
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, Cd64IoEveryBuild, ::testing::ValuesIn(all_builds()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Cd64IoPpdev, TheCardBuildRefusesItBeforeOpeningAnything) {
    scratch_dir dir;
    bytes save = pattern_bytes(10);
    write_file(dir / "game.sra", save);
    // Nothing in the scratch folder has this name, so the exact message expected below comes from
    // the build's refusal and not from a failed open.
    program_result r = run_program(card_build().executable, {"-savesram", dir / "game.sra"},
                                   {{"CD64_IO", "ppdev:" + dir / "parport0"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, card_build().banner +
                         "\nCD64_IO=ppdev reaches a parallel port, and the Comms Link card is not "
                         "one: use CD64_IO=direct for the card.\n");
    EXPECT_EQ(read_file(dir / "game.sra"), save);
}

// Installed set-user-ID root, cd64 gives that up before it reaches any file:
// a device folder only root may read stays out of reach to the user.
TEST(Privilege, ASetUserIdInstallGivesRootUpBeforeAnyFile) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to make a set-user-ID root copy";
    scratch_dir dir;
    // The unprivileged child has to pass through this folder to reach the copy and both devices.
    chmod(dir.path().c_str(), 0755);
    struct statvfs fs;
    // On such a mount the copy would start without root, and the refusal at the end would prove
    // nothing about giving root up.
    if (statvfs(dir.path().c_str(), &fs) == 0 && (fs.f_flag & ST_NOSUID))
        GTEST_SKIP() << "the scratch folder's file system ignores set-user-ID";
    std::string copy = dir / "cd64";
    write_file(copy, read_file(cd64_path()));
    // Root wrote the copy and so owns it. Mode 04755 makes it start with root as effective user,
    // whoever runs it.
    chmod(copy.c_str(), 04755);
    std::string secret = dir / "secret", open_device = dir / "open", error;
    ASSERT_TRUE(sim_device_init(secret, error)) << error;
    ASSERT_TRUE(sim_device_init(open_device, error)) << error;
    chmod(secret.c_str(), 0700);
    std::filesystem::permissions(open_device,
                                 std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    // The folder's mode gives no access to the files in it, which root made, so each one is opened
    // up separately.
    for (const auto& entry : std::filesystem::directory_iterator(open_device))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::all);

    run_limits limits;
    limits.as_nobody = true;
    // This is the control run: the same user and the same copy succeed on an open device, so the
    // failure that follows can be put down to the secret folder's mode.
    program_result r = run_program(copy, {"-runcart"}, {{"CD64_IO", "sim:" + open_device}}, limits);
    if (r.status == 126)
        GTEST_SKIP() << "cannot drop to an unprivileged user here";
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    r = run_program(copy, {"-runcart"}, {{"CD64_IO", "sim:" + secret}}, limits);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind(banner + "\nCould not open the simulated CD64 in " + secret, 0), 0u)
        << r.out;
}

// A port server written here: records every request, answers each read
// with the next scripted byte, and hangs up after `requests_before_hangup`.
class recording_server {
  public:
    // The socket is bound and listening before the thread starts, so a client may connect as soon
    // as the constructor returns. The default hangup_after, 4294967295, amounts to no limit.
    recording_server(std::string path, std::vector<uint8_t> answers, size_t hangup_after = ~0u)
        : path_(std::move(path)) {
        listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 1);
        thread_ = std::thread([this, answers, hangup_after] {
            int client = accept(listener_, nullptr, nullptr);
            size_t next_answer = 0;
            uint8_t request[4];
            // The count is tested before each receive: with hangup_after 3, the third request is
            // still recorded and answered, and then the connection closes. MSG_WAITALL joins a
            // request that arrives in pieces, and a client that closes ends the loop with a result
            // other than 4.
            while (requests_.size() < hangup_after && recv(client, request, 4, MSG_WAITALL) == 4) {
                requests_.emplace_back(request, request + 4);
                if (request[0] == 'I') {
                    // Reads beyond the end of the script get 0.
                    uint8_t answer = next_answer < answers.size() ? answers[next_answer++] : 0;
                    // Without MSG_NOSIGNAL, a client that has already gone would raise SIGPIPE and
                    // end the whole test program.
                    send(client, &answer, 1, MSG_NOSIGNAL);
                }
            }
            close(client);
        });
    }
    ~recording_server() {
        // After requests() the thread is already joined, and joining it again would throw.
        if (thread_.joinable())
            thread_.join();
        close(listener_);
    }
    // Joins first, so the list is not read while the thread still adds to it. The client must have
    // closed or the hang-up count been reached, or this waits. It can be called once only, since a
    // second join throws.
    std::vector<bytes> requests() {
        thread_.join();
        return requests_;
    }

  private:
    std::string path_;
    int listener_;
    std::thread thread_;
    std::vector<bytes> requests_;
};

TEST(PortServerProtocol, EveryAccessIsOneFourByteRequestInProgramOrder) {
    scratch_dir dir;
    std::string path = dir / "ports";
    recording_server server(path, {0x5A, 0xA5});
    const char* argument = nullptr;
    // The argument handed back points into this text, so it needs a name and must outlive the
    // open.
    std::string form = "socket:" + path;
    const port_driver* driver = port_driver_for(form.c_str(), &argument);
    ASSERT_EQ(driver, &socket_port_driver);
    const port_claim claims[] = {{0x378, PORT_ROLE_DATA}, {0x77A, PORT_ROLE_EXTENDED_CONTROL}};
    ASSERT_EQ(driver->open(argument, claims, 2), 0);
    driver->write(0x378, 0x57);
    driver->wait(300);
    EXPECT_EQ(driver->read(0x77A), 0x5A);
    driver->write(0x37A, 0x04);
    EXPECT_EQ(driver->read(0x379), 0xA5);
    // Closing ends the server's receive loop; without it the join inside requests() would not
    // return.
    driver->close();
    // Each request is a letter, the port with its high byte first, and a value: 0x378 becomes
    // 0x03, 0x78. A wait carries its length in the last byte, at most 255, so 300 goes out as 255
    // and then 45. The open itself sends nothing.
    EXPECT_EQ(server.requests(), (std::vector<bytes>{{'O', 0x03, 0x78, 0x57},
                                                     {'D', 0x00, 0x00, 255},
                                                     {'D', 0x00, 0x00, 45},
                                                     {'I', 0x07, 0x7A, 0x00},
                                                     {'O', 0x03, 0x7A, 0x04},
                                                     {'I', 0x03, 0x79, 0x00}}));
}

TEST(PortServerProtocol, AServerThatGoesAwayEndsTheRunWithStatusOne) {
    scratch_dir dir;
    std::string path = dir / "ports";
    // The connection closes after the third request, while cd64 is still waiting for the device to
    // respond.
    recording_server server(path, {0x01, 0x01, 0x01}, 3);
    program_result r = run_program(cd64_path(), {"-runcart"}, {{"CD64_IO", "socket:" + path}});
    EXPECT_EQ(r.status, 1);
    // Whether the hang-up shows first on a send or on a receive is the kernel's timing.
    std::string lost =
        banner + "\nWaiting for CD64 to respond ...\n\nThe port server at " + path + " went away (";
    EXPECT_EQ(r.out.rfind(lost, 0), 0u) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 3), ")!\n");
}

TEST(PortServerProtocol, AServerThatIsNotThereIsReported) {
    scratch_dir dir;
    program_result r =
        run_program(cd64_path(), {"-runcart"}, {{"CD64_IO", "socket:" + dir / "nobody"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind(banner + "\nCould not reach the port server at " + dir / "nobody", 0), 0u)
        << r.out;
}

// Returns the child's process ID, which the caller must pass to waitpid. The child never returns
// from here: it becomes the program or ends with 127.
pid_t start_in_background(const std::string& program, const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // _exit skips the exit handlers and the buffered output that the child inherited from the
        // test program.
        _exit(127);
    }
    return pid;
}

TEST(PortServerProtocol, TheRealToolTalksToTheSimulatedDeviceOverASocket) {
    scratch_dir dir;
    std::string device = dir / "device", path = dir / "cd64.sock", error;
    ASSERT_TRUE(sim_device_init(device, error)) << error;
    bytes sram = pattern_bytes(1024, 8);
    write_file(device + "/sram.bin", sram);

    pid_t server = start_in_background(cd64_sim_path(), {"serve", device, path, "--once"});
    // Waits at most 500 times 10 ms, about five seconds, for the socket to appear, since cd64
    // started too early would find no server.
    for (int i = 0; i < 500 && !file_exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    program_result r = run_program(cd64_path(), {"-s", "-savesram", dir / "game.sra"},
                                   {{"CD64_IO", "socket:" + path}});
    int server_status = 0;
    // Relies on --once to make the server end by itself after this run.
    waitpid(server, &server_status, 0);

    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out,
              banner + "\nWaiting for CD64 to respond ...\nReceiving file from CD64 ...\nDone!\n");
    EXPECT_EQ(read_file(dir / "game.sra"), sram);
    EXPECT_TRUE(WIFEXITED(server_status) && WEXITSTATUS(server_status) == 0);
}

} // namespace
