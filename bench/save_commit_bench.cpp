// SPDX-License-Identifier: GPL-3.0-or-later
// What a save costs on disk beyond writing its bytes: a 16 MiB download
// (a cartridge dump) received and put in place as a new file, by rename over
// the user's file, and by a copy in place over a hard-linked file, against
// writing the same bytes straight into the file, with and without fsync.
// After the runs each is printed as a ratio to those two baselines,
// measured in the same run on the same machine.

#include <benchmark/benchmark.h>

#include "doc_option.h"
#include "ratio_reporter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/file_replace.h"

namespace {

namespace fs = std::filesystem;

// Times three ways for a save to land against two plain writes of the same bytes. The three differ
// only in what save puts at the target path before each iteration; the open, write and commit that
// follow are the same calls. main fills the shared download buffer and makes the folder before the
// benchmarks run, and the reporter carries the times to the console table and the document under
// the benchmarks' names.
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
        // From the second iteration on the file already exists, so truncating the old 16 MiB is
        // part of the time.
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
        // fsync covers only what the kernel has been given; without the flush, bytes still in the
        // stdio buffer would miss it.
        std::fflush(file);
        fsync(fileno(file));
        std::fclose(file);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(DOWNLOAD_BYTES));
}

// What stands at the target path before a save: nothing, an old file with one name, or an old file
// with a second name, which makes its link count 2.
enum class existing { none, own_file, hard_linked };

void save(benchmark::State& state, existing before) {
    std::string second = folder + "/second-name";
    for (auto _ : state) {
        state.PauseTiming();
        // The iteration before left its save here. The second name must go too, as
        // create_hard_link throws when the name it is to make exists; remove merely returns false
        // when there is nothing to remove.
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
        // The commit is inside the timed part, and the stream is handed to it rather than closed
        // here.
        if (commit_save_target(received, &target) != SAVE_COMMITTED)
            state.SkipWithError("the save was not committed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(DOWNLOAD_BYTES));
}

// Each state has a function of its own because BENCHMARK names the benchmark after the function,
// and the reporter files the time under that name.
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

// Appends the figures to the performance document: the section its reader
// looks for after the tool's own table.
bool append_to_doc(const std::string& path, ratio_reporter& reporter) {
    std::FILE* doc = std::fopen(path.c_str(), "a");
    if (!doc)
        return false;
    std::fprintf(doc, "\n## Saves on disk\n\n"
                      "What putting a received 16 MiB save in place costs, against writing the "
                      "same bytes to a new file in the same run (cd64_save_bench).\n\n"
                      "| way the save lands | x plain write | x plain write + fsync |\n"
                      "|---|---|---|\n");
    // The first of each pair is the reporter's key and must match the function's name exactly; one
    // that does not match would print 0.00.
    const std::pair<const char*, const char*> ways[] = {
        {"save_new_file", "a new file, renamed into place"},
        {"save_by_rename", "over the user's own file, by rename"},
        {"save_in_place", "over a hard-linked file, copied in place"},
    };
    for (const auto& [name, way] : ways)
        std::fprintf(doc, "| %s | %.2f | %.2f |\n", way, reporter.ratio(name, "plain_write"),
                     reporter.ratio(name, "plain_write_synced"));
    std::fprintf(doc, "\nEvery way syncs the bytes before the run reports success, so it costs "
                      "about what a synced write does; the copy in place writes the bytes "
                      "twice. A 16 MiB dump over either link takes minutes: neither shows.\n");
    return std::fclose(doc) == 0;
}

int main(int argc, char** argv) {
    std::string doc_path = take_doc_option(argc, argv);
    download.resize(DOWNLOAD_BYTES);
    uint32_t x = 1;
    // A fixed seed gives the same bytes in each run, beginning with 0xC6. Varied bytes also leave
    // a filesystem that compresses little to gain, which a buffer of zeros would not.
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

    // The folder is printed because the ratios hold for the filesystem it is on: where temporary
    // files are kept in memory, fsync costs next to nothing.
    std::printf("\n16 MiB download, in %s\n", folder.c_str());
    std::printf("%-16s %14s %20s\n", "", "x plain write", "x plain write+fsync");
    for (const char* name : {"save_new_file", "save_by_rename", "save_in_place"})
        std::printf("%-16s %14.2f %20.2f\n", name, reporter.ratio(name, "plain_write"),
                    reporter.ratio(name, "plain_write_synced"));
    fs::remove_all(folder);
    benchmark::Shutdown();
    if (!doc_path.empty() && !append_to_doc(doc_path, reporter)) {
        std::fprintf(stderr, "cd64_save_bench: could not write %s\n", doc_path.c_str());
        return 1;
    }
    return 0;
}
