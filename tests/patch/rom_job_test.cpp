// SPDX-License-Identifier: GPL-3.0-or-later
// Preparing a -loadrom job: the ROM's length, the patch arguments after the
// ROM's name, and names longer than any fixed field would hold.

#include <filesystem>

#include "job/job_state.h"
#include "patch/patch_tables.h"
#include "patch/patched_rom_stream.h"
#include "patch_fixture.h"
#include "reference_patcher.h"

namespace {

// Each test puts a ROM into the shared job, hands prepare() the patch names as typed and then
// reads back the job's count, slots and printed text. Refusals that come back as a result of 1 go
// through prepare_capturing, while those that prepare() does not return from are checked with
// expect_refusal. Some tests go on to load the patches and compare tables or the streamed ROM. The
// ROM has to be in the job before preparation runs, since its length and its bytes are judged
// there.
class RomJob : public PatchTest {
  protected:
    // Runs preparation, returning its result and putting what it printed
    // into printed.
    int prepare_capturing(const std::vector<std::string>& arguments) {
        ::testing::internal::CaptureStdout();
        // Only this call is captured, so comparing printed with an empty string shows that
        // preparation itself stayed silent.
        int result = prepare(arguments);
        printed = ::testing::internal::GetCapturedStdout();
        return result;
    }
    std::string printed;
    const byte_vector rom = native_rom(0x1000);
    const byte_vector ips = ips_builder().literal(0x10, {1, 2}).build();
};

TEST_F(RomJob, RefusesALengthNotAMultipleOf4BeforeOpeningAnyPatch) {
    // The remainders by 4 are 1, 2 and 2; the last length, 4194306, shows that a large ROM gets
    // the same check.
    for (size_t length : {size_t(1), size_t(6), size_t(4 * 1048576 + 2)}) {
        SCOPED_TRACE(length);
        open_rom(byte_vector(length, 0x80), "odd.z64");
        // The missing file comes first on purpose: were patches opened before the length check,
        // the message would be about no-such.ips instead.
        EXPECT_EQ(prepare_capturing({"no-such.ips", put_file("a.ips", ips)}), 1);
        EXPECT_EQ(printed, "\nLength of " + rom_path + " is not a multiple of 4!\n");
        EXPECT_EQ(job.patch_count, 0);
        EXPECT_EQ(job.patch_slots[0].file, nullptr);
    }
}

TEST_F(RomJob, WithNoPatchArgumentTakesNone) {
    open_rom(rom);
    EXPECT_EQ(prepare_capturing({}), 0);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(job.patch_count, 0);
}

TEST_F(RomJob, TakesARomOfLength0WithAnIpsPatchButNoApsPatch) {
    open_rom({});
    ASSERT_EQ(prepare({put_file("a.ips", ips)}), 0);
    load_all_patches();
    EXPECT_EQ(job.patch_count, 1);
    // The entry stays in the table although offset 0x10 lies beyond a ROM of length 0.
    EXPECT_EQ(table_of(0), (std::vector<entry_view>{{0x10, {1, 2}}}));

    // The second preparation uses the same job, so the slot filled above has to be given back
    // first.
    release_patches();
    std::string aps = put_file("a.aps", aps_builder::for_rom({}).literal(0, {1}).build());
    expect_refusal([this, aps] { prepare({aps}); },
                   "\n" + rom_path + " is too short to check " + aps + " against!\n");
}

TEST_F(RomJob, TakesFourPatchesAndNeverLooksAtAFifth) {
    open_rom(rom);
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i)
        names.push_back(put_file(std::string("p") + std::to_string(i) + ".ips", ips));
    // This file does not exist, so looking at it would give a result of 1 and a message instead of
    // 0 and silence.
    names.push_back(dir / "no-such-fifth.ips");
    EXPECT_EQ(prepare_capturing(names), 0);
    EXPECT_EQ(printed, "");
    ASSERT_EQ(job.patch_count, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(job.patch_slots[i].file, nullptr);
        EXPECT_EQ(job.patch_slots[i].typed_name, names[size_t(i)]);
    }
}

TEST_F(RomJob, StopsAtAPatchThatCannotBeOpened) {
    open_rom(rom);
    std::string missing = dir / "missing.ips";
    std::string third =
        put_file("third.ips", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'a', 't', 'c', 'h'});
    // A look at the third file would show up as a complaint about its contents, because its text
    // begins with neither magic.
    EXPECT_EQ(prepare_capturing({put_file("first.ips", ips), missing, third}), 1);
    EXPECT_EQ(printed, "\nCould not open " + missing + "!\nNo such file or directory\n");
    EXPECT_EQ(job.patch_count, 1) << "the first has passed intake";
    EXPECT_NE(job.patch_slots[0].file, nullptr);
    EXPECT_EQ(job.patch_slots[1].file, nullptr);
    EXPECT_EQ(job.patch_slots[2].file, nullptr) << "the third is never looked at";
}

