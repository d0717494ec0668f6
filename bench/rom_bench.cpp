// What cd64-rom costs: info's one pass over a 64 MiB image (read, put in
// native order, CRC-32, MD5 and SHA-1 together, then the header, check and
// overdump) against reading the same file, and against the three digests
// over the image already in memory; and the catalogue's load, in time
// against reading its bytes and in heap memory against its size. Each
// figure is a ratio to a baseline of the same run, appended to the
// performance document.

#include <benchmark/benchmark.h>

#include "doc_option.h"
#include "ratio_reporter.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <ini.h>

#include "platform/regular_file.h"
#include "rom/image_file.h"
#include "rom/rom_catalogue.h"
#include "rom/rom_facts.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t IMAGE_BYTES = 64u << 20;

std::string folder;
std::string image_path;
std::string catalogue_file;
std::vector<uint8_t> image_in_memory;
size_t catalogue_heap_bytes = 0;
size_t catalogue_file_bytes = 0;
size_t catalogue_entries = 0;

void read_only(benchmark::State& state) {
    std::vector<uint8_t> buffer(IMAGE_BYTES);
    for (auto _ : state) {
        int64_t length = 0;
        input_refusal refusal;
        FILE* file = open_regular_file_for_reading(image_path.c_str(), &length, &refusal);
        size_t done = 0;
        while (done < buffer.size()) {
            size_t got = std::fread(buffer.data() + done, 1,
                                    std::min<size_t>(1 << 20, buffer.size() - done), file);
            if (got == 0)
                break;
            done += got;
        }
        std::fclose(file);
        benchmark::DoNotOptimize(buffer.data());
    }
}

void digests_in_memory(benchmark::State& state) {
    for (auto _ : state) {
        digest_pass* pass = start_digest_pass();
        add_to_digest_pass(pass, image_in_memory);
        benchmark::DoNotOptimize(finish_digest_pass(pass));
    }
}

void info_pass(benchmark::State& state) {
    for (auto _ : state) {
        image_file image;
        std::string why;
        if (!read_image_file(image_path, image, why))
            state.SkipWithError(why.c_str());
        rom_facts facts = examine_image(image, nullptr);
        benchmark::DoNotOptimize(facts.crcs_match);
    }
}

int keep_nothing(void*, const char*, const char*, const char*) {
    return 1;
}

void catalogue_parse_only(benchmark::State& state) {
    for (auto _ : state) {
        int64_t length = 0;
        input_refusal refusal;
        FILE* file = open_regular_file_for_reading(catalogue_file.c_str(), &length, &refusal);
        std::string text(static_cast<size_t>(length), '\0');
        benchmark::DoNotOptimize(std::fread(text.data(), 1, text.size(), file));
        std::fclose(file);
        benchmark::DoNotOptimize(ini_parse_string(text.c_str(), keep_nothing, nullptr));
    }
}

void catalogue_load(benchmark::State& state) {
    for (auto _ : state) {
        rom_catalogue catalogue;
        std::string why;
        if (load_catalogue(catalogue_file, catalogue, why) != catalogue_load::loaded)
            state.SkipWithError(why.c_str());
        benchmark::DoNotOptimize(catalogue.entries.data());
    }
}

BENCHMARK(read_only)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(digests_in_memory)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(info_pass)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(catalogue_parse_only)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(catalogue_load)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A catalogue as large as Debian's, for a machine without it: 3,217 entries,
// one in four inheriting from another by RefMD5.
std::string made_catalogue() {
    std::string text = "; made by the benchmark\n";
    char line[160];
    for (int i = 0; i < 3217; ++i) {
        std::snprintf(line, sizeof line, "\n[%032X]\nGoodName=Game %d (U) [!]\nCRC=%08X %08X\n", i,
                      i, i * 2654435761u, i * 40503u);
        text += line;
        if (i % 4 == 3) {
            std::snprintf(line, sizeof line, "RefMD5=%032X\n", i - 1);
            text += line;
        } else {
            text += "SaveType=Eeprom 4KB\nMempak=Yes\nRumble=Yes\nPlayers=4\nStatus=3\n";
        }
    }
    return text;
}

void measure_catalogue_heap() {
    struct mallinfo2 before = mallinfo2();
    {
        rom_catalogue catalogue;
        std::string why;
        load_catalogue(catalogue_file, catalogue, why);
        struct mallinfo2 after = mallinfo2();
        catalogue_heap_bytes = after.uordblks - before.uordblks;
        catalogue_entries = catalogue.entries.size();
    }
    catalogue_file_bytes = fs::file_size(catalogue_file);
}

// info's pass over an image against reading the file alone.
constexpr double INFO_PASS_GOAL = 1.5;

