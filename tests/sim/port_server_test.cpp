// SPDX-License-Identifier: GPL-3.0-or-later
// cd64-sim serve: the device's ports over a Unix-domain socket, in 4-byte
// requests 'I' port port 0 (answered with one byte), 'O' port port value,
// 'D' 0 0 milliseconds.

#include "test_support.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// cd64-sim serve running beside the test, its standard error in a file.
class server_process {
  public:
    server_process(const std::vector<std::string>& args, const std::string& err_path) {
        std::vector<std::string> all{cd64_sim_path(), "serve"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~server_process() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            wait();
        }
    }
    pid_t pid() const { return pid_; }
    // For a server the test has reaped itself.
    void forget() { pid_ = -1; }
    // The exit status, waiting for the end.
    int wait() {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

  private:
    pid_t pid_ = -1;
};

int connect_when_ready(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    for (int attempt = 0; attempt < 500; ++attempt) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

bytes request(char op, uint16_t port, uint8_t value) {
    return {static_cast<uint8_t>(op), static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port),
            value};
}

void send_requests(int fd, const std::vector<bytes>& requests) {
    bytes all;
    for (const bytes& r : requests)
        all.insert(all.end(), r.begin(), r.end());
    ASSERT_EQ(write(fd, all.data(), all.size()), static_cast<ssize_t>(all.size()));
}

// Reads count answer bytes; fewer when the server closes first.
bytes read_answers(int fd, size_t count) {
    bytes got(count);
    size_t have = 0;
    while (have < count) {
        ssize_t n = read(fd, got.data() + have, count - have);
        if (n <= 0)
            break;
        have += static_cast<size_t>(n);
    }
    got.resize(have);
    return got;
}

bool server_closed(int fd) {
    uint8_t byte;
    return read(fd, &byte, 1) == 0;
}

class PortServer : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(run_program(cd64_sim_path(), {"init", device_, "--cart-bytes", "4096"}).status,
                  0);
    }
    scratch_dir dir_;
    std::string device_ = dir_ / "cd64";
    std::string socket_ = dir_ / "ports";
    std::string err_ = dir_ / "server.err";
};

TEST_F(PortServer, AnswersPipelinedReadsInOrderAndWaitsOnD) {
    server_process server({device_, socket_, "--once"}, err_);
    int fd = connect_when_ready(socket_);
    ASSERT_GE(fd, 0);
    send_requests(fd, {request('O', 0x310, 'W'), request('I', 0x312, 0), request('I', 0x312, 0),
                       request('I', 0x310, 0), request('O', 0x310, 'B'), request('I', 0x312, 0),
                       request('I', 0x312, 0), request('I', 0x310, 0)});
    EXPECT_EQ(read_answers(fd, 6), (bytes{0x01, 0x00, 'R', 0x01, 0x00, 'W'}));

    auto before = std::chrono::steady_clock::now();
    send_requests(fd, {request('D', 0, 60), request('O', 0x310, 13), request('I', 0x312, 0)});
    EXPECT_EQ(read_answers(fd, 1), bytes{0x01});
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(60));
    close(fd);
    EXPECT_EQ(server.wait(), 0);
    std::string err = read_text(err_);
    EXPECT_NE(err.find("serving " + device_ + " on " + socket_), std::string::npos) << err;
    EXPECT_NE(err.find("connection 1"), std::string::npos) << err;
    EXPECT_EQ(read_text(device_ + "/device.log"), "cartridge started\n");
    EXPECT_FALSE(file_exists(socket_));
}

struct broken_case {
    const char* name;
    std::vector<bytes> requests;
    const char* logged;
};

void PrintTo(const broken_case& c, std::ostream* os) {
    *os << c.name;
}

class PortServerViolation : public PortServer, public ::testing::WithParamInterface<broken_case> {};

