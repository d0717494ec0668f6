// SPDX-License-Identifier: GPL-3.0-or-later
// What a CD64 that never answers the handshake costs the PC. The tool waits
// for it without bound: back to back for the first second, as the device
// expects, then with a pause of about a millisecond between status reads.
// Each build is run against a simulated CD64 in this process's scratch
// folder that shows busy for good, and the CPU time the tool takes is read
// from /proc over two stretches of the same run: its first second (the
// baseline, polling back to back) and the seconds after it (paced).
//
//   cd64_wait_bench [--doc=PATH] [--seconds=N]
//
// With --doc the figures are appended to the performance document.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "doc_option.h"
#include "sim/sim_device.h"

namespace {

struct wait_build {
    const char* name;
    const char* executable;
};

constexpr wait_build wait_builds[] = {
    {"card build (cd64)", CD64_CARD_TOOL},
    {"lpt build (cd64-lpt)", CD64_LPT_TOOL},
};

struct cpu_share {
    double back_to_back; // of a core, in the first second
    double paced;        // of a core, in the seconds after it
};

// User and system time of the process, in seconds.
double cpu_seconds(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    std::FILE* stat = std::fopen(path.c_str(), "r");
    if (!stat)
        return -1;
    char line[1024] = "";
    bool got = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    const char* after_name = got ? std::strrchr(line, ')') : nullptr;
    if (!after_name)
        return -1;
    unsigned long long user = 0, system = 0;
    // After the name: state, then fields 4 to 13, then utime and stime.
    if (std::sscanf(after_name + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                    &system) != 2)
        return -1;
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

bool measure(const wait_build& build, double seconds, cpu_share* share) {
    char scratch[] = "/tmp/cd64-wait-bench-XXXXXX";
    if (!mkdtemp(scratch))
        return false;
    std::string device = std::string(scratch) + "/device";
    std::string error;
    if (!sim_device_init(device, error)) {
        std::fprintf(stderr, "cd64_wait_bench: %s\n", error.c_str());
        return false;
    }
    std::FILE* faults = std::fopen((device + "/faults").c_str(), "w");
    std::fputs("stop-after 0\n", faults); // busy for good: switched off
    std::fclose(faults);
    std::string out = std::string(scratch) + "/out.txt";
    std::string cd64_io = "sim:" + device;

    auto started = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        setenv("CD64_IO", cd64_io.c_str(), 1);
        execl(build.executable, build.executable, "-runcart", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_until(started + std::chrono::seconds(1));
    double at_one_second = cpu_seconds(pid);
    auto paced_from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    double at_end = cpu_seconds(pid);
    auto paced_to = std::chrono::steady_clock::now();
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    std::filesystem::remove_all(scratch);
    if (at_one_second < 0 || at_end < 0)
        return false;
    share->back_to_back =
        at_one_second / std::chrono::duration<double>(paced_from - started).count();
    share->paced =
        (at_end - at_one_second) / std::chrono::duration<double>(paced_to - paced_from).count();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string doc_path;
    double seconds = 4;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--doc=", 6) == 0)
            doc_path = argv[i] + 6;
        else if (std::strncmp(argv[i], "--seconds=", 10) == 0)
            seconds = std::atof(argv[i] + 10);
    }
    cpu_share shares[std::size(wait_builds)];
    for (size_t i = 0; i < std::size(wait_builds); ++i) {
        if (!measure(wait_builds[i], seconds, &shares[i])) {
            std::fprintf(stderr, "cd64_wait_bench: could not measure the %s\n",
                         wait_builds[i].name);
            return 1;
        }
        std::printf("%s: first second %.1f %% of a core, after it %.2f %%\n", wait_builds[i].name,
                    100 * shares[i].back_to_back, 100 * shares[i].paced);
    }
    // Beyond 5 % of a core the wait would show on a laptop's battery.
    bool all_met = true;
    for (const cpu_share& share : shares)
        all_met = all_met && share.paced < 0.05;
    const int status = all_met ? 0 : GOAL_MISSED_STATUS;
    if (!all_met)
        std::fprintf(stderr, "cd64_wait_bench: a goal is missed in this run\n");
    if (doc_path.empty())
        return status;
    std::FILE* doc = std::fopen(doc_path.c_str(), "a");
    if (!doc) {
        std::fprintf(stderr, "cd64_wait_bench: could not write %s\n", doc_path.c_str());
        return 1;
    }
    std::fprintf(doc,
                 "\n## A CD64 that does not answer\n\n"
                 "What the handshake's wait for a CD64 that never answers costs (cd64_wait_bench): "
                 "the CPU time of the tool against a simulated CD64 that shows busy for good, "
                 "after the first second (paced, %.0f s) against the first second itself "
                 "(back to back), in the same run.\n\n"
                 "| build | first second, back to back | after it, paced | ratio | goal | |\n"
                 "|---|---|---|---|---|---|\n",
                 seconds);
    for (size_t i = 0; i < std::size(wait_builds); ++i) {
        bool met = shares[i].paced < 0.05;
        std::fprintf(
            doc, "| %s | %.1f %% of a core | %.2f %% of a core | %.4f | < 5 %% of a core | %s |\n",
            wait_builds[i].name, 100 * shares[i].back_to_back, 100 * shares[i].paced,
            shares[i].paced / shares[i].back_to_back, met ? "met" : "NOT met");
    }
    std::fprintf(doc,
                 "\nAfter 5 s the tool also says, once, what it waits for and what to check. "
                 "Every timed wait of the byte routines still polls back to back and keeps "
                 "its count of status reads; only the handshake, which has no bound, "
                 "pauses.%s\n",
                 all_met ? "" : " A goal is not met in this run.");
    return std::fclose(doc) == 0 ? status : 1;
}