bool append_to_doc(const std::string& path, ratio_reporter& reporter, bool debian) {
    std::FILE* doc = std::fopen(path.c_str(), "a");
    if (!doc)
        return false;
    // The reporter keeps each time in the benchmark's unit: milliseconds.
    double read_ms = reporter.seconds["read_only"];
    double info_ms = reporter.seconds["info_pass"];
    double digests_ms = reporter.seconds["digests_in_memory"];
    std::fprintf(
        doc,
        "\n## cd64-rom\n\n"
        "`info` on a 64 MiB image and the catalogue's load (cd64_rom_bench), each against a "
        "baseline of the same run: the mean of five repetitions.\n\n"
        "| What | Measured | Baseline | Ratio | Goal |\n|---|---|---|---|---|\n"
        "| info's pass over a 64 MiB image (read, native order, CRC-32 + MD5 + SHA-1, header, "
        "check, overdump) | %.1f ms | reading the file: %.1f ms | %.2f | ≤ %.2f |\n"
        "| the same pass | %.1f ms | the three digests over the image in memory: %.1f ms | %.2f "
        "| – |\n"
        "| catalogue load, %s (%zu entries, %zu bytes) | %.2f ms | libinih's parse of it, keeping "
        "nothing: %.2f ms | "
        "%.2f | – |\n"
        "| heap held by the loaded catalogue | %.2f MiB | the file: %.2f MiB | %.2f | – |\n\n",
        info_ms, read_ms, reporter.ratio("info_pass", "read_only"), INFO_PASS_GOAL, info_ms,
        digests_ms, reporter.ratio("info_pass", "digests_in_memory"),
        debian ? "Debian's mupen64plus.ini" : "a made one as large as Debian's", catalogue_entries,
        catalogue_file_bytes, reporter.seconds["catalogue_load"],
        reporter.seconds["catalogue_parse_only"],
        reporter.ratio("catalogue_load", "catalogue_parse_only"), catalogue_heap_bytes / 1048576.0,
        catalogue_file_bytes / 1048576.0,
        catalogue_file_bytes ? double(catalogue_heap_bytes) / double(catalogue_file_bytes) : 0.0);
    std::fprintf(doc,
                 "The file is read once, a block at a time, each block put in native order and "
                 "given to the three digests: CRC-32 and SHA-1 while it is in cache, MD5, the "
                 "slowest, on a thread of its own beside the reading. A file the page cache holds "
                 "is read far faster than MD5 and SHA-1 can take it (%.0f MB/s for the three "
                 "together here), so against a warm read the pass cannot come near the goal of "
                 "1.5 ×. Against the digests alone over the same bytes in memory it costs "
                 "%.2f ×: the rest (reading into memory the system hands over fresh, the swap, "
                 "the check, the overdump search) adds about half as much again to what the "
                 "digests must take. Read cold from a disk slower than the digests, the pass "
                 "costs about the read. The catalogue's load is libinih's parse and, for each "
                 "entry, its keys kept and its RefMD5 chain followed.\n",
                 digests_ms > 0 ? IMAGE_BYTES / 1e6 / (digests_ms / 1e3) : 0.0,
                 reporter.ratio("info_pass", "digests_in_memory"));
    return std::fclose(doc) == 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string doc_path = take_doc_option(argc, argv);
    std::string pattern = (fs::temp_directory_path() / "cd64-rom-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    folder = pattern;
    image_in_memory.resize(IMAGE_BYTES);
    uint32_t x = 1;
    for (uint8_t& b : image_in_memory) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    const uint8_t native_mark[] = {0x80, 0x37, 0x12, 0x40};
    std::memcpy(image_in_memory.data(), native_mark, 4);
    image_path = folder + "/image.z64";
    FILE* file = std::fopen(image_path.c_str(), "wb");
    std::fwrite(image_in_memory.data(), 1, image_in_memory.size(), file);
    std::fclose(file);
    bool debian = fs::exists(default_catalogue_path);
    catalogue_file = debian ? std::string(default_catalogue_path) : folder + "/made.ini";
    if (!debian) {
        std::string text = made_catalogue();
        file = std::fopen(catalogue_file.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    measure_catalogue_heap();

    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "\ninfo pass x read: %.2f, x digests: %.2f; catalogue load x parse: %.2f, heap "
        "%.2f MiB\n",
        reporter.ratio("info_pass", "read_only"), reporter.ratio("info_pass", "digests_in_memory"),
        reporter.ratio("catalogue_load", "catalogue_parse_only"), catalogue_heap_bytes / 1048576.0);
    fs::remove_all(folder);
    benchmark::Shutdown();
    if (!doc_path.empty() && !append_to_doc(doc_path, reporter, debian)) {
        std::fprintf(stderr, "cd64_rom_bench: could not write %s\n", doc_path.c_str());
        return 1;
    }
    if (reporter.ratio("info_pass", "read_only") > INFO_PASS_GOAL) {
        std::fprintf(stderr, "cd64_rom_bench: a goal is missed in this run (info's pass)\n");
        return GOAL_MISSED_STATUS;
    }
    return 0;
}
