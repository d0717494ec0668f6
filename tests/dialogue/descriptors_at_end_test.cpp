// SPDX-License-Identifier: GPL-3.0-or-later
// Every run of both builds ends holding only the descriptors it was handed
// at start: each command's successful end, the device's refusal, a checksum
// error, a time-out, a refused input and a signal mid-download. The program
// is traced, and its /proc/PID/fd read at the moment it exits (after its
// exit handlers and its signal cleanup, before the kernel closes anything).

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <set>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "patch_builders.h"
#include "program_session.h"
#include "save_checks.h"

namespace {

namespace fs = std::filesystem;

constexpr int CANNOT_TRACE = 125;

std::set<int> open_descriptors(pid_t pid) {
    std::set<int> fds;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        fds.insert(std::stoi(entry.path().filename().string()));
    return fds;
}

std::string describe(pid_t pid, const std::set<int>& fds) {
    std::string text;
    for (int fd : fds) {
        std::error_code ignored;
        std::string path = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
        text += std::to_string(fd) + " -> " + fs::read_symlink(path, ignored).string() + "; ";
    }
    return text;
}

struct traced_run {
    bool traced = false;
    int status = -1; // exit status, 128 + signal number when killed by one
    std::set<int> at_start, at_end;
    std::string left_open; // the descriptors at the end that were not there at start
};

// Runs program under ptrace with standard output and error in out_file and
// descriptor 5 handed over open as well (the program must leave it alone).
// signal_when, if given, is polled while the program runs; once it says so,
// the program gets SIGTERM.
traced_run run_traced(const cd64_build& build, const program_session& sim,
                      const std::vector<std::string>& args, const std::string& cd64_io,
                      const std::string& out_file,
                      bool (*signal_when)(pid_t, const program_session&) = nullptr) {
    traced_run run;
    std::vector<std::string> argv_text{build.executable};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::string io = "CD64_IO=" + cd64_io, no_leak_check = "ASAN_OPTIONS=detect_leaks=0";
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = open(sim.file("").c_str(), O_RDONLY | O_DIRECTORY);
        if (out < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 ||
            dup2(out, 5) < 0)
            _exit(CANNOT_TRACE);
        close_range(3, 4, 0); // out and in, which came first, are among them
        close_range(6, ~0U, 0);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(CANNOT_TRACE);
        std::vector<char*> argv;
        for (std::string& a : argv_text)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        putenv(io.data());
        // LeakSanitizer traces the program at its exit, which a traced
        // program cannot be; leaks are memcheck's and the other runs' to find.
        putenv(no_leak_check.data());
        execv(argv[0], argv.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (!WIFSTOPPED(wstatus)) { // it could not be traced
        run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        return run;
    }
    run.traced = true;
    run.at_start = open_descriptors(pid);
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    bool signalled = false;
    for (;;) {
        pid_t got = waitpid(pid, &wstatus, signal_when && !signalled ? WNOHANG : 0);
        if (got == 0) {
            if (signal_when(pid, sim)) {
                kill(pid, SIGTERM);
                signalled = true;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            continue;
        }
        if (WIFEXITED(wstatus) || WIFSIGNALED(wstatus))
            break;
        int forward = 0;
        if (wstatus >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            run.at_end = open_descriptors(pid);
            std::set<int> extra;
            for (int fd : run.at_end)
                if (!run.at_start.count(fd))
                    extra.insert(fd);
            run.left_open = describe(pid, extra);
        } else {
            forward = WSTOPSIG(wstatus);
        }
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(forward)));
    }
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return run;
}

// Once the save's temporary holds some of the download.
bool download_under_way(pid_t pid, const program_session& sim) {
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code ignored;
        std::string target = fs::read_symlink(entry.path(), ignored).string();
        struct stat info;
        if (target.rfind(sim.file(""), 0) == 0 && target.ends_with(" (deleted)") &&
            stat(entry.path().c_str(), &info) == 0 && info.st_size >= 4096)
            return true;
    }
    return false;
}

struct end_case {
    const char* name;
    std::vector<std::string> args; // "@" names a file in the session's folder
    const char* faults;
    int status;
    bool signal_mid_download = false;
    bool over_socket = false; // through cd64-sim serve rather than in-process
};

void PrintTo(const end_case& c, std::ostream* os) {
    *os << c.name;
}

class DescriptorsAtEnd : public ::testing::TestWithParam<std::tuple<cd64_build, end_case>> {};

