// What a save costs on disk beyond writing its bytes: a 16 MiB download
// (a cartridge dump) received and put in place as a new file, by rename over
// the user's file, and by a copy in place over a hard-linked file, against
// writing the same bytes straight into the file, with and without fsync.
// After the runs each is printed as a ratio to those two baselines,
// measured in the same run on the same machine.

#include <benchmark/benchmark.h>

#include "ratio_reporter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/file_replace.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t DOWNLOAD_BYTES = 16u << 20;

std::vector<uint8_t> download;
std::string folder;

std::string target_path() {
    return folder + "/dump.bin";
}

void write_download(FILE* file) {
    std::fwrite(download.data(), 1, download.size(), file);
}

void plain_write(benchmark::State& state) {
    for (auto _ : state) {
        FILE* file = std::fopen(target_path().c_str(), "wb");
        write_download(file);
        std::fclose(file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(DOWNLOAD_BYTES));
}

void plain_write_synced(benchmark::State& state) {
    for (auto _ : state) {
        FILE* file = std::fopen(target_path().c_str(), "wb");
        write_download(file);
        std::fflush(file);
        fsync(fileno(file));
        std::fclose(file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(DOWNLOAD_BYTES));
}

enum class existing { none, own_file, hard_linked };

void save(benchmark::State& state, existing before) {
    std::string second = folder + "/second-name";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(target_path());
        fs::remove(second);
        if (before != existing::none) {
            FILE* file = std::fopen(target_path().c_str(), "wb");
            std::fputs("old save", file);
            std::fclose(file);
        }
        if (before == existing::hard_linked)
            fs::create_hard_link(target_path(), second);
        state.ResumeTiming();

        save_target target;
        save_open_refusal refusal;
        FILE* received = open_save_target(target_path().c_str(), &target, &refusal);
        write_download(received);
        if (commit_save_target(received, &target) != SAVE_COMMITTED)
            state.SkipWithError("the save was not committed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(DOWNLOAD_BYTES));
}

void save_new_file(benchmark::State& state) {
    save(state, existing::none);
}
void save_by_rename(benchmark::State& state) {
    save(state, existing::own_file);
}
void save_in_place(benchmark::State& state) {
    save(state, existing::hard_linked);
}

BENCHMARK(plain_write)->Unit(benchmark::kMillisecond);
BENCHMARK(plain_write_synced)->Unit(benchmark::kMillisecond);
BENCHMARK(save_new_file)->Unit(benchmark::kMillisecond);
BENCHMARK(save_by_rename)->Unit(benchmark::kMillisecond);
BENCHMARK(save_in_place)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    download.resize(DOWNLOAD_BYTES);
    uint32_t x = 1;
    for (uint8_t& b : download) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    std::string pattern = (fs::temp_directory_path() / "cd64-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    folder = pattern;

    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n16 MiB download, in %s\n", folder.c_str());
    std::printf("%-16s %14s %20s\n", "", "x plain write", "x plain write+fsync");
    for (const char* name : {"save_new_file", "save_by_rename", "save_in_place"})
        std::printf("%-16s %14.2f %20.2f\n", name, reporter.ratio(name, "plain_write"),
                    reporter.ratio(name, "plain_write_synced"));
    fs::remove_all(folder);
    benchmark::Shutdown();
    return 0;
}
