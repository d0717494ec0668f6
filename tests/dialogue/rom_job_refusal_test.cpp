// SPDX-License-Identifier: GPL-3.0-or-later
// A -loadrom job that cannot be sound ends before the dialogue, the same in
// every build: nothing reaches the CD64 past the link's own set-up.

#include <gtest/gtest.h>

#include "patch_builders.h"
#include "program_session.h"

namespace {

// Starts -loadrom with a ROM or patch that must be refused and checks status 1, the exact message
// after the banner, and that the device heard nothing past set-up. RomJobRefusal covers the ROM's
// length and patches that cannot be opened; RomJobPatchRefusal covers patches that open but have
// bad contents, each placed after a good one. Both run for every build.
class RomJobRefusal : public ::testing::TestWithParam<cd64_build> {};

TEST_P(RomJobRefusal, ARomOfOddLengthOrAMissingPatchEndsTheRun) {
    program_session sim(GetParam());
    // 4098 is 4 × 1024 + 2: even, but not a multiple of 4, so a check for evenness alone would let
    // it through.
    write_file(sim.file("odd.z64"), native_rom(4098));
    // The length is tested before any patch file is opened.
    program_result r = sim.run({"-loadrom", sim.file("odd.z64"), sim.file("missing.ips")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, GetParam().banner + "\nLength of " + sim.file("odd.z64") +
                         " is not a multiple of 4!\n");
    EXPECT_TRUE(sim.nothing_sent_past_setup());

    write_file(sim.file("game.z64"), native_rom(4096));
    // Standing after the ROM's name, "-t" is taken as a patch file to open, which is why the
    // message adds the hint on switches.
    r = sim.run({"-loadrom", sim.file("game.z64"), "-t"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, GetParam().banner + "\nCould not open -t!\nNo such file or directory "
                                         "(switches go before the file name)\n");
    EXPECT_TRUE(sim.nothing_sent_past_setup());
}

// A missing patch whose name is no switch gets the system's reason alone.
TEST_P(RomJobRefusal, AMissingPatchNamedAsAFileGetsNoWordOnSwitches) {
    program_session sim(GetParam());
    write_file(sim.file("game.z64"), native_rom(4096));
    // The argument is a path whose last part is "-t", so it does not itself begin with a dash and
    // the hint must be absent.
    program_result r = sim.run({"-loadrom", sim.file("game.z64"), sim.file("-t")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, GetParam().banner + "\nCould not open " + sim.file("-t") +
                         "!\nNo such file or directory\n");
    EXPECT_TRUE(sim.nothing_sent_past_setup());
}

struct patch_refusal_case {
    const char* name;
    bytes patch;
    // Used as a printf format with one argument, so it must hold exactly one %s and no other
    // conversion.
    const char* message; // %s: the patch's name as typed
};

void PrintTo(const patch_refusal_case& c, std::ostream* os) {
    *os << c.name;
}

class RomJobPatchRefusal
    : public ::testing::TestWithParam<std::tuple<cd64_build, patch_refusal_case>> {};

TEST_P(RomJobPatchRefusal, EndsBeforeAnythingIsSent) {
    const auto& [build, c] = GetParam();
    program_session sim(build);
    write_file(sim.file("game.z64"), native_rom(4096));
    // A valid patch comes first, so the job must check the later one too before it sends anything.
    write_file(sim.file("good.ips"), ips_builder().literal(0x10, {1}).build());
    write_file(sim.file("bad.pat"), c.patch);
    program_result r =
        sim.run({"-loadrom", sim.file("game.z64"), sim.file("good.ips"), sim.file("bad.pat")});
    EXPECT_EQ(r.status, 1);
    char message[512];
    // A path too long for the buffer is cut off, which makes the comparison below fail rather than
    // overrun the array.
    std::snprintf(message, sizeof message, c.message, sim.file("bad.pat").c_str());
    EXPECT_EQ(r.out, build.banner + message);
    EXPECT_TRUE(sim.nothing_sent_past_setup());
    // Also shows that no ROM was stored, not even one with the good patch applied.
    EXPECT_FALSE(file_exists(sim.device_file("rom.bin")));
}

// Serves the suite whose parameter is the build alone; the combined suite has a tuple as its
// parameter and needs its own naming function.
std::string build_name(const ::testing::TestParamInfo<cd64_build>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(EveryBuild, RomJobRefusal, ::testing::ValuesIn(all_builds()), build_name);

// The patches fail at different points: the first matches no known format, the second is built
// without its end marker, and the third has the five-letter APS10 mark but only two bytes after
// it.
INSTANTIATE_TEST_SUITE_P(
    EveryBuild, RomJobPatchRefusal,
    ::testing::Combine(
        ::testing::ValuesIn(all_builds()),
        ::testing::Values(patch_refusal_case{.name = "not_a_patch",
                                             .patch = {'p', 'a', 't', 'c', 'h'},
                                             .message = "\n%s is not a valid IPS/APS file!\n"},
                          patch_refusal_case{
                              .name = "ips_without_its_marker",
                              .patch = ips_builder().literal(0x10, {1, 2}).build(false),
                              .message = "\n%s has no EOF marker!\n"},
                          patch_refusal_case{.name = "aps_cut_in_its_header",
                                             .patch = bytes{'A', 'P', 'S', '1', '0', 1, 0},
                                             .message = "\n%s ends inside its APS header!\n"})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

} // namespace