TEST_F(RomJob, TakesMinusTAfterTheRomAsAFileName) {
    open_rom(rom);
    EXPECT_EQ(prepare_capturing({"-t"}), 1) << "no file -t in the working folder";
    // The hint about switches appears for this name with its leading dash, but not for missing.ips
    // in the test above.
    EXPECT_EQ(printed, "\nCould not open -t!\nNo such file or directory (switches go before the "
                       "file name)\n");

    std::filesystem::path before = std::filesystem::current_path();
    put_file("-t", ips);
    // The bare name -t is looked up in the working folder, which belongs to the whole process; it
    // is set back right after the call so that later tests do not run in here.
    std::filesystem::current_path(dir.path());
    int result = prepare_capturing({"-t"});
    std::filesystem::current_path(before);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(job.patch_count, 1);
    EXPECT_STREQ(job.patch_slots[0].typed_name, "-t");
    // Still 0, so the argument was taken as a file and not as the switch.
    EXPECT_EQ(job.transfer_only, 0);
}

TEST_F(RomJob, GivesTheSameFileNamedTwiceTwoSlots) {
    open_rom(rom);
    std::string name = put_file("twice.ips", ips);
    ASSERT_EQ(prepare({name, name}), 0);
    load_all_patches();
    ASSERT_EQ(job.patch_count, 2);
    // Two separate open files, so reading one does not move the position in the other.
    EXPECT_NE(job.patch_slots[0].file, job.patch_slots[1].file);
    EXPECT_EQ(table_of(0), table_of(1));
}

TEST_F(RomJob, AppliesFourPatchesOfBothKindsInCommandLineOrder) {
    // The ranges are A 0x100 to 0x1FF, B 0x180 to 0x27E, C 0x200 to 0x2FF and D 0x1F0 to 0x20F.
    // The offsets sampled below sit where the winner changes: 0x17F is the last byte before B,
    // 0x1EF the last before D, and 0x210 the first after D, where C has already overridden B.
    const std::vector<byte_vector> patches = {
        ips_builder().run(0x100, 0x100, 'A').build(),
        aps_builder::for_rom(rom).run(0x180, 0x100 - 1, 'B').build(),
        ips_builder().run(0x200, 0x100, 'C').build(),
        aps_builder::for_rom(rom).run(0x1F0, 0x20, 'D').build(),
    };
    open_rom(rom);
    load_patches(patches);
    byte_vector sent = stream(rom);
    EXPECT_EQ(sent[0x17F], 'A');
    EXPECT_EQ(sent[0x1EF], 'B');
    EXPECT_EQ(sent[0x1F0], 'D') << "the last patch wins";
    EXPECT_EQ(sent[0x210], 'C');
    byte_vector expected = rom;
    for (const byte_vector& p : patches)
        reference_apply(expected, p);
    EXPECT_EQ(sent, expected);
}

TEST_F(RomJob, RefusesAPatchThatIntakeRefusesAfterTakingThoseBeforeIt) {
    open_rom(rom);
    // Three bytes, fewer than the five of a magic.
    std::string bad = put_file("bad.ips", {'P', 'A', 'T'});
    std::string good = put_file("good.ips", ips);
    expect_refusal(
        [this, good, bad] {
            prepare({good, bad});
        },
        "\n" + bad + " is not a valid IPS/APS file!\n");
}

TEST_F(RomJob, NamesFilesOf260CharactersOrMoreInFull) {
    // Folders nested deep enough that the paths pass 300 characters.
    std::string folder = dir.path();
    // Each step adds 61 characters, so the whole path grows past 300 while each folder name stays
    // at 60, which file systems accept.
    while (folder.size() < 300)
        folder += "/" + std::string(60, 'd');
    std::filesystem::create_directories(folder);
    std::string rom_name = folder + "/game.z64";
    std::string patch_name = folder + "/broken.ips";
    write_file(rom_name, rom);
    write_file(patch_name, {'n', 'o', 'n', 'e'});
    // Fills in the open file, its length and rom_path by hand for a ROM in the nested folder.
    job.data_file = std::fopen(rom_name.c_str(), "rb");
    job.data_length = int32_t(rom.size());
    rom_path = rom_name;
    ASSERT_EQ(prepare({}), 0);
    EXPECT_EQ(job.patch_slots[0].file, nullptr);
    EXPECT_EQ(job.patch_slots[0].kind, 0);

    // The message names the file in full, as typed.
    expect_refusal([this, patch_name] { prepare({patch_name}); },
                   "\n" + patch_name + " is not a valid IPS/APS file!\n");
    std::string good_name = folder + "/good.ips";
    write_file(good_name, ips);
    ASSERT_EQ(prepare({good_name}), 0);
    // Compares the whole name, so one cut short at a fixed length would fail.
    EXPECT_EQ(job.patch_slots[0].typed_name, good_name);
}

} // namespace
