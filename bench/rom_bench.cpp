// SPDX-License-Identifier: GPL-3.0-or-later
// What cd64-rom costs: info's one pass over a 64 MiB image (read, put in
// native order, CRC-32, MD5 and SHA-1 together, then the header, check and
// overdump) against the MD5 alone of the same file read a block at a time,
// as md5sum takes it, and against reading it; the peak memory of a process
// making that pass over images of 64 and 256 MiB, against one that makes
// none; and the catalogue's load, in time against reading its bytes and in
// heap memory against its size. Each figure is a ratio to a baseline of the
// same run, appended to the performance document.

#include <benchmark/benchmark.h>

#include "doc_option.h"
#include "ratio_reporter.h"

#include <malloc.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// Writes pseudo-random ROM images and, unless an installed catalogue exists, a made one into a
// temporary folder, then takes the heap and peak-memory figures before the timed benchmarks begin.
// The benchmarks find their inputs through the paths held in the variables here, so main must set
// those first. Times reach the ratios through the reporter's map, under the names of the functions
// given to BENCHMARK, while the memory figures stay in these variables. The folder is removed once
// the runs end; the document and the goal check then work from stored figures only.
constexpr size_t IMAGE_BYTES = 64u << 20;

std::string folder;
std::string image_path;
std::string catalogue_file;
std::vector<uint8_t> image_in_memory;
size_t catalogue_heap_bytes = 0;
size_t catalogue_file_bytes = 0;
size_t catalogue_entries = 0;
std::string large_image_path;
constexpr size_t LARGE_IMAGE_BYTES = 256u << 20;
// The three peaks are in bytes, and 0 also stands for a child that failed. The document shows the
// two info peaks less this one.
double peak_at_start = 0;
double peak_info_64 = 0;
double peak_info_256 = 0;

// Reads the whole image into a buffer allocated before the loop, so the allocation and its zero
// fill are not timed; opening and closing the file are.
void read_only(benchmark::State& state) {
    std::vector<uint8_t> buffer(IMAGE_BYTES);
    for (auto _ : state) {
        int64_t length = 0;
        input_refusal refusal;
        FILE* file = open_regular_file_for_reading(image_path.c_str(), &length, &refusal);
        size_t done = 0;
        // At most 1 MiB is asked for at a time, which makes 64 full reads for the 64 MiB image.
        // The minimum keeps the last one inside the buffer, and a read of 0 bytes ends the loop if
        // the file is shorter.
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

// What md5sum does: the file read a block at a time, each block given to MD5.
void md5_alone(benchmark::State& state) {
    std::vector<uint8_t> buffer(1 << 20);
    for (auto _ : state) {
        int64_t length = 0;
        input_refusal refusal;
        FILE* file = open_regular_file_for_reading(image_path.c_str(), &length, &refusal);
        EVP_MD_CTX* md5 = EVP_MD_CTX_new();
        EVP_DigestInit_ex(md5, EVP_md5(), nullptr);
        // The last block may be short, so MD5 is given got bytes and not the buffer's size.
        for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;)
            EVP_DigestUpdate(md5, buffer.data(), got);
        unsigned char digest[16];
        EVP_DigestFinal_ex(md5, digest, nullptr);
        EVP_MD_CTX_free(md5);
        std::fclose(file);
        benchmark::DoNotOptimize(digest);
    }
}

// Shared by the timed benchmark and the forked memory runs, so it has the signature peak_memory_of
// expects. A failure exits with status 1: in a benchmark that ends the program, in a forked child
// it is the non-zero status that peak_memory_of turns into 0.
void info_of(const std::string& path) {
    image_file image;
    std::string why;
    if (!read_image_file(path, image, why, image_keeping::head)) {
        std::fprintf(stderr, "cd64_rom_bench: %s: %s\n", path.c_str(), why.c_str());
        std::exit(1);
    }
    rom_facts facts = examine_image(image, nullptr);
    benchmark::DoNotOptimize(facts.crcs_match);
}

void info_pass(benchmark::State& state) {
    for (auto _ : state)
        info_of(image_path);
}

// The peak resident memory, in bytes, of a process of this program that
// runs work and ends: its start and this program's own pages, with what
// work adds to them.
double peak_memory_of(void (*work)(const std::string&), const std::string& path) {
    // Output still buffered at the fork would exist in both processes, and info_of's exit on
    // failure would write the child's copy as well.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        if (work)
            work(path);
        // _exit leaves without running the exit handlers and static destructors the child
        // inherited from the benchmark program.
        _exit(0);
    }
    int status = 0;
    struct rusage usage {};
    // wait4 gives the usage of this one child. getrusage for children would give the largest of
    // those already waited for, so a small run after a large one would be hidden.
    if (child < 0 || wait4(child, &status, 0, &usage) != child || status != 0)
        return 0;
    // Linux counts ru_maxrss in KiB: 8192 there becomes 8388608 bytes, or 8 MiB.
    return double(usage.ru_maxrss) * 1024;
}

