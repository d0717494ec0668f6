// SPDX-License-Identifier: GPL-3.0-or-later
// --help and --version as the whole command line, in every build; every
// other argument that begins with "-" and is no switch is refused as before.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "cd64_build.h"
#include "platform/port_driver.h"
#include "test_support.h"

namespace {

// CD64_IO names no driver: a run that got past the switches by mistake
// says so instead of reaching for the PC's own ports.
const environment no_driver = {{"CD64_IO", "nowhere"}};

std::string version_line(const cd64_build& build) {
    if (build.link == link_kind::card)
        return "cd64 " CD64_VERSION " (Comms Link card)\n";
    return "cd64-lpt " CD64_VERSION " (parallel port)\n";
}

class HelpAndVersion : public ::testing::TestWithParam<cd64_build> {};

// What --help adds under the usage text: the build's port, CD64_IO with
// every driver of the program's own table, --version, an example, the page.
std::string help_beyond_usage(const cd64_build& build) {
    std::string program = build.link == link_kind::card ? "cd64" : "cd64-lpt";
    std::string text;
    if (build.link == link_kind::parallel_port)
        text +=
            "\ncd64-lpt always uses the parallel port at 0x378: the -p# switches are refused.\n";
    text += "\nCD64_IO chooses how the ports are reached (unset: direct):\n";
    port_driver_list drivers = all_port_drivers();
    for (int i = 0; i < drivers.count; ++i) {
        char line[256];
        std::snprintf(line, sizeof line, "  %-16s %s\n", drivers.drivers[i]->form,
                      drivers.drivers[i]->help);
        text += line;
    }
    text +=
        "\n" + program + " --version alone prints the name, version and link of this program.\n";
    text +=
        "\nExample: " + program + " -savesram game.sra saves the cartridge's SRAM to game.sra.\n";
    text += "\n-loadflash restores the CD64's SRAM, which emulates flash for a ROM the CD64 runs; "
            "it never writes a cartridge's flash chip.\n";
    text += "\nMore in the manual page: man " + program + "\n";
    return text;
}

TEST_P(HelpAndVersion, HelpIsTheUsageOfAStartWithoutArgumentsAndMoreAndSucceeds) {
    program_result help = run_program(GetParam().executable, {"--help"}, no_driver);
    program_result bare = run_program(GetParam().executable, {}, no_driver);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(bare.status, 1);
    EXPECT_EQ(help.out, bare.out + help_beyond_usage(GetParam()));
    EXPECT_EQ(
        help.out.rfind(GetParam().banner + "\nUsage: CD64 <switches> <file> [patches]\n\n", 0), 0u)
        << help.out;
    EXPECT_EQ(help.err, "");
}

TEST_P(HelpAndVersion, VersionIsNameVersionAndLinkOnOneLineAlone) {
    program_result version = run_program(GetParam().executable, {"--version"}, no_driver);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, version_line(GetParam()));
    EXPECT_EQ(version.err, "");
}

// A closed standard output is opened on /dev/null at start, as every run's
// is; an output that refuses the bytes (a full device) is a failure.
TEST_P(HelpAndVersion, AnAnswerStandardOutputDoesNotTakeIsAFailure) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to make a full device node in a scratch folder";
    scratch_dir dir;
    std::string full = dir / "full";
    ASSERT_EQ(mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0) << std::strerror(errno);
    run_limits limits;
    limits.output_file = full;
    for (const char* argument : {"--help", "--version"})
        EXPECT_EQ(run_program(GetParam().executable, {argument}, no_driver, limits).status, 1)
            << argument;
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, HelpAndVersion, ::testing::ValuesIn(all_builds()),
                         [](const auto& info) { return std::string(info.param.name); });

struct invalid_switch_case {
    const char* name;
    std::vector<std::string> args;
    const char* refused;         // the argument the message names
    bool points_to_help = false; // a guess at asking for help: a line points to --help
};

void PrintTo(const invalid_switch_case& c, std::ostream* os) {
    *os << c.name;
}

class StillAnInvalidSwitch
    : public ::testing::TestWithParam<std::tuple<cd64_build, invalid_switch_case>> {};

TEST_P(StillAnInvalidSwitch, WithNothingButTheRefusal) {
    const auto& [build, c] = GetParam();
    program_result r = run_program(build.executable, c.args, no_driver);
    EXPECT_EQ(r.status, 1);
    std::string pointer;
    if (c.points_to_help)
        pointer = std::string("For help: ") +
                  (build.link == link_kind::card ? "cd64" : "cd64-lpt") + " --help\n";
    EXPECT_EQ(r.out, build.banner + "\nInvalid switch: " + c.refused + "\n" + pointer);
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    EveryBuild, StillAnInvalidSwitch,
    ::testing::Combine(
        ::testing::ValuesIn(all_builds()),
        ::testing::Values(
            // Not alone: the options are read as they always were.
            invalid_switch_case{
                .name = "help_before_a_file", .args = {"--help", "game.sra"}, .refused = "--help"},
            invalid_switch_case{.name = "version_before_a_file",
                                .args = {"--version", "game.sra"},
                                .refused = "--version"},
            invalid_switch_case{
                .name = "help_then_version", .args = {"--help", "--version"}, .refused = "--help"},
            invalid_switch_case{.name = "version_then_help",
                                .args = {"--version", "--help"},
                                .refused = "--version"},
            invalid_switch_case{
                .name = "help_after_a_switch", .args = {"-s", "--help"}, .refused = "--help"},
            invalid_switch_case{.name = "version_after_a_command",
                                .args = {"-runcart", "--version"},
                                .refused = "--version"},
            invalid_switch_case{
                .name = "help_twice", .args = {"--help", "--help"}, .refused = "--help"},
            // Alone, but not exactly either of the two.
            invalid_switch_case{.name = "single_dash_help",
                                .args = {"-help"},
                                .refused = "-help",
                                .points_to_help = true},
            invalid_switch_case{
                .name = "single_dash_version", .args = {"-version"}, .refused = "-version"},
            invalid_switch_case{.name = "capital_help", .args = {"--HELP"}, .refused = "--HELP"},
            invalid_switch_case{
                .name = "capital_version", .args = {"--Version"}, .refused = "--Version"},
            invalid_switch_case{
                .name = "help_with_a_value", .args = {"--help=all"}, .refused = "--help=all"},
            invalid_switch_case{
                .name = "help_with_a_trailing_space", .args = {"--help "}, .refused = "--help "},
            invalid_switch_case{
                .name = "abbreviated_version", .args = {"--vers"}, .refused = "--vers"},
            invalid_switch_case{.name = "three_dashes", .args = {"---help"}, .refused = "---help"},
            invalid_switch_case{
                .name = "short_help", .args = {"-h"}, .refused = "-h", .points_to_help = true},
            invalid_switch_case{.name = "short_version", .args = {"-V"}, .refused = "-V"},
            invalid_switch_case{
                .name = "question_mark", .args = {"-?"}, .refused = "-?", .points_to_help = true},
            // After other switches, the guess is refused and pointed to --help all the same.
            invalid_switch_case{.name = "short_help_after_a_command",
                                .args = {"-savesram", "-h", "game.sra"},
                                .refused = "-h",
                                .points_to_help = true},
            invalid_switch_case{.name = "usage", .args = {"--usage"}, .refused = "--usage"},
            invalid_switch_case{.name = "two_dashes_alone", .args = {"--"}, .refused = "--"},
            invalid_switch_case{.name = "one_dash_alone", .args = {"-"}, .refused = "-"})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

} // namespace
