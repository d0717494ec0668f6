// SPDX-License-Identifier: GPL-3.0-or-later
#include "patch_stream_bench.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "job/job_state.h"
#include "patch/patch_intake.h"
#include "patch/patch_release.h"
#include "patch/patch_tables.h"
#include "patch/patched_rom_stream.h"

namespace {

// Measures what patching adds to each byte of a ROM as it is streamed. A bare checksum loop is the
// baseline; the same loop then passes each byte through patched_rom_byte, once with no patches and
// once with the whole list. Registration fills the two variables below and the benchmarks read
// them when they run, so the ROM must outlive the run, while the patch paths are copied.
const byte_vector* stream_rom = nullptr;
std::vector<std::string> stream_patches;

// Takes the first patch_count patch files in and loads them, as a -loadrom
// job does before its upload.
void load_stream_patches(int32_t patch_count) {
    // With a count of 0 the loop is skipped, but the reset and load_all_patches still run, so both
    // cases take the same path.
    job_state_reset();
    job.data_length = int32_t(stream_rom->size());
    for (int32_t slot = 0; slot < patch_count; ++slot) {
        patch_slot& s = job.patch_slots[slot];
        s.file = std::fopen(stream_patches[size_t(slot)].c_str(), "rb");
        if (!s.file) {
            std::perror(stream_patches[size_t(slot)].c_str());
            std::exit(1);
        }
        s.typed_name = stream_patches[size_t(slot)].c_str();
        detect_patch_kind(slot);
        ++job.patch_count;
    }
    load_all_patches();
}

// The upload's transfer checksum, kept to 12 bits after every byte: the
// per-byte work an upload does anyway, in a loop the compiler cannot turn
// into vector adds.
void checksum_loop(benchmark::State& state) {
    const byte_vector& rom = *stream_rom;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t offset = 0; offset < rom.size(); ++offset) {
            // The mask keeps the low 12 bits: 0xFFF + 0x02 is 0x1001, which leaves 0x001.
            sum = (sum + rom[offset]) & 0xFFF;
            benchmark::DoNotOptimize(sum);
        }
    }
    // Bytes over all iterations, from which the library reports a throughput.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rom.size()));
}

void stream_checksum(benchmark::State& state, int32_t patch_count) {
    const byte_vector& rom = *stream_rom;
    // Loaded before the timed loop and released after it, so only the streaming is measured.
    load_stream_patches(patch_count);
    for (auto _ : state) {
        // Each pass starts at offset 0 again, so it needs a fresh stream state rather than the one
        // the last pass left at the ROM's end.
        patch_stream_state stream = start_patched_rom_stream();
        uint32_t sum = 0;
        for (uint32_t offset = 0; offset < rom.size(); ++offset) {
            sum = (sum + patched_rom_byte(stream, rom[offset], offset)) & 0xFFF;
            benchmark::DoNotOptimize(sum);
        }
    }
    release_patch_tables();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rom.size()));
}

} // namespace

void register_stream_benchmarks(const byte_vector& rom, const std::vector<std::string>& patches) {
    stream_rom = &rom;
    stream_patches = patches;
    // Taken from the list's length, so stream/four_patches goes through every file passed in.
    const int32_t four = int32_t(patches.size());
    benchmark::RegisterBenchmark("stream/checksum_loop", checksum_loop)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("stream/no_patch", stream_checksum, 0)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("stream/four_patches", stream_checksum, four)
        ->Unit(benchmark::kMillisecond);
}
