// SPDX-License-Identifier: GPL-3.0-or-later
// Every benchmark of the tool in one run, and the table of docs/performance.md
// made of them:
//
//   cd64_bench [--doc=PATH] [Google Benchmark options]
//
// Each figure is a ratio against a baseline measured in the same run.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <thread>

#include "bench_builds.h"
#include "bench_files.h"
#include "bench_results.h"
#include "doc_option.h"
#include "patch_load_bench.h"
#include "patch_stream_bench.h"
#include "upload_bench.h"

namespace {

// Generates a ROM and several sets of patches, registers benchmarks over them, runs them, and
// turns the results into rows and notes for the performance document. The reporter stores the
// fastest repetition of each benchmark in bench_results under its function name. The row builders
// afterwards look results up by those names, so a name has to be the same where it is registered
// and where it is read. Rows can therefore be built only after RunSpecifiedBenchmarks has
// returned. The exit status tells apart a table written, a failure and a missed goal.
constexpr uint32_t MIB = 1u << 20;
// Also the divisor that turns the seconds of a whole run into time per byte: 0.0671 s over
// 67,108,864 bytes is 1.00 ns/byte.
constexpr uint32_t ROM_LENGTH = 64 * MIB;
// The row labels say "four" in words, and load_row divides by this to give the mean file size, so
// a change here has to reach the texts too.
constexpr int PATCHES = 4;
constexpr uint32_t SMALL_ROM_LENGTH = 64 * 1024;

// Every benchmark runs this many times; its figure is the fastest, the one
// least disturbed by whatever else the machine was doing.
constexpr int REPETITIONS = 5;
constexpr const char* REPETITIONS_FLAG = "--benchmark_repetitions";

// Keeps what Google Benchmark reports of every benchmark, as it prints it:
// of its repetitions, the fastest.
class collecting_reporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregates such as the mean and the median arrive through the same call and are not
            // repetitions. Runs without iterations would divide by zero, and a failed run must not
            // count as a fast one.
            if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred)
                continue;
            // The accumulated time covers all iterations of the repetition, so 3 s over 4
            // iterations is 0.75 s.
            double seconds = run.real_accumulated_time / double(run.iterations);
            // The function name is the same for each repetition, so they share one entry. The flag
            // is true when the entry was just made, and then the time is taken without comparing
            // it with a value nobody measured.
            auto [found, first] = bench_results.try_emplace(run.run_name.function_name);
            bench_result& r = found->second;
            if (!first && r.seconds <= seconds)
                continue;
            r.seconds = seconds;
            // Counters are taken along with the time, so that accesses per second are worked out
            // from one and the same repetition.
            for (const auto& [name, counter] : run.counters)
                r.counters[name] = counter.value;
        }
    }
};

std::string format(const char* pattern, double value) {
    char text[96];
    // The pattern must hold exactly one conversion, for a double. Text beyond 95 characters is cut
    // off by snprintf, not written past the buffer.
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string machine_description() {
    std::string model = "an unknown processor";
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);)
        if (line.rfind("model name", 0) == 0) {
            // Skips the colon and the space after it. Where the file cannot be opened or has no
            // such line, the default text stays.
            model = line.substr(line.find(':') + 2);
            break;
        }
    char date[32];
    std::time_t now = std::time(nullptr);
    // The date is in UTC, so it can differ from the local one around midnight.
    std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&now));
    return std::string(date) + ", " + model + " (" +
           std::to_string(std::thread::hardware_concurrency()) + " threads), " + "compiled by " +
           __VERSION__;
}

// The totals run over all files in paths; the memory allowance and the labels are worked out from
// them.
struct patch_set {
    std::vector<std::string> paths;
    uint64_t records = 0;
    uint64_t bytes = 0;
};

void add_file(patch_set& set, const std::string& path, const ips_records_file& file) {
    // write_bytes ends the program on failure, so a path that gets into the set names a complete
    // file.
    write_bytes(path, file.bytes);
    set.paths.push_back(path);
    set.records += file.records;
    set.bytes += file.bytes.size();
}

// Four files of the layout, the n-th starting n * stagger bytes further on
// and seeded apart; and the same records shuffled.
void make_four(const bench_folder& folder, const std::string& stem, ips_layout layout,
               uint32_t stagger, patch_set& in_order, patch_set& shuffled) {
    for (int n = 0; n < PATCHES; ++n) {
        ips_layout one = layout;
        // With a stagger of 5 and records every 16 bytes, the files start at 0, 5, 10 and 15.
        // Records of 6 to 16 bytes then overlap those of the other files, though none overlaps
        // within its own file.
        one.first = layout.first + uint32_t(n) * stagger;
        one.seed = layout.seed + uint32_t(n);
        ips_records_file file = ips_in_order(one);
        add_file(in_order, folder / (stem + std::to_string(n) + ".ips"), file);
        // Shuffling keeps the records and the bytes they take, so both sets have the same totals
        // and differ in order alone.
        add_file(shuffled, folder / (stem + std::to_string(n) + "-shuffled.ips"),
                 ips_shuffled(file, one.seed));
    }
}

