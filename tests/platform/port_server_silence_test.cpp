// SPDX-License-Identifier: GPL-3.0-or-later
// A port server that stops answering, its socket still open, or whose queue
// of connections stays full: the socket driver gives up after its wait and
// ends the run, with nothing lost. The wait is shortened in-process, in a
// dying child.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "job/job_state.h"
#include "job/run_job.h"
#include "platform/port_driver.h"
#include "platform/socket_port_timeout.h"
#include "sim/sim_device.h"
#include "test_support.h"

namespace {

constexpr uint16_t DATA_PORT = 0x310;
constexpr unsigned SHORT_WAIT_MS = 200;
// A dying child that hangs instead is ended by SIGALRM, which fails the test.
constexpr unsigned HANG_GUARD_SECONDS = 20;
// Handshake 2, header of -savesram 3 (command, slow mode, acceptance), length 4.
constexpr uint64_t EXCHANGES_BEFORE_DATA = 9;

// Relays requests to the simulated CD64 in device_dir until the PC has made
// answered_exchanges writes to the data port; from the next one on it takes
// every request and answers none. A process of its own, so that the test
// process stays single-threaded for its dying children.
class silent_server {
  public:
    silent_server(const std::string& device_dir, const std::string& path,
                  uint64_t answered_exchanges) {
        int ready[2];
        if (pipe(ready) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            serve(device_dir, path, answered_exchanges, ready[1]);
        }
        close(ready[1]);
        char byte = 0;
        if (read(ready[0], &byte, 1) != 1)
            throw std::runtime_error("the silent server did not start");
        close(ready[0]);
    }
    ~silent_server() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    silent_server(const silent_server&) = delete;
    silent_server& operator=(const silent_server&) = delete;

  private:
    [[noreturn]] static void serve(const std::string& device_dir, const std::string& path,
                                   uint64_t answered_exchanges, int ready) {
        int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener, 1) != 0 || write(ready, "r", 1) != 1)
            _exit(2);
        int client = accept(listener, nullptr, nullptr);
        std::string error;
        sim_device* device = sim_device_open(
            device_dir, sim_link::card, [](void*, sim_failure, const char*) { _exit(4); }, nullptr,
            error);
        if (client < 0 || !device)
            _exit(3);
        uint64_t exchanges = 0;
        uint8_t request[4];
        while (recv(client, request, 4, MSG_WAITALL) == 4) {
            uint16_t port = static_cast<uint16_t>(request[1] << 8 | request[2]);
            if (request[0] == 'O' && port == DATA_PORT)
                ++exchanges;
            if (exchanges > answered_exchanges)
                continue;
            if (request[0] == 'O') {
                sim_device_write_port(device, port, request[3]);
            } else if (request[0] == 'D') {
                sim_device_wait(device, request[3]);
            } else {
                uint8_t value = sim_device_read_port(device, port);
                send(client, &value, 1, MSG_NOSIGNAL);
            }
        }
        sim_device_close(device);
        _exit(0);
    }

    pid_t pid_ = -1;
};

struct device_folder {
    scratch_dir dir;
    std::string device = dir / "device";
    std::string socket_path = dir / "ports";
    device_folder() {
        std::string error;
        if (!sim_device_init(device, error))
            throw std::runtime_error(error);
    }
};

// The whole program, in this process: what main does after start-up.
[[noreturn]] void run_cd64(const std::vector<std::string>& args, const std::string& socket_path,
                           const std::string& out, unsigned wait_ms = SHORT_WAIT_MS) {
    if (!std::freopen(out.c_str(), "w", stdout))
        std::_Exit(2);
    alarm(HANG_GUARD_SECONDS);
    setenv("CD64_IO", ("socket:" + socket_path).c_str(), 1);
    set_port_server_answer_timeout(wait_ms);
    job_state_reset();
    std::vector<std::string> strings{"cd64"};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    int status =
        run_job(operations_of_link<LINK_CARD>(), static_cast<int>(strings.size()), argv.data());
    std::fflush(stdout);
    std::exit(status);
}

// In a dying child: the socket driver alone, opened on socket_path with the
// short wait, standard output going to out.
const port_driver& socket_driver_in_child(const std::string& socket_path, const std::string& out) {
    if (!std::freopen(out.c_str(), "w", stdout))
        std::_Exit(2);
    alarm(HANG_GUARD_SECONDS);
    set_port_server_answer_timeout(SHORT_WAIT_MS);
    // The driver keeps the text after "socket:", as it keeps CD64_IO's.
    static std::string form;
    form = "socket:" + socket_path;
    const char* argument = nullptr;
    const port_driver* driver = port_driver_for(form.c_str(), &argument);
    const port_claim claims[] = {{DATA_PORT, PORT_ROLE_DATA},
                                 {uint16_t(DATA_PORT + 2), PORT_ROLE_STATUS}};
    if (driver->open(argument, claims, 2) != 0)
        std::_Exit(2);
    return *driver;
}

sockaddr_un address_of(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    return address;
}

