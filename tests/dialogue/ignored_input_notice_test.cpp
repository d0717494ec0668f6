// SPDX-License-Identifier: GPL-3.0-or-later
// What a run leaves undone (a switch this command does not use, a patch
// beyond the four slots, patch bytes past the ROM's end) is done as it always
// was, and said in a notice before the device is waited for.

#include <gtest/gtest.h>

#include "patch_builders.h"
#include "program_session.h"
#include "reference_patcher.h"

namespace {

// The file's name stands as FILE in a row's arguments.
constexpr const char* FILE_NAME = "FILE";

struct ignored_switch_case {
    const char* name;
    std::vector<std::string> args;
    bool rom = false;   // FILE is a ROM; else a save the device sends or takes
    const char* notice; // the notice line; empty: none
};

void PrintTo(const ignored_switch_case& c, std::ostream* os) {
    *os << c.name;
}

const ignored_switch_case ignored_switch_cases[] = {
    {.name = "slow_after_the_file_of_a_save",
     .args = {"-savesram", FILE_NAME, "-s"},
     .notice = "\nIgnored switches: -s (after the file name)\n"},
    {.name = "slow_with_a_restore",
     .args = {"-s", "-loadsram", FILE_NAME},
     .notice = "\nIgnored switches: -s (not used by this command)\n"},
    {.name = "slow_with_loadrom",
     .args = {"-s", "-loadrom", FILE_NAME},
     .rom = true,
     .notice = "\nIgnored switches: -s (not used by this command)\n"},
    {.name = "transfer_only_with_a_save",
     .args = {"-t", "-saveeep", FILE_NAME},
     .notice = "\nIgnored switches: -t (not used by this command)\n"},
    {.name = "each_named_once_in_the_order_typed",
     .args = {"-t", "-s", "-t", "-loadeep", FILE_NAME, "-x", "-t", "-x", "other.bin"},
     .notice = "\nIgnored switches: -t (not used by this command), -s (not used by this "
               "command), -x (after the file name), -t (after the file name), other.bin (after "
               "the file name)\n"},
    {.name = "the_run_commands_use_neither",
     .args = {"-s", "-t", "-runcart", FILE_NAME, "-p320"},
     .notice = "\nIgnored switches: -s (not used by this command), -t (not used by this "
               "command), -p320 (after the file name)\n"},
    {.name = "words_after_the_file_of_a_save",
     .args = {"-savesram", FILE_NAME, "b.sra"},
     .notice = "\nIgnored switches: b.sra (after the file name)\n"},
    {.name = "an_earlier_command",
     .args = {"-loadsram", "-savesram", FILE_NAME},
     .notice = "\nIgnored switches: -loadsram (another command follows)\n"},
    {.name = "earlier_commands_each_once_with_the_run_command_not_named",
     .args = {"-saveeep", "-dumpcart", "-s", "-saveeep", "-dumpcart", "-saveeep", FILE_NAME},
     .notice = "\nIgnored switches: -dumpcart (another command follows)\n"},
    {.name = "loadsram_before_loadflash",
     .args = {"-loadsram", "-loadflash", FILE_NAME},
     // -loadflash's own note follows, as it does before every wait of its run.
     .notice = "\nIgnored switches: -loadsram (another command follows)\n"
               "\n-loadflash restores the CD64's SRAM, which emulates flash for a ROM the CD64 "
               "runs; it never writes a cartridge's flash chip.\n"},
    {.name = "a_mempak_switch_replaced_by_another",
     .args = {"-loadmem2", "-savemem3", FILE_NAME},
     .notice = "\nIgnored switches: -loadmem2 (another command follows)\n"},
    // Its mempak number is the one the save sends.
    {.name = "the_last_mempak_number_counts_under_a_later_command",
     .args = {"-loadmem4", "-loadmem2", "-savemem", FILE_NAME},
     .notice = "\nIgnored switches: -loadmem4 (another command follows)\n"},
    {.name = "an_earlier_command_after_the_file_is_after_the_file",
     .args = {"-savesram", FILE_NAME, "-loadsram"},
     .notice = "\nIgnored switches: -loadsram (after the file name)\n"},
    {.name = "slow_with_a_save_counts", .args = {"-s", "-savemem", FILE_NAME}, .notice = ""},
    {.name = "transfer_only_with_loadrom_counts",
     .args = {"-t", "-loadrom", FILE_NAME},
     .rom = true,
     .notice = ""},
};

class IgnoredSwitches
    : public ::testing::TestWithParam<std::tuple<cd64_build, ignored_switch_case>> {};

TEST_P(IgnoredSwitches, AreNamedOnceBeforeTheDeviceIsWaitedForAndTheRunGoesOnAsBefore) {
    const auto& [build, c] = GetParam();
    program_session sim(build);
    std::string name = sim.file("data.bin");
    write_file(name, c.rom ? native_rom(65536) : pattern_bytes(512, 3));
    std::vector<std::string> args;
    for (const std::string& arg : c.args)
        args.push_back(arg == FILE_NAME ? name : arg);

    program_result r = sim.run(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.rfind(build.banner + c.notice + waiting, 0), 0u) << r.out;
    // One line at most, and nothing of it later in the run.
    size_t first = r.out.find("Ignored");
    EXPECT_EQ(first == std::string::npos, *c.notice == '\0') << r.out;
    if (first != std::string::npos) {
        EXPECT_EQ(r.out.find("Ignored", first + 1), std::string::npos) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, IgnoredSwitches,
                         ::testing::Combine(::testing::ValuesIn(all_builds()),
                                            ::testing::ValuesIn(ignored_switch_cases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// A switch after the file is no slow mode: the save is received as in normal
// mode, byte for byte.
TEST(IgnoredSwitchesChangeNothing, ASlowSwitchAfterTheFileLeavesTheSaveInNormalMode) {
    program_session plain, ignored;
    program_result a = plain.run({"-savesram", plain.file("a.sra")});
    program_result b = ignored.run({"-savesram", ignored.file("a.sra"), "-s"});
    EXPECT_EQ(a.status, 0) << a.out;
    EXPECT_EQ(b.status, 0) << b.out;
    EXPECT_TRUE(same_wire(ignored.wire(), plain.wire()));
    EXPECT_EQ(read_file(ignored.file("a.sra")), read_file(plain.file("a.sra")));
}

// What a notice names is left as it always was: the run is the one its
// counting switches alone give, on the wire and in the file.
struct same_run_case {
    const char* name;
    std::vector<std::string> typed;  // FILE stands for the save's name
    std::vector<std::string> counts; // the switches that count, alone
};

void PrintTo(const same_run_case& c, std::ostream* os) {
    *os << c.name;
}

const same_run_case same_run_cases[] = {
    {.name = "the_last_command_switch_decides",
     .typed = {"-loadsram", "-savesram", FILE_NAME},
     .counts = {"-savesram", FILE_NAME}},
    {.name = "a_mempak_number_under_a_later_command",
     .typed = {"-loadmem4", "-loadmem2", "-savemem", FILE_NAME},
     .counts = {"-savemem2", FILE_NAME}},
    {.name = "words_after_the_file",
     .typed = {"-saveeep", FILE_NAME, "b.sra", "-s"},
     .counts = {"-saveeep", FILE_NAME}},
};

class IgnoredInputChangesNothing : public ::testing::TestWithParam<same_run_case> {};

TEST_P(IgnoredInputChangesNothing, TheRunIsTheOneOfTheSwitchesThatCount) {
    const same_run_case& c = GetParam();
    program_session typed, counted;
    auto with_file = [](const program_session& sim, const std::vector<std::string>& args) {
        std::vector<std::string> named;
        for (const std::string& arg : args)
            named.push_back(arg == FILE_NAME ? sim.file("save.bin") : arg);
        return named;
    };
    program_result a = typed.run(with_file(typed, c.typed));
    program_result b = counted.run(with_file(counted, c.counts));
    EXPECT_EQ(a.status, 0) << a.out;
    EXPECT_EQ(b.status, 0) << b.out;
    EXPECT_TRUE(same_wire(typed.wire(), counted.wire()));
    EXPECT_EQ(read_file(typed.file("save.bin")), read_file(counted.file("save.bin")));
}

INSTANTIATE_TEST_SUITE_P(Lines, IgnoredInputChangesNothing, ::testing::ValuesIn(same_run_cases),
                         [](const auto& info) { return std::string(info.param.name); });

bytes applied(bytes rom, const std::vector<bytes>& patches) {
    for (const bytes& patch : patches)
        EXPECT_EQ(reference_apply(rom, patch), reference_outcome::applied);
    return rom;
}

std::string past_end_notice(const std::string& patch, int bytes_past) {
    std::string line = "\n";
    line += patch;
    line += ": " + std::to_string(bytes_past);
    line += " of its bytes fall past the end of the 65536-byte ROM and are not applied.\n";
    return line;
}

class UnappliedPatches : public ::testing::TestWithParam<cd64_build> {};

TEST_P(UnappliedPatches, AFifthAndLaterPatchAreNamedAndNeverApplied) {
    program_session sim(GetParam());
    bytes rom = native_rom(65536);
    write_file(sim.file("game.z64"), rom);
    std::vector<std::string> args = {"-loadrom", sim.file("game.z64")};
    std::vector<bytes> patches;
    for (int n = 1; n <= 6; ++n) {
        patches.push_back(ips_builder().literal(0x1000 + 16 * n, {uint8_t(n), uint8_t(n)}).build());
        std::string name = "p";
        name += std::to_string(n);
        args.push_back(sim.file(name + ".ips"));
        write_file(args.back(), patches.back());
    }

    program_result r = sim.run(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::string notice =
        "\nOnly 4 patches are applied at a time; not applied: " + args[6] + ", " + args[7] + "\n";
    EXPECT_EQ(r.out.rfind(GetParam().banner + notice + waiting, 0), 0u) << r.out;
    EXPECT_EQ(read_file(sim.device_file("rom.bin")),
              applied(rom, {patches[0], patches[1], patches[2], patches[3]}));
}

TEST_P(UnappliedPatches, BytesPastTheRomsEndAreCountedForEachPatch) {
    program_session sim(GetParam());
    bytes rom = native_rom(65536);
    write_file(sim.file("game.z64"), rom);
    // Dropped whole (16 bytes), cut at the end (6 of 10), and a run wholly
    // past it (300); the third patch keeps within the ROM.
    bytes beyond = ips_builder().literal(0x10FF0, pattern_bytes(16, 4)).build();
    bytes crossing = ips_builder()
                         .literal(0x100, {1})
                         .literal(0xFFFC, pattern_bytes(10, 5))
                         .run(0x20000, 300, 7)
                         .build();
    bytes within = ips_builder().literal(0xFFF0, pattern_bytes(16, 6)).build();
    write_file(sim.file("beyond.ips"), beyond);
    write_file(sim.file("crossing.ips"), crossing);
    write_file(sim.file("within.ips"), within);

    program_result r = sim.run({"-loadrom", sim.file("game.z64"), sim.file("beyond.ips"),
                                sim.file("crossing.ips"), sim.file("within.ips")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::string notices = past_end_notice(sim.file("beyond.ips"), 16) +
                          past_end_notice(sim.file("crossing.ips"), 306);
    EXPECT_EQ(r.out.rfind(GetParam().banner + notices + waiting, 0), 0u) << r.out;
    bytes sent = read_file(sim.device_file("rom.bin"));
    EXPECT_EQ(sent.size(), rom.size());
    EXPECT_EQ(sent, applied(rom, {beyond, crossing, within}));
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, UnappliedPatches, ::testing::ValuesIn(all_builds()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