std::string mib(double bytes) {
    return format("%.1f MiB", bytes / MIB);
}

std::string records_text(uint64_t records) {
    // 1,250,000 gives "1.25 M records" and 512,000 gives "512k records".
    return records >= 1000000 ? format("%.2f M records", double(records) / 1e6)
                              : format("%.0fk records", double(records) / 1e3);
}

// set is the name the benchmarks were registered under, and it also ends the row's label. The
// files serve the label only; the times come from the stored results.
bench_row load_row(const std::string& set, const patch_set& files, double goal,
                   const std::string& why) {
    const bench_result& load = result_of("patch_load/load/" + set);
    const bench_result& read = result_of("patch_load/read/" + set);
    return {.what = "Patch load, four IPS files of " + mib(double(files.bytes) / PATCHES) + " (" +
                    records_text(files.records) + "), " + set,
            .measured = format("%.1f ms", load.seconds * 1e3),
            .baseline = "reading the files: " + format("%.1f ms", read.seconds * 1e3),
            .ratio = load.seconds / read.seconds,
            .goal = goal,
            .why_missed = why};
}

// what picks the benchmark and label is the wording for the table. The ratio is taken from
// whole-run seconds, so ROM_LENGTH affects the printed figures but not the ratio.
bench_row upload_row(const char* build, const char* what, const std::string& label, double goal,
                     const std::string& why) {
    const bench_result& run = result_of(upload_benchmark_name(build, what));
    const bench_result& loop = result_of(upload_benchmark_name(build, "port_loop"));
    return {.what = "-loadrom, " + std::string(build) + " build, 64 MiB ROM, " + label,
            .measured = format("%.2f ns/byte", run.seconds * 1e9 / ROM_LENGTH),
            .baseline = "the same port accesses alone: " +
                        format("%.2f ns/byte", loop.seconds * 1e9 / ROM_LENGTH),
            .ratio = run.seconds / loop.seconds,
            .goal = goal,
            .why_missed = why};
}

double peak_of(const std::string& name) {
    return counter_of(result_of(name), "peak_rss_bytes");
}

// The goal: no more than 1.1 times the patch files' bytes and 32 bytes per
// record above the same run without patches.
bench_row memory_row(const std::string& label, const std::string& with, const patch_set& files,
                     const std::string& why) {
    // The run without patches is that of the first build, so the benchmark named by with has to be
    // one of the same build for the difference to mean the patches alone.
    double without = peak_of(upload_benchmark_name(BENCH_BUILDS[0].name, "no_patch"));
    double extra = peak_of(with) - without;
    // For the long runs, 160,008 bytes and 20,000 records allow 176,009 + 640,000 = 816,009 bytes,
    // about 0.8 MiB.
    double allowed = 1.1 * double(files.bytes) + 32.0 * double(files.records);
    // Unlike the timing rows, the ratio here is not measured against the baseline shown but
    // against the allowance, which is why the goal is 1.0.
    return {.what = "Peak memory of -loadrom, 64 MiB ROM, " + label + " (" +
                    mib(double(files.bytes)) + ", " + records_text(files.records) + ")",
            .measured =
                "+" + mib(extra) + format(" (%.2f × the files)", extra / double(files.bytes)),
            .baseline = "no patch: " + mib(without) + "; allowed: +" + mib(allowed),
            .ratio = extra / allowed,
            .goal = 1.0,
            .why_missed = why};
}

// No goal is given, so these rows inform and the check at the end of main has no limit of theirs
// to apply from here.
bench_row stream_row(const char* what, const std::string& label) {
    const bench_result& run = result_of(std::string("stream/") + what);
    const bench_result& loop = result_of("stream/checksum_loop");
    return {.what = "Patched stream alone, 64 MiB ROM in memory, " + label,
            .measured = format("%.2f ns/byte", run.seconds * 1e9 / ROM_LENGTH),
            .baseline =
                "12-bit checksum loop: " + format("%.2f ns/byte", loop.seconds * 1e9 / ROM_LENGTH),
            .ratio = run.seconds / loop.seconds};
}

