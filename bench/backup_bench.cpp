// SPDX-License-Identifier: GPL-3.0-or-later
// What cd64-backup costs on top of the transfers it needs: a whole backup of
// a 64 MiB cartridge with its SRAM over CD64_IO=sim: (two dumps, as the
// catalogue does not know it, and two reads of the save; the ROM, the save
// and the manifest stored, each fsync'd) against running cd64 for the same
// two dumps and two reads alone; and the same for a cartridge the catalogue
// knows, done after one dump. Each figure is a ratio to the baseline of the
// same run, appended to the performance document.

#include <benchmark/benchmark.h>

#include "doc_option.h"
#include "ratio_reporter.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "rom/image_digests.h"

// Each measurement starts the command-line tools as child processes, so a figure includes process
// start-up as well as the work. main prepares a scratch folder with a simulated device and two
// catalogues, then exports CD64_IO, and the children inherit it through environ. The benchmark
// functions reach these files through the globals below, which therefore have to be filled before
// RunSpecifiedBenchmarks. A nonzero exit from a child marks its benchmark as failed. The reporter
// keeps the timings, from which main prints two ratios and, if asked, appends a section to the
// document.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// 67,108,864 bytes. The simulator is told this size and main reads the image back into a buffer of
// the same size, so a cartridge of fewer bytes ends the run with status 1.
constexpr size_t CARTRIDGE_BYTES = 64u << 20;

std::string folder;
std::string unknown_catalogue, known_catalogue;

// Runs argv with standard output and error on /dev/null; its status.
int run(const std::vector<std::string>& args) {
    // posix_spawn wants char* entries. These point into the strings of args, which outlive the
    // call, so nothing is copied.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    // posix_spawn does not search PATH, so the first argument has to be a path to the program.
    // Passing environ is what hands the child the CD64_IO that main has set.
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and gives -1, the same as one that could not be
    // started, so callers need only compare with 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// SkipWithError marks the run as failed under the name given in what, and control then returns to
// the caller as usual.
void must(benchmark::State& state, int status, const char* what) {
    if (status != 0)
        state.SkipWithError(what);
}

// The save is read twice whatever dumps is: 2 dumps make four child processes per iteration, 1
// dump makes three.
void transfers(benchmark::State& state, int dumps) {
    for (auto _ : state) {
        for (int n = 0; n < dumps; ++n) {
            // Removing a file that does not exist is no error for fs::remove, so the first pass
            // needs no special case, and each dump starts without the file of the one before.
            fs::remove(folder + "/dump.z64");
            must(state, run({CD64_CARD_TOOL, "-dumpcart", folder + "/dump.z64"}), "cd64 -dumpcart");
        }
        for (int n = 0; n < 2; ++n) {
            fs::remove(folder + "/save.sra");
            must(state, run({CD64_CARD_TOOL, "-savesram", folder + "/save.sra"}), "cd64 -savesram");
        }
    }
}

void backup(benchmark::State& state, const std::string& catalogue) {
    for (auto _ : state) {
        // The library left by the previous run is deleted off the clock. It has to go, or the
        // backup would find an earlier copy in place instead of storing into an empty library.
        state.PauseTiming();
        fs::remove_all(folder + "/N64");
        state.ResumeTiming();
        must(state,
             run({CD64_BACKUP_TOOL, "save", "--library", folder + "/N64", "--catalog", catalogue,
                  "--save", "sram"}),
             "cd64-backup save");
    }
}

void two_dumps_and_two_reads(benchmark::State& state) {
    transfers(state, 2);
}
void backup_of_an_unknown_cartridge(benchmark::State& state) {
    backup(state, unknown_catalogue);
}
void one_dump_and_two_reads(benchmark::State& state) {
    transfers(state, 1);
}
void backup_of_a_known_cartridge(benchmark::State& state) {
    backup(state, known_catalogue);
}

// One iteration with three repetitions gives three separately reported runs. The function names
// registered here are the strings later passed to reporter.ratio, so renaming a function means
// changing those too.
BENCHMARK(two_dumps_and_two_reads)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(backup_of_an_unknown_cartridge)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);
BENCHMARK(one_dump_and_two_reads)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(backup_of_a_known_cartridge)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

