// SPDX-License-Identifier: GPL-3.0-or-later
// Dumps and reads that differ from run to run, end to end: cd64-backup
// against the simulated CD64 whose faults make the first dumps or save reads
// wrong in one byte (a dirty contact, a failing battery) or every save read
// blank (a dead battery).

#include "backup_program.h"
#include "n64/save_kind.h"
#include "rom_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

struct flaky_case {
    const char* name;
    const char* link;   // card or lpt
    const char* faults; // the device's faults file
    int status;
    // "{N}" stands for the offset of the byte wrong read N made, as the
    // device's log names it.
    std::vector<std::string> lines;
    size_t bad_files; // kept, flagged bad
};

void PrintTo(const flaky_case& row, std::ostream* out) {
    *out << row.name;
}

class FlakyTransfers : public ::testing::TestWithParam<flaky_case> {};

// Where each wrong read of the device's log changed its one byte, by the
// read's number, in the words cd64-backup uses for an offset.
std::map<int, std::string> wrong_offsets(const std::string& device) {
    std::map<int, std::string> offsets;
    std::istringstream log(read_text(device + "/device.log"));
    for (std::string line; std::getline(log, line);) {
        size_t read = line.find("wrong (read ");
        if (read == std::string::npos)
            continue;
        int number = std::stoi(line.substr(read + 12));
        size_t at = line.find("), at 0x", read);
        if (at == std::string::npos)
            continue;
        char text[24];
        std::snprintf(text, sizeof text, "0x%zX",
                      static_cast<size_t>(std::stoul(line.substr(at + 6), nullptr, 16)));
        offsets[number] = text;
    }
    return offsets;
}

std::string with_offsets(std::string line, const std::map<int, std::string>& offsets) {
    for (const auto& [number, offset] : offsets) {
        // Appended, not "{" + ...: GCC 12 at -O3 takes that for an overlapping copy.
        std::string mark = "{";
        mark.append(std::to_string(number)).append("}");
        for (size_t at; (at = line.find(mark)) != std::string::npos;)
            line.replace(at, mark.size(), offset);
    }
    return line;
}

TEST_P(FlakyTransfers, AreComparedAndSaidAndKept) {
    const flaky_case& row = GetParam();
    scratch_dir dir;
    std::string device = make_device(dir, make_rom_image(1 << 20, 91));
    write_file(device + "/sram.bin", pattern_bytes(N64_SRAM_BYTES, 92));
    write_text(device + "/faults", row.faults);

    program_result run =
        run_backup(dir, {"save", "--save", "sram", "--library", dir / "N64", "--link", row.link},
                   {{"CD64_IO", "sim:" + device}});
    EXPECT_EQ(run.status, row.status) << run.out << run.err;
    std::map<int, std::string> offsets = wrong_offsets(device);
    for (const auto& pattern : row.lines) {
        std::string line = with_offsets(pattern, offsets);
        EXPECT_NE(run.out.find(line), std::string::npos) << "no \"" << line << "\" in\n" << run.out;
    }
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
                   .link = "card",
                   .faults = "flaky-dump 1 1\n",
                   .status = 0,
                   .lines = {"1/3 the first and second dumps differ: 1 byte differs, in 1 "
                             "range, at {1}",
                             "1/3 the third dump agrees with the second, byte for byte\n",
                             "two agreeing dumps"},
                   .bad_files = 0},
        flaky_case{.name = "dumps_never_agree",
                   .link = "card",
                   .faults = "flaky-dump 1 2\n",
                   .status = 1,
                   .lines = {"the first and third dumps differ: 1 byte differs, in 1 range, "
                             "at {1}",
                             "the second and third dumps differ: 1 byte differs, in 1 range, "
                             "at {2}",
                             "cd64-backup: no two of the 3 dumps agree"},
                   .bad_files = 3},
        flaky_case{.name = "save_agrees_on_the_third_read",
                   .link = "card",
                   .faults = "unstable-save 1 1\n",
                   .status = 0,
                   .lines = {"2/3 the first and second reads differ: 1 byte differs, in 1 "
                             "range, at {1}",
                             "two of three reads agree"},
                   .bad_files = 0},
        flaky_case{.name = "save_reads_differently_each_time",
                   .link = "card",
                   .faults = "unstable-save 1 2\n",
                   .status = 1,
                   .lines = {"cd64-backup: the SRAM 256 Kbit reads differently each time"},
                   .bad_files = 3},
        flaky_case{.name = "lpt_dump_agrees_on_the_third",
                   .link = "lpt",
                   .faults = "flaky-dump 1 1\n",
                   .status = 0,
                   .lines = {"1/3 the third dump agrees with the second, byte for byte\n"},
                   .bad_files = 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FlakyRestore, AReadBackThatDiffersIsSaidWithTheVersionOfWhatTheCartridgeHeld) {
    scratch_dir dir;
    std::string device = make_device(dir, make_rom_image(1 << 20, 93));
    // The version differs from a blank SRAM in the one byte at 0x1005; the
    // cartridge holds a blank one when the restore begins, and its battery
    // then dies: the restore's copy of the current save reads right, its
    // read-back reads blank.
    bytes kept(N64_SRAM_BYTES, 0x00);
    kept[0x1005] = 0x5a;
    write_file(device + "/sram.bin", kept);
    environment env = backup_environment(dir, {{"CD64_IO", "sim:" + device}});
    std::vector<std::string> where = {"--library", dir / "N64"};
    program_result saved =
        run_program(cd64_backup_path(), {"save", "--save", "sram", where[0], where[1]}, env);
    ASSERT_EQ(saved.status, 0) << saved.out << saved.err;
    std::vector<std::string> versions = files_in(dir / "N64/TEST IMAGE (NTIE)/saves");
    ASSERT_EQ(versions.size(), 1u);
    write_file(device + "/sram.bin", bytes(N64_SRAM_BYTES, 0x00));
    write_text(device + "/faults", "blank-save 00\n");
    wait_for_next_second();
    program_result run =
        run_program(cd64_backup_path(), {"restore", "TEST", where[0], where[1]}, env);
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
