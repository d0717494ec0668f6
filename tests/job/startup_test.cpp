// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, as a user meets it: banner first, usage, refusals before
// anything is opened, and the link set up before the data file.

#include <gtest/gtest.h>

#include "cd64_build.h"
#include "test_support.h"

namespace {

// Runs each built program with a link driver that does not exist and checks how far it gets from
// its exit status and its output. One suite gives command lines that must end before the link is
// set up, and compares the whole output with the build's banner plus a fixed text, such as this
// usage text. The other gives valid commands and expects the complaint about the driver with no
// complaint about the file. Both work on a small save file that must come through unchanged.
const std::string usage = "\nUsage: CD64 <switches> <file> [patches]\n\n"
                          "switches:         -loadmem   Restores a mempak from file\n"
                          "                  -loadmem#  # = Number of mempak to restore (1-4)\n"
                          "                  -savemem   Saves a mempak to file\n"
                          "                  -savemem#  # = Number of mempak to save (1-4)\n"
                          "                  -loadeep   Restores eeprom from file\n"
                          "                  -saveeep   Saves eeprom to file\n"
                          "                  -loadsram  Restores sram from file\n"
                          "                  -savesram  Saves sram to file\n"
                          "                  -loadflash Loads emulated flash from file\n"
                          "                  -saveflash Saves flash or emulated flash to file\n"
                          "                  -loadrom   Loads a rom with optional patches\n"
                          "                  -loadboot  Loads and executes a bootemu\n"
                          "                  -dumpcart  Dumps the cart plugged into the CD64\n"
                          "                  -runrom    Runs the rom loaded in the CD64\n"
                          "                  -runcart   Runs the cart plugged into the CD64\n"
                          "                  -p#        Port: 300, 310 (default), 320, 330\n"
                          "                  -s         Enable slow mode when saving\n"
                          "                  -t         Transfer rom only, don't execute\n";

// CD64_IO names no driver: any run that reaches the link set-up says so.
const environment no_driver = {{"CD64_IO", "nowhere"}};

// One command line that must end with status 1, whichever build runs it.
struct early_end_case {
    const char* name;
    // The word FILE stands for the path of the save file, which is not known until the test has
    // made its scratch folder.
    std::vector<std::string> args;
    // What follows the banner; the banner itself differs by build and is added in the test.
    std::string out;
};

// Must stay in the namespace of early_end_case for GoogleTest to find it.
void PrintTo(const early_end_case& c, std::ostream* os) {
    *os << c.name;
}

// Combine pairs every build with every case, so the parameter is a tuple: two builds and five
// cases would give ten tests.
class EarlyEnd : public ::testing::TestWithParam<std::tuple<cd64_build, early_end_case>> {};

// The same in every build: only the banner tells them apart.
TEST_P(EarlyEnd, HappensBeforeTheLinkOrAnyFile) {
    const auto& [build, c] = GetParam();
    scratch_dir dir;
    bytes save = pattern_bytes(50);
    write_file(dir / "game.sra", save);
    std::vector<std::string> args;
    for (const auto& a : c.args)
        args.push_back(a == "FILE" ? dir / "game.sra" : a);

    // With this environment a run that went on to the link would print about CD64_IO, and the
    // exact comparison of the output below would fail.
    program_result r = run_program(build.executable, args, no_driver);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, build.banner + c.out);
    EXPECT_EQ(read_file(dir / "game.sra"), save);
}

// The empty argument list is the case that yields the usage text; switches or a file without a
// command yield the shorter message instead.
INSTANTIATE_TEST_SUITE_P(
    EveryBuild, EarlyEnd,
    ::testing::Combine(
        ::testing::ValuesIn(all_builds()),
        ::testing::Values(
            early_end_case{.name = "no_arguments", .args = {}, .out = usage},
            early_end_case{
                .name = "no_command", .args = {"-p320", "-s"}, .out = "\nNo command given!\n"},
            early_end_case{
                .name = "file_but_no_command", .args = {"FILE"}, .out = "\nNo command given!\n"},
            early_end_case{.name = "invalid_switch",
                           .args = {"-savesram", "-x", "FILE"},
                           .out = "\nInvalid switch: -x\n"},
            // A port option stands in the table of every build, refused or not later on.
            early_end_case{.name = "invalid_after_a_port",
                           .args = {"-p330", "-P330", "FILE"},
                           .out = "\nInvalid switch: -P330\n"})),
    [](const auto& info) {
        // Joins both names because either alone would repeat across the combinations, and
        // GoogleTest demands unique names.
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

class StartUpOrder : public ::testing::TestWithParam<cd64_build> {};

// Four runs for each build: saving and loading, each with a file that exists and one that does
// not.
TEST_P(StartUpOrder, TheLinkIsSetUpBeforeTheDataFileIsOpened) {
    scratch_dir dir;
    bytes save = pattern_bytes(50);
    write_file(dir / "game.sra", save);
    for (const char* command : {"-savesram", "-loadsram"}) {
        for (const std::string& file : {dir / "game.sra", dir / "missing.sra"}) {
            program_result r = run_program(GetParam().executable, {command, file}, no_driver);
            EXPECT_EQ(r.status, 1);
            // Loading from missing.sra gives this check its force: had the file been opened first,
            // the run would have ended on that error and not on the driver's.
            EXPECT_EQ(r.out.find("Could not open"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("CD64_IO=nowhere"), std::string::npos) << r.out;
        }
    }
    // Saving over the existing file would have shown here if the file had been truncated before
    // the link was set up.
    EXPECT_EQ(read_file(dir / "game.sra"), save);
    // Likewise for -savesram with a new name: a run that stops at the link must not leave an empty
    // file behind.
    EXPECT_FALSE(file_exists(dir / "missing.sra"));
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, StartUpOrder, ::testing::ValuesIn(all_builds()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