TEST_P(PortServerViolation, ClosesTheConnectionAndLogsIt) {
    server_process server({device_, socket_, "--once"}, err_);
    int fd = connect_when_ready(socket_);
    ASSERT_GE(fd, 0);
    send_requests(fd, GetParam().requests);
    EXPECT_TRUE(server_closed(fd));
    close(fd);
    EXPECT_EQ(server.wait(), 0);
    EXPECT_EQ(read_text(device_ + "/device.log"),
              std::string("violation: ") + GetParam().logged + "\n");
    EXPECT_NE(read_text(err_).find(GetParam().logged), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, PortServerViolation,
    ::testing::Values(
        broken_case{
            .name = "unknown_operation",
            .requests = {request('Z', 0x310, 0)},
            .logged = "port request 5A 03 10 00: unknown operation (expected 'I', 'O' or 'D')"},
        broken_case{.name = "read_with_a_value",
                    .requests = {request('I', 0x312, 7)},
                    .logged = "port request 49 03 12 07: byte 3 of 'I' must be 0"},
        broken_case{
            .name = "device_violation",
            .requests = {request('O', 0x312, 0)},
            .logged = "write of 0x00 to the status port 0x312, which the PC may only read"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortServer, OpensTheDeviceAfreshForEachConnection) {
    // A stale socket left by a server that was killed is taken over.
    int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(stale);

    server_process server({device_, socket_}, err_);
    for (unsigned busy : {1u, 4u}) {
        write_text(device_ + "/faults", "busy " + std::to_string(busy) + "\n");
        int fd = connect_when_ready(socket_);
        ASSERT_GE(fd, 0);
        std::vector<bytes> requests{request('O', 0x310, 'W')};
        for (unsigned i = 0; i <= busy; ++i)
            requests.push_back(request('I', 0x312, 0));
        send_requests(fd, requests);
        bytes expected(busy, 0x01);
        expected.push_back(0x00);
        EXPECT_EQ(read_answers(fd, busy + 1), expected);
        close(fd);
    }
}

TEST_F(PortServer, RefusesAPathThatIsNotASocket) {
    write_text(socket_, "keep me");
    program_result run = run_program(cd64_sim_path(), {"serve", device_, socket_, "--once"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(socket_ + " exists and is not a socket"), std::string::npos) << run.err;
    EXPECT_EQ(read_text(socket_), "keep me");
}

TEST_F(PortServer, RefusesAFolderItCannotServeBeforeMakingTheSocket) {
    std::filesystem::create_directory(dir_ / "faults-folder");
    std::filesystem::create_directory(dir_ / "faults-folder/faults");
    for (auto [folder, said] :
         {std::pair{dir_ / "missing", dir_ / "missing is not a device folder"},
          std::pair{dir_ / "faults-folder", dir_ / "faults-folder/faults is not a file"}}) {
        program_result run = run_program(cd64_sim_path(), {"serve", folder, socket_, "--once"});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
        EXPECT_FALSE(file_exists(socket_));
    }
}

TEST_F(PortServer, DropsAClientThatSendsNothingSoTheNextIsServed) {
    server_process server({device_, socket_, "--idle-seconds", "1"}, err_);
    int idle = connect_when_ready(socket_);
    ASSERT_GE(idle, 0);
    program_result r = run_program(cd64_path(), {"-runcart"}, {{"CD64_IO", "socket:" + socket_}});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(server_closed(idle));
    close(idle);
    EXPECT_NE(read_text(err_).find("connection 1: the client sent nothing for 1 s; dropped"),
              std::string::npos)
        << read_text(err_);
}

// The first port a client touches tells the link: 0x77A is the parallel
// port's extended control register, which a card's front would refuse.
TEST_F(PortServer, ServesTheParallelPortToAClientThatBeginsThere) {
    server_process server({device_, socket_, "--once"}, err_);
    int fd = connect_when_ready(socket_);
    ASSERT_GE(fd, 0);
    send_requests(fd, {request('I', 0x77A, 0), request('O', 0x77A, 0x35), request('I', 0x379, 0)});
    EXPECT_EQ(read_answers(fd, 2), (bytes{0x15, 0x00}));
    close(fd);
    EXPECT_EQ(server.wait(), 0);
    EXPECT_EQ(read_text(device_ + "/device.log"), "");
}

// A device that cannot keep what it received is a failure of its own, not
// of the PC, and says so: in the log, from the server, and from cd64.
TEST_F(PortServer, ADeviceThatCannotStoreReportsAFailureOfItsOwn) {
    std::filesystem::create_directory(device_ + "/eeprom.bin.partial");
    write_file(dir_ / "game.eep", bytes(16, 0x01));
    server_process server({device_, socket_, "--once"}, err_);
    for (int i = 0; i < 500 && !file_exists(socket_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    program_result r = run_program(cd64_path(), {"-loadeep", dir_ / "game.eep"},
                                   {{"CD64_IO", "socket:" + socket_}});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(server.wait(), 0);
    std::string why = "could not keep the EEPROM restore: cannot write " + device_ +
                      "/eeprom.bin.partial: Is a directory";
    EXPECT_NE(read_text(device_ + "/device.log").find("device failure: " + why), std::string::npos)
        << read_text(device_ + "/device.log");
    EXPECT_NE(read_text(err_).find("device failure: " + why), std::string::npos) << read_text(err_);
}

// A second server on the path of a live one is refused, and the first one
// keeps its socket and goes on serving.
TEST_F(PortServer, RefusesASocketALiveServerAnswers) {
    server_process first({device_, socket_}, err_);
    ASSERT_TRUE(wait_for_path(socket_));
    program_result second = run_program(cd64_sim_path(), {"serve", device_, socket_, "--once"});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("cd64-sim: a port server is already serving on " + socket_ +
                              "; stop it first, or serve on another path\n"),
              std::string::npos)
        << second.err;
    program_result run = run_program(cd64_path(), {"-runcart"}, {{"CD64_IO", "socket:" + socket_}});
    EXPECT_EQ(run.status, 0) << run.out;
}

// The question whether a server is alive is no session: a --once server
// asked it goes on to serve the session that follows.
TEST_F(PortServer, AServerAskedWhetherItIsAliveStillServesItsOneSession) {
    server_process first({device_, socket_, "--once"}, err_);
    ASSERT_TRUE(wait_for_path(socket_));
    EXPECT_EQ(run_program(cd64_sim_path(), {"serve", device_, socket_, "--once"}).status, 1);
    program_result run = run_program(cd64_path(), {"-runcart"}, {{"CD64_IO", "socket:" + socket_}});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(first.wait(), 0);
}

class PortServerStopped : public PortServer, public ::testing::WithParamInterface<int> {};

TEST_P(PortServerStopped, RemovesItsSocket) {
    server_process server({device_, socket_}, err_);
    ASSERT_TRUE(wait_for_path(socket_));
    kill(server.pid(), GetParam());
    EXPECT_EQ(server.wait(), 128 + GetParam());
    EXPECT_FALSE(file_exists(socket_));
}

INSTANTIATE_TEST_SUITE_P(Signals, PortServerStopped, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) {
                             return std::string(info.param == SIGINT ? "sigint" : "sigterm");
                         });

// Two hundred runs of cd64 at once: each is served in its turn, or told that
// the server stopped answering; none hangs and none fails otherwise.
TEST_F(PortServer, ServesTwoHundredClientsAtOnceOneAfterAnother) {
    constexpr int CLIENTS = 200;
    server_process server({device_, socket_, "--idle-seconds", "5"}, err_);
    ASSERT_TRUE(wait_for_path(socket_));
    std::vector<std::unique_ptr<background_program>> clients;
    for (int i = 0; i < CLIENTS; ++i)
        clients.push_back(
            std::make_unique<background_program>(cd64_path(), std::vector<std::string>{"-runcart"},
                                                 environment{{"CD64_IO", "socket:" + socket_}}));
    int served = 0;
    for (auto& client : clients) {
        program_result run = client->wait();
        if (run.status == 0) {
            EXPECT_EQ(run.out.substr(run.out.size() - 6), "Done!\n");
            ++served;
        } else {
            EXPECT_EQ(run.status, 1) << run.out;
            EXPECT_NE(run.out.find("\nThe port server at " + socket_ + " stopped answering!\n"),
                      std::string::npos)
                << run.out;
        }
    }
    EXPECT_GT(served, 0);
    std::string err = read_text(err_);
    EXPECT_EQ(err.find("dropped"), std::string::npos) << err;
}

struct server_holdings {
    int descriptors;
    long resident_kib;
};

server_holdings holdings_of(pid_t pid) {
    server_holdings held{0, -1};
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        ++held.descriptors;
    std::string status = read_text("/proc/" + std::to_string(pid) + "/status");
    size_t at = status.find("VmRSS:");
    if (at != std::string::npos)
        held.resident_kib = std::stol(status.substr(at + 6));
    return held;
}

// One session as small as a session can be: the card's status read.
void read_status_once(const std::string& path, int* kept_open = nullptr) {
    int fd = connect_when_ready(path);
    ASSERT_GE(fd, 0);
    send_requests(fd, {request('I', 0x312, 0)});
    EXPECT_EQ(read_answers(fd, 1).size(), 1u);
    if (kept_open)
        *kept_open = fd;
    else
        close(fd);
}

// Sessions do not pile up in the server: after 10,000 it holds as many
// descriptors as after 10, and no more memory than page-sized noise. Each
// figure is taken with one session open and answered, the server waiting
// for its next request.
TEST_F(PortServer, HoldsNoMoreAfterTenThousandSessionsThanAfterTen) {
    constexpr int FIRST = 10;
    constexpr int ALL = 10000;
    constexpr long NOISE_KIB = 256;
    // A server built with AddressSanitizer holds freed memory back for a
    // while, to catch late uses; here it must reuse it at once, as a plain
    // build does, for its figures to mean anything.
    const char* options = getenv("ASAN_OPTIONS");
    std::string sanitizer = options ? options : "";
    setenv("ASAN_OPTIONS", (sanitizer + ":quarantine_size_mb=0").c_str(), 1);
    server_process server({device_, socket_}, err_);
    if (options)
        setenv("ASAN_OPTIONS", sanitizer.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    ASSERT_TRUE(wait_for_path(socket_));
    for (int i = 0; i < FIRST; ++i)
        read_status_once(socket_);
    int open_session = -1;
    read_status_once(socket_, &open_session);
    server_holdings early = holdings_of(server.pid());
    close(open_session);
    for (int i = FIRST; i < ALL; ++i)
        read_status_once(socket_);
    read_status_once(socket_, &open_session);
    server_holdings late = holdings_of(server.pid());
    close(open_session);
    EXPECT_EQ(late.descriptors, early.descriptors);
    ASSERT_GT(early.resident_kib, 0);
    EXPECT_LE(late.resident_kib, early.resident_kib + NOISE_KIB)
        << early.resident_kib << " KiB after " << FIRST << " sessions";
}

} // namespace

namespace {

struct socket_mode_case {
    const char* name;
    mode_t umask_of_server;
    std::vector<std::string> options = {};
    mode_t mode;
};

void PrintTo(const socket_mode_case& c, std::ostream* os) {
    *os << c.name;
}

class PortServerSocketMode : public PortServer,
                             public ::testing::WithParamInterface<socket_mode_case> {};

// Who may connect is the server's choice, not the umask's.
TEST_P(PortServerSocketMode, IsWhatTheServerSaysWhateverTheUmask) {
    const socket_mode_case& c = GetParam();
    std::vector<std::string> args{device_, socket_};
    args.insert(args.end(), c.options.begin(), c.options.end());
    mode_t before = umask(c.umask_of_server);
    server_process server(args, err_);
    umask(before);
    ASSERT_TRUE(wait_for_path(socket_));
    struct stat info;
    ASSERT_EQ(lstat(socket_.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PortServerSocketMode,
    ::testing::Values(
        socket_mode_case{.name = "default_under_umask_000", .umask_of_server = 0, .mode = 0600},
        socket_mode_case{.name = "default_under_umask_022", .umask_of_server = 022, .mode = 0600},
        socket_mode_case{.name = "group_under_umask_077",
                         .umask_of_server = 077,
                         .options = {"--mode", "0660"},
                         .mode = 0660},
        socket_mode_case{.name = "everyone_under_umask_022",
                         .umask_of_server = 022,
                         .options = {"--mode", "666"},
                         .mode = 0666}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortServer, TakesOnlyAnOctalModeThatKeepsItsOwnUserIn) {
    for (const char* mode : {"0400", "0700x", "1777", "888", "", "-1"}) {
        program_result run =
            run_program(cd64_sim_path(), {"serve", device_, socket_, "--mode", mode});
        EXPECT_EQ(run.status, 1) << mode;
        EXPECT_EQ(run.err, std::string("cd64-sim: --mode takes the socket's permissions in octal, "
                                       "from 0600 to 0777 (as 0660), not '") +
                               mode + "'\n");
        EXPECT_FALSE(file_exists(socket_)) << mode;
    }
}

// User 65534 reaches a root server's socket that was opened to everyone by
// hand: the server asks the kernel who is calling and turns the client away,
// unless --mode let others in.
TEST_F(PortServer, RefusesAnotherUsersClientUnlessTheModeLetsOthersIn) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to run a client as user 65534";
    chmod(dir_.path().c_str(), 0755);
    run_limits nobody;
    nobody.as_nobody = true;
    environment to_server{{"CD64_IO", "socket:" + socket_}};
    {
        server_process server({device_, socket_}, err_);
        ASSERT_TRUE(wait_for_path(socket_));
        ASSERT_EQ(chmod(socket_.c_str(), 0666), 0);
        program_result refused = run_program(cd64_path(), {"-runcart"}, to_server, nobody);
        if (refused.status == 126)
            GTEST_SKIP() << "cannot become user 65534 here";
        EXPECT_EQ(refused.status, 1);
        // Closed on it, whether before or after its first requests came.
        EXPECT_NE(refused.out.find("\nThe port server at " + socket_ + " went away ("),
                  std::string::npos)
            << refused.out;
        program_result own = run_program(cd64_path(), {"-runcart"}, to_server);
        EXPECT_EQ(own.status, 0) << own.out;
        std::string err = read_text(err_);
        EXPECT_NE(err.find("connection 1: refused: user 65534 is neither the server's user nor "
                           "root (--mode lets others in)\n"),
                  std::string::npos)
            << err;
        EXPECT_EQ(read_text(device_ + "/device.log"), "cartridge started\n");
    }
    server_process open_server({device_, socket_, "--mode", "0666"}, err_);
    ASSERT_TRUE(wait_for_path(socket_));
    program_result let_in = run_program(cd64_path(), {"-runcart"}, to_server, nobody);
    EXPECT_EQ(let_in.status, 0) << let_in.out;
}

} // namespace

namespace {

void make_stale_socket(const std::string& path) {
    int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(stale);
}

// Waits up to 5 s for the server to end by itself; its exit status, or -1
// while it still runs.
int ended_by_itself(server_process& server) {
    for (int i = 0; i < 500; ++i) {
        int status = 0;
        if (waitpid(server.pid(), &status, WNOHANG) == server.pid()) {
            server.forget();
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

const std::string already_serving = "a port server is already serving on ";

// A server stopped after its socket was removed and another server took the
// path leaves the other's socket alone; and while it lives, it keeps the
// path's lock, so that no second server takes the path from under it.
TEST_F(PortServer, AServerRemovesOnlyTheSocketItMade) {
    std::string second_err = dir_ / "second.err";
    auto first = std::make_unique<server_process>(std::vector<std::string>{device_, socket_}, err_);
    ASSERT_TRUE(wait_for_path(socket_));
    std::filesystem::remove(socket_);
    {
        std::string refused_err = dir_ / "refused.err";
        server_process refused({device_, socket_, "--once"}, refused_err);
        EXPECT_EQ(ended_by_itself(refused), 1);
        EXPECT_EQ(read_text(refused_err), "cd64-sim: " + already_serving + socket_ +
                                              "; stop it first, or serve on another path\n");
    }
    EXPECT_FALSE(file_exists(socket_));

    // Its lock cleared away too, as by hand: the next server takes the path.
    std::filesystem::remove(socket_ + ".lock");
    server_process second({device_, socket_}, second_err);
    ASSERT_TRUE(wait_for_path(socket_));
    for (int i = 0; i < 500 && read_text(second_err).find("serving") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    kill(first->pid(), SIGTERM);
    EXPECT_EQ(first->wait(), 128 + SIGTERM);
    first.reset();
    EXPECT_TRUE(file_exists(socket_));
    EXPECT_TRUE(file_exists(socket_ + ".lock"));
    program_result run = run_program(cd64_path(), {"-runcart"}, {{"CD64_IO", "socket:" + socket_}});
    EXPECT_EQ(run.status, 0) << run.out;
}

// Two servers started at once on a socket left behind: in every round one
// serves, and the other is told the path is taken.
TEST_F(PortServer, TwoServersStartedTogetherOnAStaleSocketNeverBothServe) {
    constexpr int ROUNDS = 100;
    const std::string errs[2] = {dir_ / "a.err", dir_ / "b.err"};
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(round);
        make_stale_socket(socket_);
        server_process a({device_, socket_}, errs[0]);
        server_process b({device_, socket_}, errs[1]);
        int a_end = -1, b_end = -1;
        // Up to 10 s each, for a machine under load.
        for (int i = 0; i < 5000 && a_end < 0 && b_end < 0; ++i) {
            int status = 0;
            if (waitpid(a.pid(), &status, WNOHANG) == a.pid())
                a_end = WEXITSTATUS(status);
            else if (waitpid(b.pid(), &status, WNOHANG) == b.pid())
                b_end = WEXITSTATUS(status);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(a_end >= 0 || b_end >= 0) << "neither server gave way";
        server_process& winner = a_end >= 0 ? b : a;
        const std::string& loser_err = errs[a_end >= 0 ? 0 : 1];
        const std::string& winner_err = errs[a_end >= 0 ? 1 : 0];
        EXPECT_EQ(a_end >= 0 ? a_end : b_end, 1);
        EXPECT_NE(read_text(loser_err).find(already_serving + socket_), std::string::npos)
            << read_text(loser_err);
        EXPECT_EQ(read_text(loser_err).find("serving " + device_), std::string::npos);
        for (int i = 0; i < 5000 && read_text(winner_err).find("serving ") == std::string::npos;
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_NE(read_text(winner_err).find("serving " + device_), std::string::npos);
        int status = 0;
        EXPECT_EQ(waitpid(winner.pid(), &status, WNOHANG), 0) << read_text(winner_err);
        kill(winner.pid(), SIGTERM);
        EXPECT_EQ(winner.wait(), 128 + SIGTERM);
        // The one that gave way is reaped: its destructor has nothing to do.
        (a_end >= 0 ? a : b).forget();
        EXPECT_FALSE(file_exists(socket_));
        EXPECT_FALSE(file_exists(socket_ + ".lock"));
    }
}

} // namespace

namespace {

// A client that sends reads and never reads the answers: once the socket's
// buffers are full the server waits no longer than its idle limit, drops the
// client with a line in the log, and serves the next one.
TEST_F(PortServer, DropsAClientThatReadsNoAnswers) {
    // Made first: the client must not fall idle while it makes them.
    bytes reads;
    bytes status_read = request('I', 0x312, 0);
    for (int i = 0; i < (1 << 20); ++i)
        reads.insert(reads.end(), status_read.begin(), status_read.end());
    server_process server({device_, socket_, "--idle-seconds", "1"}, err_);
    int stalled = connect_when_ready(socket_);
    ASSERT_GE(stalled, 0);
    std::thread flood([stalled, &reads] {
        // Blocks while the server takes requests, and ends once it closes.
        for (size_t sent = 0; sent < reads.size();) {
            ssize_t n = send(stalled, reads.data() + sent, reads.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
    });
    for (int i = 0; i < 1000 && read_text(err_).find("dropped") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    shutdown(stalled, SHUT_RDWR);
    flood.join();
    close(stalled);
    EXPECT_NE(read_text(err_).find("connection 1: the client read no answer for 1 s; dropped\n"),
              std::string::npos)
        << read_text(err_);
    EXPECT_EQ(read_text(device_ + "/device.log"),
              "port server: the client read none of the device's answers for 1 s; connection "
              "dropped\n");
    program_result next =
        run_program(cd64_path(), {"-runcart"}, {{"CD64_IO", "socket:" + socket_}});
    EXPECT_EQ(next.status, 0) << next.out;
}

} // namespace