// A socket that listens with room for one waiting connection, and never
// accepts.
int listen_with_one_place(const std::string& path) {
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = address_of(path);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        listen(listener, 0) != 0)
        throw std::runtime_error("cannot listen on " + path);
    return listener;
}

// Connects until the listener's queue refuses more; returns the connections
// that took its places.
std::vector<int> fill_the_queue(const std::string& path) {
    std::vector<int> queued;
    sockaddr_un address = address_of(path);
    for (;;) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            int why = errno;
            close(fd);
            if (why != EAGAIN)
                throw std::runtime_error(std::string("connect: ") + std::strerror(why));
            return queued;
        }
        queued.push_back(fd);
    }
}

// The driver's open against a socket path; ends with status 1 when it
// refused, 0 when it connected and its read was answered with 0x5A.
[[noreturn]] void open_and_read(const std::string& socket_path, unsigned wait_ms,
                                const std::string& out) {
    if (!std::freopen(out.c_str(), "w", stdout))
        std::_Exit(2);
    alarm(HANG_GUARD_SECONDS);
    set_port_server_answer_timeout(wait_ms);
    const port_claim claims[] = {{DATA_PORT, PORT_ROLE_DATA},
                                 {uint16_t(DATA_PORT + 2), PORT_ROLE_STATUS}};
    if (socket_port_driver.open(socket_path.c_str(), claims, 2) != 0) {
        std::fflush(stdout);
        std::_Exit(1);
    }
    uint8_t answer = socket_port_driver.read(DATA_PORT + 2);
    std::fflush(stdout);
    std::_Exit(answer == 0x5A ? 0 : 4);
}

TEST(FullPortServerQueue, IsWaitedOutThenEndsTheRunAsAServerThatStoppedAnswering) {
    device_folder f;
    int listener = listen_with_one_place(f.socket_path);
    std::vector<int> queued = fill_the_queue(f.socket_path);
    ASSERT_FALSE(queued.empty());
    std::string out = f.dir / "stdout";
    EXPECT_EXIT(open_and_read(f.socket_path, SHORT_WAIT_MS, out), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_text(out), "\nThe port server at " + f.socket_path + " stopped answering!\n");
    for (int fd : queued)
        close(fd);
    close(listener);
}