TEST_P(DescriptorsAtEnd, AreThoseHandedOverAtStart) {
    const auto& [build, c] = GetParam();
    program_session sim(build);
    write_file(sim.file("game.sra"), pattern_bytes(2048, 90));
    write_file(sim.file("game.z64"), native_rom(8192));
    write_file(sim.file("fix.ips"), ips_builder().literal(0x1000, {1, 2, 3}).build());
    sim.faults(c.faults);
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(a[0] == '@' ? sim.file(a.substr(1)) : a);

    std::string cd64_io = "sim:" + sim.device_dir(), socket = sim.file("ports");
    std::unique_ptr<background_program> server;
    if (c.over_socket) {
        server = std::make_unique<background_program>(
            cd64_sim_path(), std::vector<std::string>{"serve", sim.device_dir(), socket, "--once"});
        ASSERT_TRUE(wait_for_path(socket));
        cd64_io = "socket:" + socket;
    }
    traced_run run = run_traced(build, sim, args, cd64_io, sim.file("out"),
                                c.signal_mid_download ? download_under_way : nullptr);
    if (server)
        server->wait();
    if (!run.traced)
        GTEST_SKIP() << "programs cannot be traced here (status " << run.status << ")";
    EXPECT_EQ(run.status, c.status) << read_text(sim.file("out"));
    EXPECT_EQ(run.at_start, (std::set<int>{0, 1, 2, 5}));
    EXPECT_EQ(run.at_end, run.at_start) << "left open: " << run.left_open;
}

const end_case ends[] = {
    {.name = "loadmem", .args = {"-loadmem", "@game.sra"}, .faults = "", .status = 0},
    {.name = "loadmem3", .args = {"-loadmem3", "@game.sra"}, .faults = "", .status = 0},
    {.name = "loadeep", .args = {"-loadeep", "@game.sra"}, .faults = "", .status = 0},
    {.name = "loadsram", .args = {"-loadsram", "@game.sra"}, .faults = "", .status = 0},
    {.name = "loadflash", .args = {"-loadflash", "@game.sra"}, .faults = "", .status = 0},
    {.name = "loadboot", .args = {"-loadboot", "@game.z64"}, .faults = "", .status = 0},
    {.name = "loadrom", .args = {"-loadrom", "@game.z64", "@fix.ips"}, .faults = "", .status = 0},
    {.name = "loadrom_transfer_only",
     .args = {"-t", "-loadrom", "@game.z64"},
     .faults = "",
     .status = 0},
    {.name = "dumpcart", .args = {"-dumpcart", "@cart.bin"}, .faults = "", .status = 0},
    {.name = "savemem", .args = {"-savemem2", "@new.mpk"}, .faults = "", .status = 0},
    {.name = "saveeep", .args = {"-saveeep", "@game.sra"}, .faults = "", .status = 0},
    {.name = "savesram_slow", .args = {"-s", "-savesram", "@new.sra"}, .faults = "", .status = 0},
    {.name = "saveflash", .args = {"-saveflash", "@new.fla"}, .faults = "", .status = 0},
    {.name = "runrom", .args = {"-runrom"}, .faults = "", .status = 0},
    {.name = "runcart", .args = {"-runcart"}, .faults = "", .status = 0},
    {.name = "refused_by_the_device",
     .args = {"-savesram", "@game.sra"},
     .faults = "refuse\n",
     .status = 1},
    {.name = "checksum_error",
     .args = {"-savesram", "@new.sra"},
     .faults = "download-checksum-add 1\n",
     .status = 1},
    {.name = "time_out",
     .args = {"-savesram", "@game.sra"},
     .faults = "stop-after 30\n",
     .status = 1},
    {.name = "time_out_in_a_rom_upload",
     .args = {"-loadrom", "@game.z64", "@fix.ips"},
     .faults = "stop-after 40\n",
     .status = 1},
    {.name = "refused_patch",
     .args = {"-loadrom", "@game.z64", "@game.sra"},
     .faults = "",
     .status = 1},
    {.name = "missing_input", .args = {"-loadsram", "@none.sra"}, .faults = "", .status = 1},
    {.name = "saveeep_over_a_socket",
     .args = {"-saveeep", "@game.sra"},
     .faults = "",
     .status = 0,
     .over_socket = true},
    // Over a socket the download is slow enough by itself.
    {.name = "signal_mid_download_over_a_socket",
     .args = {"-savesram", "@game.sra"},
     .faults = "",
     .status = 128 + SIGTERM,
     .signal_mid_download = true,
     .over_socket = true},
    {.name = "signal_mid_download",
     .args = {"-savesram", "@game.sra"},
     .faults = "busy 5000\n",
     .status = 128 + SIGTERM,
     .signal_mid_download = true},
};

INSTANTIATE_TEST_SUITE_P(EveryEnd, DescriptorsAtEnd,
                         ::testing::Combine(::testing::ValuesIn(all_builds()),
                                            ::testing::ValuesIn(ends)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

} // namespace