// Mode "a" keeps what the document already holds and adds this section at its end.
bool append_to_doc(const std::string& path, ratio_reporter& reporter) {
    std::FILE* doc = std::fopen(path.c_str(), "a");
    if (!doc)
        return false;
    double unknown = reporter.ratio("backup_of_an_unknown_cartridge", "two_dumps_and_two_reads");
    double known = reporter.ratio("backup_of_a_known_cartridge", "one_dump_and_two_reads");
    std::fprintf(
        doc,
        "\n## cd64-backup\n\n"
        "`cd64-backup save` of a 64 MiB cartridge with its SRAM over `CD64_IO=sim:` "
        "(cd64_backup_bench), against running `cd64` for the transfers it needs alone: the "
        "mean of three repetitions, the library made afresh for each.\n\n"
        "| What | Measured | Baseline | Ratio | Goal |\n|---|---|---|---|---|\n"
        "| a backup of a cartridge the catalogue does not know (two dumps compared, two reads, "
        "all stored) | %.0f ms | `cd64 -dumpcart` twice, `-savesram` twice: %.0f ms | %.2f | "
        "≤ 1.20 |\n"
        "| a backup of a cartridge the catalogue knows as good (one dump) | %.0f ms | "
        "`cd64 -dumpcart` once, `-savesram` twice: %.0f ms | %.2f | ≤ 1.20 |\n\n"
        "On top of the transfers a backup reads each dump back into memory with its CRC-32, "
        "MD5 and SHA-1 (the catalogue's and `cd64-rom`'s facts), compares the dumps, takes the "
        "SHA-256 of what it keeps, and links the dump into the library rather than copying it; "
        "each file and folder is fsync'd once.\n",
        reporter.seconds["backup_of_an_unknown_cartridge"],
        reporter.seconds["two_dumps_and_two_reads"], unknown,
        reporter.seconds["backup_of_a_known_cartridge"], reporter.seconds["one_dump_and_two_reads"],
        known);
    // fclose writes out what is still buffered, so a failure at that point also makes the function
    // return false.
    return std::fclose(doc) == 0;
}

} // namespace

int main(int argc, char** argv) {
    // Taken before benchmark::Initialize goes through the arguments, as the option is not one of
    // that library's.
    std::string doc_path = take_doc_option(argc, argv);
    std::string pattern = (fs::temp_directory_path() / "cd64-backup-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why it is given the string's own buffer and
    // why pattern afterwards names the folder.
    if (!mkdtemp(pattern.data()))
        return 1;
    folder = pattern;
    std::string device = folder + "/device";
    if (run({CD64_SIM_TOOL, "init", device, "--cart-bytes", std::to_string(CARTRIDGE_BYTES)}) != 0)
        return 1;
    // Set after the simulator has made the device and before the benchmarks start, so that each
    // tool they spawn inherits it.
    setenv("CD64_IO", ("sim:" + device).c_str(), 1);
    unknown_catalogue = folder + "/unknown.ini";
    known_catalogue = folder + "/known.ini";
    // Opening for writing and closing at once leaves an empty catalogue, in which no cartridge can
    // be found.
    std::FILE* file = std::fopen(unknown_catalogue.c_str(), "w");
    std::fclose(file);
    std::vector<uint8_t> cartridge(CARTRIDGE_BYTES);
    file = std::fopen((device + "/cartridge.bin").c_str(), "rb");
    size_t got = std::fread(cartridge.data(), 1, cartridge.size(), file);
    std::fclose(file);
    if (got != CARTRIDGE_BYTES)
        return 1;
    file = std::fopen(known_catalogue.c_str(), "w");
    // The section is named by the MD5 of the image just read, in hexadecimal, so the entry matches
    // exactly this simulated cartridge.
    std::fprintf(file, "[%s]\nGoodName=Bench Cart (U) [!]\nSaveType=SRAM\n",
                 hex_digest(md5_of(cartridge)).c_str());
    std::fclose(file);

    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nbackup x transfers: unknown %.2f, known %.2f\n",
                reporter.ratio("backup_of_an_unknown_cartridge", "two_dumps_and_two_reads"),
                reporter.ratio("backup_of_a_known_cartridge", "one_dump_and_two_reads"));
    // The folder can go before the document is written, since the ratios come from the reporter's
    // memory and not from these files.
    fs::remove_all(folder);
    benchmark::Shutdown();
    if (!doc_path.empty() && !append_to_doc(doc_path, reporter)) {
        std::fprintf(stderr, "cd64_backup_bench: could not write %s\n", doc_path.c_str());
        return 1;
    }
    return 0;
}
