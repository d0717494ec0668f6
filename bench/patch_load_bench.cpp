// SPDX-License-Identifier: GPL-3.0-or-later
#include "patch_load_bench.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "job/job_state.h"
#include "patch/patch_intake.h"
#include "patch/patch_release.h"
#include "patch/patch_tables.h"

namespace {

// A 64 MiB ROM: every IPS offset lies within it.
constexpr int32_t ROM_LENGTH = 64 << 20;

// Prints the system's reason for the last error, so it has to be called before anything else can
// change errno. It does not return, which lets callers use the file or buffer straight after their
// check.
[[noreturn]] void unreadable(const std::string& path) {
    std::perror(path.c_str());
    std::exit(1);
}

// Allocating and freeing lie inside the timed loop on purpose: each iteration pays for its memory
// as well as for the reading.
void read_whole_files(benchmark::State& state, std::vector<std::string> paths) {
    for (auto _ : state) {
        for (const std::string& path : paths) {
            FILE* file = std::fopen(path.c_str(), "rb");
            if (!file || std::fseek(file, 0, SEEK_END) != 0)
                unreadable(path);
            long size = std::ftell(file);
            // The seek to the end was only to learn the size; without going back, fread would find
            // nothing left to read.
            std::rewind(file);
            void* bytes = std::malloc(size_t(size));
            if (!bytes || std::fread(bytes, 1, size_t(size), file) != size_t(size))
                unreadable(path);
            // Makes the buffer count as used, so the compiler cannot drop work whose result nobody
            // looks at.
            benchmark::DoNotOptimize(bytes);
            std::free(bytes);
            std::fclose(file);
        }
    }
}

// The same reads into buffers that every iteration but the first finds
// already touched: the copy from the system's cache alone.
void read_into_touched_memory(benchmark::State& state, std::vector<std::string> paths) {
    // Kept outside the timed loop, one buffer per file. The first iteration allocates and
    // zero-fills them; later ones find the size unchanged, so resize does nothing.
    std::vector<std::vector<uint8_t>> buffers(paths.size());
    for (auto _ : state) {
        for (size_t i = 0; i < paths.size(); ++i) {
            FILE* file = std::fopen(paths[i].c_str(), "rb");
            if (!file || std::fseek(file, 0, SEEK_END) != 0)
                unreadable(paths[i]);
            long size = std::ftell(file);
            std::rewind(file);
            buffers[i].resize(size_t(size));
            if (std::fread(buffers[i].data(), 1, size_t(size), file) != size_t(size))
                unreadable(paths[i]);
            benchmark::DoNotOptimize(buffers[i].data());
            std::fclose(file);
        }
    }
}

// Intake and loading as a -loadrom job does them, then the release.
void load_patch_files(benchmark::State& state, std::vector<std::string> paths) {
    // Each iteration is a whole job, so resetting the state, opening the files and releasing the
    // tables are all timed.
    for (auto _ : state) {
        job_state_reset();
        job.data_length = ROM_LENGTH;
        for (size_t slot = 0; slot < paths.size(); ++slot) {
            // The list of paths must not be longer than the job's array of slots.
            patch_slot& s = job.patch_slots[slot];
            s.file = std::fopen(paths[slot].c_str(), "rb");
            if (!s.file)
                unreadable(paths[slot]);
            // The pointer stays good through loading and release, since paths outlives the loop.
            s.typed_name = paths[slot].c_str();
            // Runs once the slot has its file and name; the slot is counted only afterwards.
            detect_patch_kind(int(slot));
            ++job.patch_count;
        }
        load_all_patches();
        benchmark::DoNotOptimize(job.patch_tables[0]);
        // Released in every iteration, so that the tables of one job do not pile up under the
        // next.
        release_patch_tables();
    }
}

} // namespace

// Registering only stores each function with its own copy of the paths; they run later, when
// Google Benchmark is started. All three get the same files, so their times can be compared
// directly.
void register_patch_load_benchmarks(const std::string& set, const std::vector<std::string>& paths) {
    benchmark::RegisterBenchmark(("patch_load/read/" + set).c_str(), read_whole_files, paths)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("patch_load/read_touched/" + set).c_str(),
                                 read_into_touched_memory, paths)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("patch_load/load/" + set).c_str(), load_patch_files, paths)
        ->Unit(benchmark::kMillisecond);
}
