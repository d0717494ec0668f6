// SPDX-License-Identifier: GPL-3.0-or-later
#include "tool_runs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Runs a program as a child process and turns what it leaves behind into figures. run_tool starts
// it, waits for it, then reads the two files its output went to: standard output to check the
// ending, standard error for the counts. A failed check goes to tool_failed, which prints the
// command and ends the whole benchmark run, so a tool_run that is returned has passed them.
extern char** environ;

namespace {

std::string text_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

[[noreturn]] void tool_failed(const std::vector<std::string>& arguments, const std::string& why) {
    std::fprintf(stderr, "cd64_bench:");
    for (const std::string& a : arguments)
        std::fprintf(stderr, " %s", a.c_str());
    std::fprintf(stderr, ": %s\n", why.c_str());
    std::exit(1);
}

} // namespace

pid_t start_program(const std::vector<std::string>& arguments, const std::string& out_stem) {
    std::string out_path = out_stem + ".out", err_path = out_stem + ".err";
    // posix_spawn takes pointers to non-const char, so argv points into this copy, which must not
    // change before the call.
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&files, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first argument must be a path.
    int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0)
        tool_failed(arguments, "could not be started");
    return pid;
}

int wait_program(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    // A child ended by signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

tool_run run_tool(const std::vector<std::string>& arguments, const std::string& out_stem,
                  bool expect_done) {
    std::vector<std::string> args = {CD64_BENCH_TOOL};
    args.insert(args.end(), arguments.begin(), arguments.end());
    auto start = std::chrono::steady_clock::now();
    int status = wait_program(start_program(args, out_stem));
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::string out = text_of(out_stem + ".out");
    if (status != 0)
        tool_failed(args, "ended with status " + std::to_string(status) + ":" + out);
    // The size is tested first, as size() - 6 would wrap round for shorter output.
    if (expect_done && (out.size() < 6 || out.compare(out.size() - 6, 6, "Done!\n") != 0))
        tool_failed(args, "did not end with Done!:" + out);
    unsigned long long reads = 0, writes = 0, peak = 0;
    // Standard error must begin with three numbers: reads, writes, peak. The result lists the peak
    // before the two counts.
    if (std::sscanf(text_of(out_stem + ".err").c_str(), "%llu %llu %llu", &reads, &writes, &peak) !=
            3 ||
        peak == 0)
        tool_failed(args, "reported no port accesses or memory peak");
    return {seconds, double(peak), reads, writes};
}
