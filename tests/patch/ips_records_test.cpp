// SPDX-License-Identifier: GPL-3.0-or-later
// IPS records into the slot's table: literals, runs, the "EOF" marker, and
// files that end where they should not.

#include "job/job_state.h"
#include "patch/patch_tables.h"
#include "patch_fixture.h"

namespace {

class IpsRecords : public PatchTest {};

TEST_F(IpsRecords, BecomeEntriesWithRunsExpandedAndEmptyRunsLeftOut) {
    // The empty run's value byte must still be read, or the record after it
    // is read from the wrong place.
    take_in(native_rom(0x1000), ips_builder()
                                    .literal(0x10, {1, 2, 3})
                                    .run(0x20, 4, 0xAA)
                                    .run(0x30, 0, 0x55)
                                    .literal(0x40, {9})
                                    .build());
    load_all_patches();
    EXPECT_EQ(table_of(0), (std::vector<entry_view>{
                               {0x10, {1, 2, 3}}, {0x20, {0xAA, 0xAA, 0xAA, 0xAA}}, {0x40, {9}}}));
}

TEST_F(IpsRecords, InAscendingOrderAreKeptAsTheyAreEvenBeyondTheRom) {
    take_in(native_rom(0x100),
            ips_builder().literal(0x10, {1}).literal(0x11, {2}).literal(0xFFFFFF, {3}).build());
    load_all_patches();
    EXPECT_EQ(table_of(0), (std::vector<entry_view>{{0x10, {1}}, {0x11, {2}}, {0xFFFFFF, {3}}}));
}

TEST_F(IpsRecords, HoldUpTo65535Bytes) {
    byte_vector big(0xFFFF);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7);
    take_in(native_rom(0x40000), ips_builder().literal(0, big).run(0x10000, 0xFFFF, 0x5A).build());
    load_all_patches();
    EXPECT_EQ(table_of(0),
              (std::vector<entry_view>{{0, big}, {0x10000, byte_vector(0xFFFF, 0x5A)}}));
}

TEST_F(IpsRecords, EndAtTheEofMarkerAndNothingAfterItIsRead) {
    const struct {
        const char* what;
        byte_vector file;
        std::vector<entry_view> entries;
    } cases[] = {
        {.what = "nothing but the marker", .file = ips_builder().build(), .entries = {}},
        // A record cut short after the marker would be refused if it were read.
        {.what = "a cut record after it",
         .file = joined(ips_builder().literal(8, {1}).build(), {0, 0, 9, 0}),
         .entries = {{8, {1}}}},
        // 0x454F46 cannot be an offset: those bytes always end the list.
        {.what = "what looks like a record at 0x454F46",
         .file = ips_builder().literal(8, {1}).raw({'E', 'O', 'F', 0, 1, 0x77}).build(false),
         .entries = {{8, {1}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        take_in(native_rom(0x100), c.file);
        load_all_patches();
        EXPECT_EQ(table_of(0), c.entries);
        release_patches();
    }
}

TEST_F(IpsRecords, AreRefusedWhenTheFileEndsInsideOneOrBeforeItsMarker) {
    // Records: a literal at bytes 5 to 12, a run at 13 to 20; "EOF" at 21.
    const byte_vector whole = ips_builder().literal(0x10, {1, 2, 3}).run(0x20, 300, 7).build();
    ASSERT_EQ(whole.size(), 24u);
    for (size_t length = 5; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        take_in(native_rom(0x100), byte_vector(whole.begin(), whole.begin() + long(length)),
                "cut.ips");
        // Fewer than three bytes where an offset would begin: no marker.
        bool at_a_record_start = length - 5 < 3 || (length >= 13 && length < 16) || length >= 21;
        std::string name = job.patch_slots[0].typed_name;
        expect_refusal(
            [] { load_all_patches(); },
            "\n" + name +
                (at_a_record_start ? " has no EOF marker!\n" : " ends inside a record!\n"));
        release_patches();
    }
}

} // namespace