// A server whose queue frees up while the driver waits: the connect is
// tried again and goes through, and the run carries on.
TEST(FullPortServerQueue, ThatFreesUpIsJoined) {
    device_folder f;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t server = fork();
    if (server == 0) {
        close(ready[0]);
        int listener = -1;
        std::vector<int> queued;
        try {
            listener = listen_with_one_place(f.socket_path);
            queued = fill_the_queue(f.socket_path);
        } catch (const std::exception&) {
            _exit(2);
        }
        if (queued.empty() || write(ready[1], "r", 1) != 1)
            _exit(2);
        // Long enough for the driver to meet the full queue.
        usleep(300 * 1000);
        int filler = accept(listener, nullptr, nullptr);
        int driver = accept(listener, nullptr, nullptr);
        uint8_t request[4];
        uint8_t answer = 0x5A;
        if (filler < 0 || driver < 0 || recv(driver, request, 4, MSG_WAITALL) != 4 ||
            request[0] != 'I' || send(driver, &answer, 1, MSG_NOSIGNAL) != 1)
            _exit(3);
        _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    std::string out = f.dir / "stdout";
    constexpr unsigned LONG_WAIT_MS = 10000;
    EXPECT_EXIT(open_and_read(f.socket_path, LONG_WAIT_MS, out), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_text(out), "");
    int status = 0;
    waitpid(server, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// One exchange's write and read.
[[noreturn]] void write_then_read(const std::string& socket_path, const std::string& out) {
    const port_driver& driver = socket_driver_in_child(socket_path, out);
    driver.write(DATA_PORT, 'W');
    driver.read(DATA_PORT + 2);
    std::_Exit(3); // came back: did not give up
}

// An exchange's write, a wait the server performs, then the read; ends with
// status 0 when the read was answered.
[[noreturn]] void read_after_a_wait(const std::string& socket_path, unsigned wait_ms,
                                    const std::string& out) {
    const port_driver& driver = socket_driver_in_child(socket_path, out);
    driver.write(DATA_PORT, 'W');
    driver.wait(wait_ms);
    driver.read(DATA_PORT + 2);
    driver.read(DATA_PORT + 2); // the wait no longer counts
    driver.close();
    std::_Exit(0);
}

// A server that took the connection and never answered is told apart from
// one that stopped mid-run (below).
TEST(SilentPortServer, ADriverReadEndsTheRunWithItsOwnMessage) {
    device_folder f;
    silent_server server(f.device, f.socket_path, 0);
    std::string out = f.dir / "stdout";
    EXPECT_EXIT(write_then_read(f.socket_path, out), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_text(out), "\nThe port server at " + f.socket_path + " never answered!\n");
}

// The wait for the first answer is the handshake's wait too: after 5 s the
// dialogue names it, as for a CD64 that does not answer, and when the wait
// runs out the run says the server never answered.
TEST(SilentPortServer, ThatNeverAnswersIsNamedAfterFiveSeconds) {
    constexpr unsigned PAST_THE_NOTICE_MS = 6000;
    device_folder f;
    silent_server server(f.device, f.socket_path, 0);
    std::string out = f.dir / "stdout";
    EXPECT_EXIT(run_cd64({"-runcart"}, f.socket_path, out, PAST_THE_NOTICE_MS),
                ::testing::ExitedWithCode(1), "");
    // The notice is wrapped to 80 columns off a terminal, where it breaks
    // depends on the socket's path: compared as one line.
    std::string text = read_text(out);
    size_t notice = text.find("Still waiting"), notice_end = text.find("\n\n", notice);
    ASSERT_NE(notice_end, std::string::npos) << text;
    for (size_t at = notice; at < notice_end; ++at)
        if (text[at] == '\n')
            text[at] = ' ';
    EXPECT_EQ(text,
              "\nTavrel by Quillbert - VELDRAKE - Comms Link version\n"
              "\nWaiting for CD64 to respond ...\n"
              "Still waiting for the CD64 to answer the handshake after 5 s, on the Comms Link "
              "card at 0x310 (driver socket:" +
                  f.socket_path +
                  "): check that the CD64 is switched on and shows its PC-link screen, the cable "
                  "and the port. Ctrl-C stops.\n"
                  "\nThe port server at " +
                  f.socket_path + " never answered!\n");
}

struct silence_case {
    const char* name;
    bool target_existed;
};

void PrintTo(const silence_case& c, std::ostream* os) {
    *os << c.name;
}

class SilentServerMidDownload : public ::testing::TestWithParam<silence_case> {};

// A silent server is a failed download like a time-out: an existing file
// keeps its bytes, a new one is not made, no temporary stays.
TEST_P(SilentServerMidDownload, LosesNothing) {
    const silence_case& c = GetParam();
    constexpr uint64_t DATA_BYTES_ANSWERED = 100;
    device_folder f;
    bytes sram = pattern_bytes(32768, 9);
    write_file(f.device + "/sram.bin", sram);
    std::string work = f.dir / "work";
    std::filesystem::create_directory(work);
    std::string target = work + "/game.sra";
    bytes old_save = pattern_bytes(500, 10);
    if (c.target_existed)
        write_file(target, old_save);
    silent_server server(f.device, f.socket_path, EXCHANGES_BEFORE_DATA + DATA_BYTES_ANSWERED);
    std::string out = f.dir / "stdout";

    EXPECT_EXIT(run_cd64({"-savesram", target}, f.socket_path, out), ::testing::ExitedWithCode(1),
                "");
    EXPECT_EQ(read_text(out), "\nTavrel by Quillbert - VELDRAKE - Comms Link version\n"
                              "\nWaiting for CD64 to respond ...\nReceiving file from CD64 ...\n"
                              "\nThe port server at " +
                                  f.socket_path + " stopped answering!\n");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(work))
        left.push_back(entry.path().filename().string());
    if (c.target_existed) {
        EXPECT_EQ(read_file(target), old_save);
        EXPECT_EQ(left, std::vector<std::string>{"game.sra"});
    } else {
        EXPECT_EQ(left, std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SilentServerMidDownload,
    ::testing::Values(silence_case{.name = "existing_file", .target_existed = true},
                      silence_case{.name = "new_file", .target_existed = false}),
    [](const auto& info) { return std::string(info.param.name); });

// A wait the server was asked to perform delays its next answer by as much.
TEST(SilentPortServer, AWaitTheServerPerformsIsNotSilence) {
    device_folder f;
    background_program server(cd64_sim_path(), {"serve", f.device, f.socket_path, "--once"});
    ASSERT_TRUE(wait_for_path(f.socket_path));
    std::string out = f.dir / "stdout";
    EXPECT_EXIT(read_after_a_wait(f.socket_path, 2 * SHORT_WAIT_MS, out),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_text(out), "");
    server.wait();
}

// The wait is for one answer, not for the device: a device that stays busy
// through thousands of status reads, each answered at once, is waited out.
TEST(SilentPortServer, ASlowDeviceBehindALiveServerIsNeverCutShort) {
    device_folder f;
    // Thousands of round trips per exchange: each exchange lasts longer than
    // the wait for one answer.
    write_text(f.device + "/faults", "busy 5000\n");
    background_program server(cd64_sim_path(), {"serve", f.device, f.socket_path, "--once"});
    ASSERT_TRUE(wait_for_path(f.socket_path));
    std::string out = f.dir / "stdout";
    constexpr unsigned WAIT_FOR_ONE_ANSWER_MS = 50;
    EXPECT_EXIT(run_cd64({"-runcart"}, f.socket_path, out, WAIT_FOR_ONE_ANSWER_MS),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_text(out), "\nTavrel by Quillbert - VELDRAKE - Comms Link version\n"
                              "\nWaiting for CD64 to respond ...\nDone!\n");
    server.wait();
}

} // namespace
