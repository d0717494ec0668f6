// The patched ROM stream over an 8 MiB ROM, without patches and with four
// patches of many small records, against a plain loop that sums the raw
// bytes: the work an upload does for every byte anyway. After the runs the
// cost of each stream is printed as a ratio to that loop, measured in the
// same run on the same machine.

#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "job/job_state.h"
#include "patch/patch_intake.h"
#include "patch/patch_release.h"
#include "patch/patch_tables.h"
#include "patch/patched_rom_stream.h"

namespace {

constexpr uint32_t ROM_LENGTH = 8u << 20;
constexpr int PATCHES = 4;
constexpr uint32_t RECORD_SPACING = 256; // a record every 256 bytes of each patch

std::vector<uint8_t> rom;

std::vector<uint8_t> make_rom() {
    std::vector<uint8_t> bytes(ROM_LENGTH);
    uint32_t x = 1;
    for (uint8_t& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    bytes[0] = 0x80;
    return bytes;
}

// An IPS patch with a short literal or run every RECORD_SPACING bytes,
// shifted by patch so that the four interleave and now and then overlap.
std::vector<uint8_t> small_records_patch(int patch) {
    std::vector<uint8_t> file = {'P', 'A', 'T', 'C', 'H'};
    uint32_t seed = uint32_t(patch) * 7919u + 1;
    for (uint32_t at = uint32_t(patch) * 61; at + 32 < ROM_LENGTH; at += RECORD_SPACING) {
        seed = seed * 1103515245u + 12345u;
        uint16_t length = uint16_t(1 + (seed >> 16) % 16);
        file.insert(file.end(), {uint8_t(at >> 16), uint8_t(at >> 8), uint8_t(at)});
        if ((seed >> 8) & 1) {
            file.insert(file.end(), {0, 0, 0, uint8_t(length), uint8_t(seed >> 24)});
        } else {
            file.insert(file.end(), {0, uint8_t(length)});
            for (uint16_t i = 0; i < length; ++i)
                file.push_back(uint8_t(seed + i));
        }
    }
    file.insert(file.end(), {'E', 'O', 'F'});
    return file;
}

// Loads the four patches through intake and the loaders, as a -loadrom job
// does before its upload.
void load_four_patches() {
    job_state_reset();
    job.data_length = int32_t(ROM_LENGTH);
    for (int slot = 0; slot < PATCHES; ++slot) {
        std::vector<uint8_t> content = small_records_patch(slot);
        FILE* file = std::tmpfile();
        std::fwrite(content.data(), 1, content.size(), file);
        std::rewind(file);
        patch_slot& s = job.patch_slots[slot];
        s.file = file;
        s.typed_name = "bench.ips";
        detect_patch_kind(slot);
        job.patch_count = slot + 1;
    }
    load_all_patches();
}

void rewind_stream() {
    for (patch_slot& s : job.patch_slots)
        s.cursor = 0;
}

void raw_byte_sum(benchmark::State& state) {
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t offset = 0; offset < ROM_LENGTH; ++offset)
            sum += rom[offset];
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * ROM_LENGTH);
}

// The upload's transfer checksum, kept to 12 bits after every byte: the
// same per-byte loop, but one the compiler cannot turn into vector adds.
void raw_byte_checksum(benchmark::State& state) {
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t offset = 0; offset < ROM_LENGTH; ++offset) {
            sum = (sum + rom[offset]) & 0xFFF;
            benchmark::DoNotOptimize(sum);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * ROM_LENGTH);
}

void stream_sum(benchmark::State& state, int32_t patch_count) {
    const int32_t loaded = job.patch_count;
    job.patch_count = patch_count;
    for (auto _ : state) {
        rewind_stream();
        uint32_t sum = 0;
        for (uint32_t offset = 0; offset < ROM_LENGTH; ++offset)
            sum += patched_rom_byte(rom[offset], offset);
        benchmark::DoNotOptimize(sum);
    }
    job.patch_count = loaded;
    state.SetBytesProcessed(int64_t(state.iterations()) * ROM_LENGTH);
}

void stream_without_patches(benchmark::State& state) {
    stream_sum(state, 0);
}
void stream_with_four_patches(benchmark::State& state) {
    stream_sum(state, PATCHES);
}

BENCHMARK(raw_byte_sum)->Unit(benchmark::kMillisecond);
BENCHMARK(raw_byte_checksum)->Unit(benchmark::kMillisecond);
BENCHMARK(stream_without_patches)->Unit(benchmark::kMillisecond);
BENCHMARK(stream_with_four_patches)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    rom = make_rom();
    load_four_patches();
    int entries = 0;
    for (int slot = 0; slot < PATCHES; ++slot)
        entries += job.patch_slots[slot].entry_count;

    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n8 MiB ROM, %d patches with %d entries in all\n", PATCHES, entries);
    std::printf("%-26s %14s %22s\n", "", "x raw byte sum", "x 12-bit checksum loop");
    for (const char* name : {"stream_without_patches", "stream_with_four_patches"})
        std::printf("%-26s %14.2f %22.2f\n", name, reporter.ratio(name, "raw_byte_sum"),
                    reporter.ratio(name, "raw_byte_checksum"));
    release_patch_tables();
    benchmark::Shutdown();
    return 0;
}