// inih takes a non-zero return as success; 0 would make ini_parse_string report an error for the
// line.
int keep_nothing(void*, const char*, const char*, const char*) {
    return 1;
}

// The baseline for catalogue_load: the file is opened, read whole and parsed with a handler that
// stores nothing, so a ratio above 1 shows what load_catalogue adds to that.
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

// The catalogue is built and destroyed inside the loop, so freeing its entries is part of the
// time.
void catalogue_load(benchmark::State& state) {
    for (auto _ : state) {
        rom_catalogue catalogue;
        std::string why;
        if (load_catalogue(catalogue_file, catalogue, why) != catalogue_load::loaded)
            state.SkipWithError(why.c_str());
        benchmark::DoNotOptimize(catalogue.entries.data());
    }
}

// With five repetitions reported as aggregates only, the reporter stores the row named mean. Its
// key is the bare function name, without the repetition suffix, so these names must stay in step
// with the strings given to ratio and seconds; a name that does not match reads as 0.
BENCHMARK(read_only)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(md5_alone)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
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
        // The products are unsigned and wrap modulo 2^32. For i = 3 the section name is 31 zeros
        // and a 3, and the CRC line holds DAA66D13 0001DAA5.
        std::snprintf(line, sizeof line, "\n[%032X]\nGoodName=Game %d (U) [!]\nCRC=%08X %08X\n", i,
                      i, i * 2654435761u, i * 40503u);
        text += line;
        // Entry 3 refers to entry 2, entry 7 to entry 6, and so on up to 3215. The entry referred
        // to comes earlier and has settings of its own, so each chain is one step long.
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
        // Read inside the block, while the catalogue is alive; after the closing brace its memory
        // would be freed and the difference would say nothing of its size.
        struct mallinfo2 after = mallinfo2();
        catalogue_heap_bytes = after.uordblks - before.uordblks;
        catalogue_entries = catalogue.entries.size();
    }
    catalogue_file_bytes = fs::file_size(catalogue_file);
}

// info's pass over an image against MD5 alone of the file, and the most a
// process making it may hold at any image size.
constexpr double INFO_PASS_GOAL = 1.10;
// main compares this with the child's whole peak, its start-up pages included, not with the
// increase over peak_at_start that the table shows beside it.
constexpr double INFO_MEMORY_GOAL_BYTES = 16.0 * 1048576;

