// SPDX-License-Identifier: GPL-3.0-or-later
// Dumps and reads that differ from run to run, end to end: cd64-backup, as
// installed beside a cd64 that runs the real one against the simulated
// CD64 and then changes one byte of what it received on the runs a test
// names (a dirty contact, a failing battery).

#include "backup_program.h"
#include "cd64_build.h"
#include "n64/save_kind.h"
#include "rom_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

struct flaky_case {
    const char* name;
    const char* program; // cd64 or cd64-lpt
    const char* flips;   // "SWITCH RUN" lines: the runs whose file gets a byte changed
    int status;
    std::vector<std::string> lines;
    size_t bad_files; // kept, flagged bad
};

void PrintTo(const flaky_case& row, std::ostream* out) {
    *out << row.name;
}

class FlakyTransfers : public ::testing::TestWithParam<flaky_case> {};

// The byte changed on run N is at 0x1000 + N, so that no two changed runs agree.
constexpr const char* flaky_tool = R"sh(#!/bin/bash
here=$(dirname "$0")
"$here/real-$(basename "$0")" "$@" || exit
switch=${@: -2:1}
file=${@: -1}
count="$here/count$switch"
run=$(($(cat "$count" 2>/dev/null || echo 0) + 1))
echo "$run" >"$count"
if grep -qx -- "$switch $run" "$here/flips"; then
  printf '\x5a' | dd of="$file" bs=1 seek=$((4096 + run)) conv=notrunc status=none
fi
)sh";

// cd64-backup as installed in dir/bin: the tool beside it is the flaky one.
std::string install_beside_flaky_tool(const scratch_dir& dir, const std::string& program,
                                      const char* flips) {
    std::string bin = dir / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(cd64_backup_path(), bin + "/cd64-backup");
    std::string real = program == "cd64" ? card_build().executable : lpt_build().executable;
    std::filesystem::copy_file(real, bin + "/real-" + program);
    write_text(bin + "/" + program, flaky_tool);
    ::chmod((bin + "/" + program).c_str(), 0755);
    write_text(bin + "/flips", flips);
    return bin;
}

TEST_P(FlakyTransfers, AreComparedAndSaidAndKept) {
    const flaky_case& row = GetParam();
    scratch_dir dir;
    std::string device = make_device(dir, make_rom_image(1 << 20, 91));
    write_file(device + "/sram.bin", pattern_bytes(N64_SRAM_BYTES, 92));
    std::string bin = install_beside_flaky_tool(dir, row.program, row.flips);

    program_result run = run_program(bin + "/cd64-backup",
                                     {"save", "--save", "sram", "--library", dir / "N64", "--link",
                                      std::string(row.program) == "cd64" ? "card" : "lpt"},
                                     backup_environment(dir, {{"CD64_IO", "sim:" + device}}));
    EXPECT_EQ(run.status, row.status) << run.out << run.err;
    for (const auto& line : row.lines)
        EXPECT_NE(run.out.find(line), std::string::npos) << "no \"" << line << "\" in\n" << run.out;
    size_t bad = 0;
    std::string game = dir / "N64/TEST IMAGE (NTIE)";
    for (const std::string& folder : {game, game + "/saves"})
        for (const auto& name : files_in(folder))
            if (name.find("-bad.") != std::string::npos ||
                name.find("-disagrees.") != std::string::npos)
                ++bad;
    EXPECT_EQ(bad, row.bad_files);
    EXPECT_EQ(run_backup(dir, {"check", "--library", dir / "N64"}).status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FlakyTransfers,
    ::testing::Values(
        flaky_case{.name = "dump_agrees_on_the_third",
                   .program = "cd64",
                   .flips = "-dumpcart 1\n",
                   .status = 0,
                   .lines = {"1/3 the first and second dumps differ: 1 byte differs, in 1 "
                             "range, at 0x1001",
                             "1/3 the third dump agrees with the second, byte for byte\n",
                             "two agreeing dumps"},
                   .bad_files = 0},
        flaky_case{.name = "dumps_never_agree",
                   .program = "cd64",
                   .flips = "-dumpcart 1\n-dumpcart 2\n",
                   .status = 1,
                   .lines = {"the first and third dumps differ: 1 byte differs, in 1 range, "
                             "at 0x1001",
                             "the second and third dumps differ: 1 byte differs, in 1 range, "
                             "at 0x1002",
                             "cd64-backup: no two of the 3 dumps agree"},
                   .bad_files = 3},
        flaky_case{.name = "save_agrees_on_the_third_read",
                   .program = "cd64",
                   .flips = "-savesram 2\n",
                   .status = 0,
                   .lines = {"2/3 the first and second reads differ: 1 byte differs, in 1 "
                             "range, at 0x1002",
                             "two of three reads agree"},
                   .bad_files = 0},
        flaky_case{.name = "save_reads_differently_each_time",
                   .program = "cd64",
                   .flips = "-savesram 1\n-savesram 2\n",
                   .status = 1,
                   .lines = {"cd64-backup: the SRAM 256 Kbit reads differently each time"},
                   .bad_files = 3},
        flaky_case{.name = "lpt_dump_agrees_on_the_third",
                   .program = "cd64-lpt",
                   .flips = "-dumpcart 2\n",
                   .status = 0,
                   .lines = {"1/3 the third dump agrees with the first, byte for byte\n"},
                   .bad_files = 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FlakyRestore, AReadBackThatDiffersIsSaidWithTheVersionOfWhatTheCartridgeHeld) {
    scratch_dir dir;
    std::string device = make_device(dir, make_rom_image(1 << 20, 93));
    bytes kept = pattern_bytes(N64_SRAM_BYTES, 94);
    write_file(device + "/sram.bin", kept);
    // Reads 1 and 2 are the backup's, 3 and 4 the restore's copy of the
    // current save, 5 its read-back.
    std::string bin = install_beside_flaky_tool(dir, "cd64", "-savesram 5\n");
    environment env = backup_environment(dir, {{"CD64_IO", "sim:" + device}});
    std::vector<std::string> where = {"--library", dir / "N64"};
    program_result saved =
        run_program(bin + "/cd64-backup", {"save", "--save", "sram", where[0], where[1]}, env);
    ASSERT_EQ(saved.status, 0) << saved.out << saved.err;
    std::vector<std::string> versions = files_in(dir / "N64/TEST IMAGE (NTIE)/saves");
    ASSERT_EQ(versions.size(), 1u);
    write_file(device + "/sram.bin", pattern_bytes(N64_SRAM_BYTES, 95));
    wait_for_next_second();
    program_result run =
        run_program(bin + "/cd64-backup", {"restore", "TEST", where[0], where[1]}, env);
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    std::vector<std::string> now = files_in(dir / "N64/TEST IMAGE (NTIE)/saves");
    ASSERT_EQ(now.size(), 2u);
    EXPECT_NE(run.out.find("cd64-backup: the read-back differs from saves/" + versions[0] +
                           ": 1 byte differs, in 1 range, at 0x1005\nWhat the cartridge held "
                           "before is saves/" +
                           now[1] + "\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(read_file(device + "/sram.bin"), kept) << "the version was written";
}

} // namespace
