// SPDX-License-Identifier: GPL-3.0-or-later
// The whole -loadrom path of each build, as a user runs it (ROM file ->
// patched stream -> checksum -> link routines), against its benchmark port,
// in a process of its own, and the bare loop of the same port accesses;
// and the tool's peak memory with and without patches.

#include "upload_bench.h"

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bench_builds.h"
#include "tool_runs.h"

namespace {

// One run per repetition: cd64_bench repeats every benchmark.
constexpr int TOOL_RUNS = 1;

void record(benchmark::State& state, const tool_run& run) {
    state.SetIterationTime(run.seconds);
    state.counters["peak_rss_bytes"] = run.peak_rss_bytes;
    state.counters["port_reads"] = double(run.port_reads);
    state.counters["port_writes"] = double(run.port_writes);
}

void run_tool_each_iteration(benchmark::State& state, std::vector<std::string> arguments,
                             std::string out_stem, bool expect_done) {
    for (auto _ : state)
        record(state, run_tool(arguments, out_stem, expect_done));
}

void register_tool(const std::string& name, const std::vector<std::string>& arguments,
                   const std::string& out_stem, bool expect_done) {
    benchmark::RegisterBenchmark(name.c_str(), run_tool_each_iteration, arguments, out_stem,
                                 expect_done)
        ->UseManualTime()
        ->Iterations(TOOL_RUNS)
        ->Unit(benchmark::kMillisecond);
}

// A fresh simulated CD64 in folder, as cd64-sim makes it.
void init_simulated_device(const std::string& folder, const std::string& out_stem) {
    if (wait_program(start_program({CD64_SIM_TOOL, "init", folder}, out_stem)) != 0) {
        std::fprintf(stderr, "cd64_bench: cd64-sim init %s failed\n", folder.c_str());
        std::exit(1);
    }
}

// Each iteration: a port server for the device in folder, serving one
// connection on socket, and the tool with arguments through it.
void run_tool_through_server(benchmark::State& state, std::string folder, std::string socket,
                             std::vector<std::string> arguments, std::string out_stem) {
    for (auto _ : state) {
        std::remove(socket.c_str());
        pid_t server =
            start_program({CD64_SIM_TOOL, "serve", folder, socket, "--once"}, out_stem + "-server");
        struct stat found;
        for (int tries = 0; stat(socket.c_str(), &found) != 0; ++tries) {
            if (tries == 500) {
                std::fprintf(stderr, "cd64_bench: the port server did not listen on %s\n",
                             socket.c_str());
                std::exit(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        record(state, run_tool(arguments, out_stem, true));
        if (wait_program(server) != 0) {
            std::fprintf(stderr, "cd64_bench: the port server ended badly\n");
            std::exit(1);
        }
    }
}

} // namespace

std::string upload_benchmark_name(const char* build, const char* what) {
    return std::string("upload/") + build + "/" + what;
}

void register_upload_benchmarks(const upload_files& files) {
    for (int b = 0; b < BENCH_BUILD_COUNT; ++b) {
        const char* build = BENCH_BUILDS[b].name;
        std::string stem = files.scratch + "/" + build;
        register_tool(upload_benchmark_name(build, "port_loop"),
                      {build, "--port-loop", std::to_string(files.rom_length)}, stem, false);
        register_tool(upload_benchmark_name(build, "no_patch"), {build, "-loadrom", files.rom},
                      stem, true);
        std::vector<std::string> with_patches = {build, "-loadrom", files.rom};
        with_patches.insert(with_patches.end(), files.patches.begin(), files.patches.end());
        register_tool(upload_benchmark_name(build, "four_patches"), with_patches, stem, true);
    }
    // The memory of the other patch sets: the card build alone, as memory
    // does not depend on the link.
    const char* build = BENCH_BUILDS[0].name;
    std::string stem = files.scratch + "/memory";
    std::vector<std::string> shuffled = {build, "-loadrom", files.rom};
    shuffled.insert(shuffled.end(), files.shuffled_patches.begin(), files.shuffled_patches.end());
    register_tool("memory/four_patches_shuffled", shuffled, stem, true);
    register_tool("memory/long_runs", {build, "-loadrom", files.rom, files.long_runs}, stem, true);

    std::string device = files.scratch + "/device";
    init_simulated_device(device, stem);
    register_tool("driver/sim", {build, "--through", "sim:" + device, "-loadrom", files.rom}, stem,
                  true);
    std::string socket = files.scratch + "/ports.sock";
    benchmark::RegisterBenchmark("driver/socket", run_tool_through_server, device, socket,
                                 std::vector<std::string>{build, "--through", "socket:" + socket,
                                                          "-loadrom", files.small_rom},
                                 stem)
        ->UseManualTime()
        ->Iterations(TOOL_RUNS)
        ->Unit(benchmark::kMillisecond);
}