bool append_to_doc(const std::string& path, ratio_reporter& reporter, bool debian) {
    std::FILE* doc = std::fopen(path.c_str(), "a");
    if (!doc)
        return false;
    // The reporter keeps each time in the benchmark's unit: milliseconds.
    double read_ms = reporter.seconds["read_only"];
    // seconds is a map, so asking for a benchmark that a filter left out gives 0, and the table
    // then shows 0.0 ms.
    double info_ms = reporter.seconds["info_pass"];
    double md5_ms = reporter.seconds["md5_alone"];
    constexpr double mib = 1048576.0;
    std::fprintf(
        doc,
        "\n## cd64-rom\n\n"
        "`info` on a 64 MiB image and the catalogue's load (cd64_rom_bench), each against a "
        "baseline of the same run: the mean of five repetitions; peak memory as the kernel "
        "counts a process's resident pages.\n\n"
        "| What | Measured | Baseline | Ratio | Goal |\n|---|---|---|---|---|\n"
        "| info's pass over a 64 MiB image (read, native order, CRC-32 + MD5 + SHA-1, header, "
        "check, overdump) | %.1f ms | MD5 alone of the file read a block at a time, as "
        "md5sum does: %.1f ms | %.2f | ≤ %.2f |\n"
        "| the same pass | %.1f ms | reading the file: %.1f ms | %.2f | – |\n"
        "| peak memory of a process making the pass over 64 MiB | %.1f MiB | the same process "
        "making none: %.1f MiB | +%.1f MiB | ≤ %.0f MiB |\n"
        "| peak memory of a process making the pass over 256 MiB (the 64 MiB image four times: an "
        "overdump, its tail compared again) | %.1f MiB | the same process "
        "making none: %.1f MiB | +%.1f MiB | ≤ %.0f MiB |\n"
        "| catalogue load, %s (%zu entries, %zu bytes) | %.2f ms | libinih's parse of it, keeping "
        "nothing: %.2f ms | "
        "%.2f | – |\n"
        "| heap held by the loaded catalogue | %.2f MiB | the file: %.2f MiB | %.2f | – |\n\n",
        info_ms, md5_ms, reporter.ratio("info_pass", "md5_alone"), INFO_PASS_GOAL, info_ms, read_ms,
        reporter.ratio("info_pass", "read_only"), peak_info_64 / mib, peak_at_start / mib,
        (peak_info_64 - peak_at_start) / mib, INFO_MEMORY_GOAL_BYTES / mib, peak_info_256 / mib,
        peak_at_start / mib, (peak_info_256 - peak_at_start) / mib, INFO_MEMORY_GOAL_BYTES / mib,
        debian ? "Debian's mupen64plus.ini" : "a made one as large as Debian's", catalogue_entries,
        catalogue_file_bytes, reporter.seconds["catalogue_load"],
        reporter.seconds["catalogue_parse_only"],
        reporter.ratio("catalogue_load", "catalogue_parse_only"), catalogue_heap_bytes / mib,
        catalogue_file_bytes / mib,
        catalogue_file_bytes ? double(catalogue_heap_bytes) / double(catalogue_file_bytes) : 0.0);
    std::fprintf(
        doc,
        "The file is read once, a block of 1 MiB at a time, into a ring of three buffers: "
        "each block is put in native order, its CRC-32 taken and the overdump search's "
        "summary of it made (its CRC, whether it is all 0x00 or all 0xFF) on the "
        "reading thread, with its SHA-1, while MD5 takes the blocks before it on a "
        "thread of its own. MD5 must take the blocks one after the other and is the "
        "slowest, so the pass costs what MD5 alone costs (%.2f × here) and whatever the "
        "machine's load takes from its two threads. Only the image's head is kept (0x101000 "
        "bytes: what the header, the boot code and its check read), so the memory does "
        "not grow with the image; an overdump's tail is compared again, a block at a time, only "
        "where the "
        "blocks' CRCs say it may repeat. The catalogue's load is libinih's parse and, for "
        "each entry, its keys kept and its RefMD5 chain followed once.\n",
        reporter.ratio("info_pass", "md5_alone"));
    // fclose writes out what is still buffered, so a full disk may first show here; main then
    // reports the document as not written.
    return std::fclose(doc) == 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string doc_path = take_doc_option(argc, argv);
    std::string pattern = (fs::temp_directory_path() / "cd64-rom-bench-XXXXXX").string();
    // mkdtemp writes the name it chose over the six X's in place, so pattern holds the real folder
    // afterwards.
    if (!mkdtemp(pattern.data()))
        return 1;
    folder = pattern;
    image_in_memory.resize(IMAGE_BYTES);
    uint32_t x = 1;
    // A linear congruential generator with a fixed seed, so each run gets the same image. The
    // first step makes x 0x41C67EA6, whose bits 16 to 23 give the byte 0xC6; the lowest bits are
    // passed over because they repeat with short periods.
    for (uint8_t& b : image_in_memory) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    // The first four bytes of a Nintendo 64 image in native byte order, put over the generated
    // ones so that the file starts as a ROM does.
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
    // A larger image than any cartridge: the memory must not grow with it.
    large_image_path = folder + "/large.z64";
    file = std::fopen(large_image_path.c_str(), "wb");
    // Four writes of the 64 MiB image, at 0, 64, 128 and 192 MiB, so the file repeats itself
    // exactly.
    for (size_t done = 0; done < LARGE_IMAGE_BYTES; done += image_in_memory.size())
        std::fwrite(image_in_memory.data(), 1, image_in_memory.size(), file);
    std::fclose(file);
    // Swapping with an empty vector gives the 64 MiB back, where clear would keep the capacity. It
    // must come before the forks: a child inherits the parent's resident pages, and these alone
    // would put its peak above the 16 MiB goal.
    std::vector<uint8_t>().swap(image_in_memory);
    // Measured before the benchmarks run, since memory they leave resident in this process would
    // count in each child's peak.
    peak_at_start = peak_memory_of(nullptr, image_path);
    peak_info_64 = peak_memory_of(info_of, image_path);
    peak_info_256 = peak_memory_of(info_of, large_image_path);

    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\ninfo pass x md5 alone: %.2f, x read: %.2f; peak memory %.1f MiB at 64 MiB, "
                "%.1f MiB at 256 MiB, %.1f MiB without a pass; catalogue load x parse: %.2f, heap "
                "%.2f MiB\n",
                reporter.ratio("info_pass", "md5_alone"), reporter.ratio("info_pass", "read_only"),
                peak_info_64 / 1048576.0, peak_info_256 / 1048576.0, peak_at_start / 1048576.0,
                reporter.ratio("catalogue_load", "catalogue_parse_only"),
                catalogue_heap_bytes / 1048576.0);
    fs::remove_all(folder);
    benchmark::Shutdown();
    if (!doc_path.empty() && !append_to_doc(doc_path, reporter, debian)) {
        std::fprintf(stderr, "cd64_rom_bench: could not write %s\n", doc_path.c_str());
        return 1;
    }
    // The document is already written here, so a run that misses a goal is still recorded. If a
    // filter left out either benchmark the ratio is 0, and the time goal does not count as missed.
    if (reporter.ratio("info_pass", "md5_alone") > INFO_PASS_GOAL ||
        std::max(peak_info_64, peak_info_256) > INFO_MEMORY_GOAL_BYTES) {
        std::fprintf(stderr, "cd64_rom_bench: a goal is missed in this run (info's pass)\n");
        return GOAL_MISSED_STATUS;
    }
    return 0;
}
