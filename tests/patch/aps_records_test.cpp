// SPDX-License-Identifier: GPL-3.0-or-later
// APS records into the slot's table: literals, runs, the end of the list,
// offsets that are loaded but can never be applied, and cut files.

#include "job/job_state.h"
#include "patch/patch_tables.h"
#include "patch_fixture.h"

namespace {

class ApsRecords : public PatchTest {};

const byte_vector rom_1k = native_rom(0x400);

TEST_F(ApsRecords, BecomeEntriesWithRunsReadValueFirstAndEmptyRunsLeftOut) {
    take_in(rom_1k, aps_builder::for_rom(rom_1k)
                        .literal(0x10, {1, 2})
                        .run(0x20, 3, 0x77)
                        .run(0x30, 0, 0x55)
                        .literal(0x40, {9})
                        .build());
    load_all_patches();
    EXPECT_EQ(table_of(0),
              (std::vector<entry_view>{{0x10, {1, 2}}, {0x20, {0x77, 0x77, 0x77}}, {0x40, {9}}}));
}

TEST_F(ApsRecords, HoldUpTo255Bytes) {
    byte_vector big(0xFF);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 3);
    take_in(rom_1k, aps_builder::for_rom(rom_1k).literal(0, big).run(0x100, 0xFF, 0xC3).build());
    load_all_patches();
    EXPECT_EQ(table_of(0), (std::vector<entry_view>{{0, big}, {0x100, byte_vector(0xFF, 0xC3)}}));
}

TEST_F(ApsRecords, EndAtAnOffsetBeyondTheRomAndAnOffsetAtItsEndIsLoaded) {
    // What follows the record that ends the list is never read, not even a
    // record cut short.
    byte_vector patch = aps_builder::for_rom(rom_1k)
                            .literal(0x10, {1})
                            .literal(0x400, {2})
                            .literal(0x401, {3})
                            .literal(0x20, {4})
                            .raw({0x30, 0, 0, 0, 9})
                            .build();
    take_in(rom_1k, patch);
    load_all_patches();
    EXPECT_EQ(table_of(0), (std::vector<entry_view>{{0x10, {1}}, {0x400, {2}}}));
    byte_vector expected = rom_1k;
    expected[0x10] = 1;
    EXPECT_EQ(stream(rom_1k), expected);
}

TEST_F(ApsRecords, WithTheTopBitSetAreLoadedAndNeverApplied) {
    // As signed numbers these lie below any length, so they do not end the
    // list; 0xFFFFFFF0 + 32 wraps past 0xFFFFFFFF.
    byte_vector patch = aps_builder::for_rom(rom_1k)
                            .literal(0x10, {1})
                            .literal(0x80000000, {2, 2})
                            .run(0xFFFFFFF0, 32, 3)
                            .build();
    take_in(rom_1k, patch);
    load_all_patches();
    ASSERT_EQ(job.patch_slots[0].entry_count, 3) << "no record ends the list";
    EXPECT_EQ(table_of(0)[1], (entry_view{0x80000000, {2, 2}}));
    byte_vector expected = rom_1k;
    expected[0x10] = 1;
    EXPECT_EQ(stream(rom_1k), expected);
}

TEST_F(ApsRecords, OfAFileThatEndsWithItsHeaderAreNone) {
    take_in(rom_1k, aps_builder::for_rom(rom_1k).build());
    load_all_patches();
    EXPECT_EQ(job.patch_slots[0].entry_count, 0);
    EXPECT_EQ(stream(rom_1k), rom_1k);
}

TEST_F(ApsRecords, AreRefusedWhenTheFileEndsInsideOne) {
    // Records: a literal at bytes 78 to 84, a run at 85 to 91.
    const byte_vector whole =
        aps_builder::for_rom(rom_1k).literal(0x10, {1, 2}).run(0x20, 4, 7).build();
    ASSERT_EQ(whole.size(), 92u);
    for (size_t length : {82, 83, 84, 89, 90, 91}) {
        SCOPED_TRACE(length);
        take_in(rom_1k, byte_vector(whole.begin(), whole.begin() + long(length)), "cut.aps");
        std::string name = job.patch_slots[0].typed_name;
        expect_refusal([] { load_all_patches(); }, "\n" + name + " ends inside a record!\n");
        release_patches();
    }
}

TEST_F(ApsRecords, EndWhereNoWholeOffsetIsLeft) {
    const byte_vector whole = aps_builder::for_rom(rom_1k).literal(0x10, {1, 2}).build();
    for (size_t extra : {0, 1, 2, 3}) {
        SCOPED_TRACE(extra);
        byte_vector patch = whole;
        patch.insert(patch.end(), extra, 0xFF);
        take_in(rom_1k, patch);
        load_all_patches();
        EXPECT_EQ(table_of(0), (std::vector<entry_view>{{0x10, {1, 2}}}));
        release_patches();
    }
}

} // namespace