// Putting both counts side by side shows whether the bare loop still makes as many accesses as the
// upload it stands for. If a link routine changes and its loop does not, the two drift apart here.
std::string port_access_note(const char* build) {
    const bench_result& run = result_of(upload_benchmark_name(build, "four_patches"));
    const bench_result& loop = result_of(upload_benchmark_name(build, "port_loop"));
    auto accesses = [](const bench_result& r) {
        return format("%.0f reads", counter_of(r, "port_reads")) +
               format(" and %.0f writes", counter_of(r, "port_writes"));
    };
    return std::string("Port accesses of the ") + build +
           " build's -loadrom with four patches: " + accesses(run) +
           "; of its bare loop: " + accesses(loop) + ".";
}

} // namespace

int main(int argc, char** argv) {
    std::string doc_path;
    std::vector<char*> args;
    std::string repetitions = std::string(REPETITIONS_FLAG) + "=" + std::to_string(REPETITIONS);
    bool repetitions_given = false;
    for (int i = 0; i < argc; ++i) {
        // Left out of args, because Google Benchmark does not know this option. The 6 is the
        // length of "--doc=".
        if (std::strncmp(argv[i], "--doc=", 6) == 0) {
            doc_path = argv[i] + 6;
            continue;
        }
        // Compares just the length of the flag, so any value after it counts, and a repetition
        // count from the command line wins over the default.
        repetitions_given = repetitions_given || std::strncmp(argv[i], REPETITIONS_FLAG,
                                                              std::strlen(REPETITIONS_FLAG)) == 0;
        args.push_back(argv[i]);
    }
    // The new entry goes after the program name. It points into repetitions, which therefore has
    // to stay alive and unchanged while args is in use.
    if (!repetitions_given)
        args.insert(args.begin() + 1, repetitions.data());
    int arg_count = int(args.size());
    benchmark::Initialize(&arg_count, args.data());
    // A run of the tool loads its patches once, into memory the system hands
    // it fresh. Without this the allocator would keep the large blocks one
    // iteration frees for the next and spare both the loads and the reads
    // they are measured against the first touch of every page.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);

    // Declared in main so that it outlives the benchmarks reading from it; its destructor removes
    // the files on return.
    bench_folder folder;
    std::fprintf(stderr, "cd64_bench: making the ROM and patch files\n");
    // One image serves twice: from disk for the uploads and from memory for the stream benchmarks,
    // so both work on the same bytes.
    const byte_vector rom = bench_rom(ROM_LENGTH);
    write_bytes(folder / "game.z64", rom);
    write_bytes(folder / "small.z64", bench_rom(SMALL_ROM_LENGTH));

    patch_set big, big_shuffled, upload, upload_shuffled, long_runs;
    // A literal takes 16 bytes on average and a run 8, so a slot takes about 15.2. Over the
    // 1,048,576 slots that makes about 15.2 MiB, and the offsets run out before the 16 MiB size
    // limit.
    make_four(folder, "big",
              {.file_size = 16 * MIB,
               .first = 0,
               .spacing = 16,
               .min_length = 6,
               .max_length = 16,
               .seed = 100},
              5, big, big_shuffled);
    // Here the size limit ends each file: at about 32.75 bytes a slot, the 131,072 slots would
    // need some 4.29 million bytes, more than 4 MiB.
    make_four(folder, "small",
              {.file_size = 4 * MIB,
               .first = 0,
               .spacing = 128,
               .min_length = 1,
               .max_length = 60,
               .seed = 200},
              37, upload, upload_shuffled);
    // Runs of 65,535 bytes placed 800 apart lie up to 82 deep, which makes this small file a hard
    // case for memory.
    add_file(long_runs, folder / "runs.ips", ips_long_runs(20000, 800));

    // The set names return in load_row and in the notes as part of the benchmark names, so they
    // have to be spelled the same there.
    register_patch_load_benchmarks("in order", big.paths);
    register_patch_load_benchmarks("shuffled", big_shuffled.paths);
    register_stream_benchmarks(rom, upload.paths);
    // Joining with an empty name gives the folder's path with a slash at its end, so a file name
    // can be appended directly.
    register_upload_benchmarks({.scratch = folder / "",
                                .rom = folder / "game.z64",
                                .rom_length = ROM_LENGTH,
                                .patches = upload.paths,
                                .shuffled_patches = upload_shuffled.paths,
                                .long_runs = long_runs.paths[0],
                                .small_rom = folder / "small.z64",
                                .small_rom_length = SMALL_ROM_LENGTH});

    // The reporter writes into bench_results, and each result_of below depends on that having
    // happened.
    collecting_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const bench_result& read_touched = result_of("patch_load/read_touched/in order");
    const bench_result& read_fresh = result_of("patch_load/read/in order");
    std::vector<std::string> notes = {
        "Patch loading is measured as a run of the tool has it: the files are read into memory "
        "the system hands over fresh, and the baseline reads them the same way. On this machine "
        "the first touch of each page is most of that: reading the same files into memory "
        "already touched takes " +
        format("%.1f ms", read_touched.seconds * 1e3) + " instead of " +
        format("%.1f ms", read_fresh.seconds * 1e3) + ", and against that the load in order is " +
        format("%.1f ×.", result_of("patch_load/load/in order").seconds / read_touched.seconds) +
        " A load touches the block (as large as the file) and the table of 12-byte entries "
        "(about three quarters of the file for records of this size), and a shuffled one a "
        "second table "
        "for the sort."};
    // The reasons are supplied whether or not a goal is missed, since they are written before the
    // ratios are compared with anything.
    std::vector<bench_row> rows = {
        load_row("in order", big, 3.0,
                 "Both passes and the table's first touch are the time; see above."),
        load_row("shuffled", big_shuffled, 6.0,
                 "The sort deals every entry out by its highest byte through a second table "
                 "and sorts each part in the cache; see above."),
    };
    // The checksum loop is subtracted to leave what the stream itself adds. If the stream took
    // 0.134 s and the loop 0.067 s, the rest would be 1.00 ns per byte.
    const double stream_alone_no_patch =
        (result_of("stream/no_patch").seconds - result_of("stream/checksum_loop").seconds) * 1e9 /
        ROM_LENGTH;
    const double stream_alone_four =
        (result_of("stream/four_patches").seconds - result_of("stream/checksum_loop").seconds) *
        1e9 / ROM_LENGTH;
    for (int b = 0; b < BENCH_BUILD_COUNT; ++b) {
        const char* build = BENCH_BUILDS[b].name;
        // The loop's time per byte is the part no version of the tool could save, so the
        // explanations below are built on the difference from it.
        const double loop_ns =
            result_of(upload_benchmark_name(build, "port_loop")).seconds * 1e9 / ROM_LENGTH;
        // Captures by reference, which is fine because it is called within the same pass of the
        // loop, while build and loop_ns still exist.
        auto why = [&](const char* what, double stream_ns) {
            double run_ns =
                result_of(upload_benchmark_name(build, what)).seconds * 1e9 / ROM_LENGTH;
            return "The port accesses take " + format("%.2f ns", loop_ns) +
                   " per byte and the tool adds " + format("%.2f ns", run_ns - loop_ns) +
                   format(", of which the patched stream, measured alone below, is %.2f ns",
                          stream_ns) +
                   ". The rest is the upload around it: the ROM taken from its block buffer, the "
                   "loop's own checksum and progress test, the call of the link routine through "
                   "a pointer, and that routine's bounded wait (and on the card its read-back "
                   "check).";
        };
        rows.push_back(
            upload_row(build, "no_patch", "no patch", 1.5, why("no_patch", stream_alone_no_patch)));
        rows.push_back(upload_row(build, "four_patches",
                                  "four IPS patches (" + records_text(upload.records) + ")", 2.0,
                                  why("four_patches", stream_alone_four)));
        notes.push_back(port_access_note(build));
    }
    const std::string memory_why =
        "Where records overlap, the table is rebuilt into pieces while the one it comes from, "
        "the block and a heap of the records covering the current byte are all held: up to "
        "16 bytes per piece beyond the 16 per record.";
    // Memory is measured on the first build alone, matching the run without patches that
    // memory_row subtracts.
    rows.push_back(memory_row("four IPS patches in order",
                              upload_benchmark_name(BENCH_BUILDS[0].name, "four_patches"), upload,
                              memory_why));
    rows.push_back(memory_row("the same records shuffled", "memory/four_patches_shuffled",
                              upload_shuffled,
                              "The sort through a second table holds it beside the first for "
                              "the largest file."));
    rows.push_back(memory_row("one file of 20,000 overlapping runs of 65,535 bytes",
                              "memory/long_runs", long_runs, memory_why));
    rows.push_back(stream_row("no_patch", "no patch"));
    rows.push_back(stream_row("four_patches", "four patches"));
    const bench_result& sim = result_of("driver/sim");
    const bench_result& bench_port_run =
        result_of(upload_benchmark_name(BENCH_BUILDS[0].name, "no_patch"));
    // Both sides run the same build on the same ROM, so the ratio shows the cost of the simulated
    // device compared with a port that answers at once.
    rows.push_back({.what = "-loadrom, card build, 64 MiB ROM, no patch, through the simulated "
                            "CD64 in-process",
                    .measured = format("%.2f ns/byte", sim.seconds * 1e9 / ROM_LENGTH),
                    .baseline = "through the benchmark port: " +
                                format("%.2f ns/byte", bench_port_run.seconds * 1e9 / ROM_LENGTH),
                    .ratio = sim.seconds / bench_port_run.seconds});
    // A rate does not depend on how long the run was, which allows the 64 KiB upload over the
    // socket to be set against a loop over 64 MiB.
    auto accesses_per_second = [](const bench_result& r) {
        return (counter_of(r, "port_reads") + counter_of(r, "port_writes")) / r.seconds;
    };
    const bench_result& socket = result_of("driver/socket");
    const bench_result& loop = result_of(upload_benchmark_name(BENCH_BUILDS[0].name, "port_loop"));
    // Here the ratio compares speeds, not times, so a value below 1 means the socket is slower,
    // the reverse of the timing rows.
    rows.push_back({.what = "Socket driver: port accesses per second of a -loadrom of 64 KiB "
                            "against a port server in another process",
                    .measured = format("%.3g accesses/s", accesses_per_second(socket)),
                    .baseline = "the benchmark port in-process: " +
                                format("%.3g accesses/s", accesses_per_second(loop)),
                    .ratio = accesses_per_second(socket) / accesses_per_second(loop)});
    notes.push_back(
        "The patched stream alone costs " + format("%.2f ns", stream_alone_no_patch) +
        " per byte without patches and " + format("%.2f ns", stream_alone_four) +
        " with four patches of " + records_text(upload.records) +
        ": between the offsets where some patch's coverage changes a byte is one comparison "
        "and a load, and the work at those offsets is spread over the bytes between them.");
    auto accesses_per_byte = [](const char* build) {
        const bench_result& r = result_of(upload_benchmark_name(build, "port_loop"));
        // The accesses of the handshake and the checksum are counted too but vanish when spread
        // over 64 MiB: the card's loop makes 3 × (67,108,864 + 15) accesses, which prints as 3.00.
        // The parallel port's one read and five writes per byte print as 6.00.
        return (counter_of(r, "port_reads") + counter_of(r, "port_writes")) / ROM_LENGTH;
    };
    notes.push_back(
        "Port accesses per ROM byte with a device that is never busy: " +
        format("%.2f", accesses_per_byte("card")) +
        " over the card (the write, one status read, the read-back) and " +
        format("%.2f", accesses_per_byte("lpt")) +
        " over the parallel port with `direct` (one status read, the cycle's four control "
        "writes and the data write). Through `ppdev` the parallel port's byte is 8 ioctls: "
        "PPRSTATUS; PPDATADIR and PPWCONTROL into 0x26; PPWCONTROL and PPDATADIR out of it; "
        "PPWDATA; PPWCONTROL for 0x05 and for 0x04. The direction is turned only when it "
        "changes, twice a cycle, which no cycle can do without, since every cycle pulses "
        "AUTOFEED with the lines turned to input; tests/platform/ppdev_driver_test.cpp checks "
        "the calls one by one. An ioctl is a system call where `direct`'s access is one "
        "instruction, but on real hardware either waits for the port's bus, about a "
        "microsecond an access on a motherboard's parallel port, which outweighs both.");
    notes.push_back("Each build of the tool is one row of `bench/bench_builds.cpp`: its link, "
                    "its benchmark port and the bare loop of its port accesses.");

    // A filter on the command line leaves some benchmarks without a result, and a table with gaps
    // would mislead. That is acceptable for a trial run and ends with 0, but counts as a failure
    // when a document was asked for.
    if (!missing_results.empty()) {
        std::fprintf(stderr, "cd64_bench: no table: %zu benchmarks did not run (first: %s)\n",
                     missing_results.size(), missing_results[0].c_str());
        return doc_path.empty() ? 0 : 1;
    }
    std::string doc = performance_doc(rows, machine_description(), notes);
    std::fputs(("\n" + doc).c_str(), stdout);
    if (!doc_path.empty()) {
        std::ofstream out(doc_path);
        out << doc;
        // A stream that could not be opened is already in a failed state, so this one test covers
        // the opening as well as the insertion.
        if (!out) {
            std::fprintf(stderr, "cd64_bench: could not write %s\n", doc_path.c_str());
            return 1;
        }
    }
    benchmark::Shutdown();
    // Checked last, so the table is printed and the document written even when a goal is missed,
    // and the explanation can be read there.
    if (!every_goal_met(rows)) {
        std::fprintf(stderr, "cd64_bench: a goal is missed in this run (see the table)\n");
        return GOAL_MISSED_STATUS;
    }
    return 0;
}
