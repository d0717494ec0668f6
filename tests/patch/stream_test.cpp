// SPDX-License-Identifier: GPL-3.0-or-later
// The patched ROM stream: every ROM byte with all patches applied, checked
// against the reference patcher that applies each file record by record.

#include <random>

#include "job/job_state.h"
#include "patch/patch_tables.h"
#include "patch_fixture.h"
#include "reference_patcher.h"

namespace {

// Compares the bytes the stream sends with those a simple reference patcher produces from the same
// ROM and patch files. Hand-written cases cover record order, overlaps, empty runs and the ROM's
// end, and seeded random patches cover combinations of them. Both sides start from the same built
// patch bytes, so a difference points at the table building or at the stream. Tests that try
// several patches on one job release them between rounds.
class PatchedStream : public PatchTest {
  protected:
    // The ROM as a patcher leaves it after applying each patch in turn.
    static byte_vector applied(byte_vector rom, const std::vector<byte_vector>& patches) {
        // The ROM is a copy, and each patch works on what the one before left, which is what makes
        // later patches win. The outcome is checked too, so a malformed test patch is reported
        // here and not mistaken for a difference in the stream.
        for (const byte_vector& p : patches)
            EXPECT_EQ(reference_apply(rom, p), reference_outcome::applied);
        return rom;
    }

    // Loads the patches against rom through preparation and loading, and
    // expects the stream to send what the reference makes of them.
    void expect_stream_as_applied(const byte_vector& rom, const std::vector<byte_vector>& patches) {
        // The ROM goes first because preparing an APS patch compares its header with the ROM.
        open_rom(rom);
        load_patches(patches);
        EXPECT_EQ(stream(rom), applied(rom, patches));
    }
};

const byte_vector rom_4k = native_rom(0x1000);

TEST_F(PatchedStream, WithoutPatchesSendsTheRomAsItIs) {
    open_rom(rom_4k);
    ASSERT_EQ(prepare({}), 0);
    load_all_patches();
    EXPECT_EQ(job.patch_count, 0);
    EXPECT_EQ(stream(rom_4k), rom_4k);
}

TEST_F(PatchedStream, LetsALaterPatchWinAndAnEmptyOneAddNothing) {
    // The first patch covers 0x100 to 0x10F and the last 0x108 to 0x117, so they share eight
    // bytes. The offsets checked below are the last byte of the first alone, the first shared byte
    // and the first byte after both.
    byte_vector first = ips_builder().literal(0x100, byte_vector(16, 0x11)).build();
    byte_vector empty = ips_builder().build();
    byte_vector second = aps_builder::for_rom(rom_4k).literal(0x108, byte_vector(16, 0x22)).build();
    open_rom(rom_4k);
    load_patches({first, empty, second});
    byte_vector sent = stream(rom_4k);
    EXPECT_EQ(sent[0x107], 0x11);
    EXPECT_EQ(sent[0x108], 0x22) << "the later patch decides a byte both cover";
    EXPECT_EQ(sent[0x118], rom_4k[0x118]);
    EXPECT_EQ(sent, applied(rom_4k, {first, empty, second}));
}

TEST_F(PatchedStream, SendsWhatTheRecordsMakeOfTheRomInFileOrder) {
    const byte_vector rom = rom_4k;
    // The offset just past the last ROM byte, 0x1000 here.
    const uint32_t end = uint32_t(rom.size());
    ips_builder one_byte_records;
    // Each of the 64 bytes gets the low byte of its own offset, 0x00 at 0x200 up to 0x3F at 0x23F,
    // so a byte sent one place off cannot go unnoticed.
    for (uint32_t k = 0x200; k < 0x240; ++k)
        one_byte_records.literal(k, {uint8_t(k)});
    // In each case the record later in the file decides a shared byte, whatever its offset. In
    // "overlapping ends" the runs cover 0x10 to 0x17, 0x14 to 0x1B and 0x0C to 0x11, which leaves
    // 3 up to 0x11, 1 at 0x12 and 0x13, and 2 from 0x14 to 0x1B.
    const struct {
        const char* what;
        byte_vector patch;
    } cases[] = {
        {.what = "records in ascending order",
         .patch = ips_builder().literal(0, {1}).run(5, 3, 2).literal(8, {3}).build()},
        {.what = "a one-byte record at every offset of a stretch",
         .patch = one_byte_records.build()},
        {.what = "a record reaching past the ROM's end",
         .patch = ips_builder().literal(end - 2, {1, 2, 3, 4, 5}).build()},
        {.what = "a record beyond the ROM's end",
         .patch = ips_builder().literal(end, {1}).literal(end + 9, {2}).build()},
        {.what = "records out of order",
         .patch = ips_builder().literal(0x30, {1, 1}).literal(0x10, {2, 2}).build()},
        {.what = "a later record inside an earlier one",
         .patch = ips_builder().literal(0x10, byte_vector(16, 1)).literal(0x18, {2, 2}).build()},
        {.what = "a later record over an earlier one",
         .patch = ips_builder().literal(0x18, {2, 2}).literal(0x10, byte_vector(16, 1)).build()},
        {.what = "overlapping ends",
         .patch = ips_builder().run(0x10, 8, 1).run(0x14, 8, 2).run(0x0C, 6, 3).build()},
        {.what = "the same offset twice",
         .patch = ips_builder().literal(0x40, {1, 2, 3}).literal(0x40, {4}).build()},
        // An empty record used to hold the cursor for a byte, so the record
        // beginning where the one before ended lost its first byte.
        {.what = "an empty run between adjoining records",
         .patch =
             ips_builder().literal(0x10, {1, 2}).run(0x12, 0, 9).literal(0x12, {3, 4}).build()},
        {.what = "an empty run first", .patch = ips_builder().run(0, 0, 9).literal(0, {5}).build()},
        {.what = "a long record overlaid by short ones",
         .patch = ips_builder()
                      .run(0, 0xFFFF, 1)
                      .literal(0x10, {2})
                      .literal(0x5, {3})
                      .literal(0xF00, {4})
                      .build()},
        {.what = "APS records out of order and overlapping",
         .patch = aps_builder::for_rom(rom)
                      .literal(0x50, {1, 1, 1})
                      .literal(0x20, {2})
                      .run(0x4F, 3, 3)
                      .build()},
        {.what = "an APS empty run between adjoining records",
         .patch = aps_builder::for_rom(rom)
                      .literal(0x10, {1})
                      .run(0x11, 0, 7)
                      .literal(0x11, {2})
                      .build()},
        {.what = "APS records at the ROM's end and with the top bit, out of order",
         .patch = aps_builder::for_rom(rom)
                      .literal(end, {1})
                      .literal(0xFFFFFFF0, byte_vector(32, 2))
                      .literal(0x80000000, {3})
                      .literal(4, {4})
                      .literal(end - 1, {5})
                      .build()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expect_stream_as_applied(rom, {c.patch});
        // The next case prepares its patch in the same job, so this one's slot must be free again.
        release_patches();
    }
}

// Records anywhere in and just past a small ROM, of any length, in any
// order, IPS and APS, up to four files.
std::vector<byte_vector> random_patches(std::mt19937& random, const byte_vector& rom) {
    // Gives 0 to n - 1, so n must not be 0.
    auto below = [&](uint32_t n) { return uint32_t(random() % n); };
    std::vector<byte_vector> patches;
    // One to four files, no more than preparation takes; a fifth would be ignored by the job but
    // applied by the reference.
    size_t count = 1 + below(4);
    for (size_t p = 0; p < count; ++p) {
        bool aps = below(2) == 0;
        // Both builders exist in each round, but the records go into just the one that aps
        // selects.
        ips_builder ips;
        aps_builder aps_file = aps_builder::for_rom(rom);
        size_t records = below(24);
        for (size_t r = 0; r < records; ++r) {
            // Reaches up to 31 bytes past the ROM's end, so some records start beyond it and
            // others cross it.
            uint32_t offset = below(uint32_t(rom.size()) + 32);
            // A quarter of the records get a length of 0 to 2, which makes empty and tiny ones
            // frequent; the others get 1 to 40.
            uint32_t length = below(4) == 0 ? below(3) : 1 + below(40);
            // Only APS offsets have four bytes; an IPS offset has three and could not hold these.
            // The results run from 0x80000000 to 0xFFFFFFFE, which would be negative if read as
            // signed.
            if (aps && below(16) == 0)
                offset = 0x80000000u + below(0x7FFFFFFF);
            // At least one byte even for length 0, because a run takes its value from data[0].
            byte_vector data(std::max<uint32_t>(length, 1));
            for (uint8_t& b : data)
                b = uint8_t(random());
            // A length of 0 has to become a run: in a record's length field 0 marks a run, so an
            // empty literal cannot be written.
            bool run = length == 0 || below(3) == 0;
            if (aps) {
                run ? aps_file.run(offset, uint8_t(length), data[0])
                    : aps_file.literal(offset, data);
            } else {
                run ? ips.run(offset, uint16_t(length), data[0]) : ips.literal(offset, data);
            }
        }
        patches.push_back(aps ? aps_file.build() : ips.build());
    }
    return patches;
}

TEST_F(PatchedStream, SendsWhatTheRecordsMakeOfTheRomForRandomPatches) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        // A failure names its seed, and that number alone rebuilds the same ROM and patches.
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        // Lengths from 64 to 1084 in steps of 4: preparation refuses other remainders, and the APS
        // check needs the first 64 bytes.
        byte_vector rom = native_rom(0x40 + 4 * (random() % 256), seed);
        expect_stream_as_applied(rom, random_patches(random, rom));
        release_patches();
        // Stops at the first failing seed, so its output is not buried under that of the following
        // ones.
        if (HasFailure())
            break;
    }
}

} // namespace

namespace {

// Runs are kept as their value and count: what the stream makes of them
// where they meet the ROM's end and the records around them.
TEST_F(PatchedStream, SendsRunsKeptAsValueAndCountAsTheRecordsMakeThem) {
    // 131072 bytes, so a run of 65535 fits with untouched ROM bytes after it.
    const byte_vector rom = native_rom(0x20000);
    const uint32_t end = uint32_t(rom.size());
    // Two cases traced: the run from end - 3 lands just three of its 65535 bytes in the ROM. In
    // the APS case the second run, 0x340 to 0x43E, hides the literal at 0x350 to 0x363 completely
    // and leaves the first run visible from 0x300 to 0x33F.
    const struct {
        const char* what;
        byte_vector patch;
    } cases[] = {
        {.what = "a run covering the ROM's last byte",
         .patch = ips_builder().run(end - 10, 10, 0xA1).build()},
        {.what = "a run reaching past the ROM's end, records in order",
         .patch = ips_builder().literal(0x10, {1}).run(end - 3, 0xFFFF, 0xA2).build()},
        {.what = "a one-byte run at the ROM's last byte, after a record below it",
         .patch =
             ips_builder().literal(end - 1, {7}).literal(0x20, {3}).run(end - 1, 1, 0xA3).build()},
        {.what = "a run of 65535 over an earlier literal",
         .patch =
             ips_builder().literal(0x1000, byte_vector(300, 5)).run(0x0F00, 0xFFFF, 0xA4).build()},
        {.what = "a literal over an earlier run of 65535",
         .patch =
             ips_builder().run(0x0F00, 0xFFFF, 0xA5).literal(0x1000, byte_vector(300, 5)).build()},
        {.what = "a literal across the end of a run of 65535",
         .patch = ips_builder().run(0, 0xFFFF, 0xA6).literal(0xFFF0, byte_vector(0x40, 6)).build()},
        {.what = "APS runs of 255 over each other and a literal",
         .patch = aps_builder::for_rom(rom)
                      .run(0x300, 0xFF, 0xB1)
                      .literal(0x350, byte_vector(20, 8))
                      .run(0x340, 0xFF, 0xB2)
                      .build()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expect_stream_as_applied(rom, {c.patch});
        release_patches();
    }
}

TEST_F(PatchedStream, CutsARunEntryAtTheRomsEndWhenTheTableIsRebuilt) {
    const byte_vector rom = native_rom(0x1000);
    const uint32_t end = uint32_t(rom.size());
    // Out of order, so the table is rebuilt; the run's entry keeps only the
    // bytes below the ROM's end, and the record beyond it is dropped.
    const byte_vector patch =
        ips_builder().run(end - 4, 100, 0xC1).literal(0x10, {2}).literal(end + 8, {3}).build();
    open_rom(rom);
    load_patches({patch});
    // The table comes out in ascending order of offset, unlike the file. The run began at 0xFFC
    // with a count of 100, of which the four bytes up to 0xFFF remain.
    EXPECT_EQ(table_of(0), (std::vector<entry_view>{{0x10, {2}}, {end - 4, byte_vector(4, 0xC1)}}));
    byte_vector expected = rom;
    expected[0x10] = 2;
    std::fill(expected.end() - 4, expected.end(), 0xC1);
    EXPECT_EQ(stream(rom), expected);
}

TEST_F(PatchedStream, RefusesAFileThatEndsInsideARecordWithItsBlockRead) {
    const byte_vector whole = ips_builder().literal(0x10, {1, 2, 3}).run(0x20, 300, 7).build();
    // Sixteen bytes are the magic (5), the whole literal (8) and the run's three offset bytes, so
    // the file stops just before the run's length field.
    const byte_vector cut(whole.begin(), whole.begin() + 16);
    open_rom(rom_4k);
    std::vector<std::string> names = {put_file("cut.ips", cut)};
    // Preparation accepts the file because its magic is whole; the records are judged only when
    // they are loaded.
    ASSERT_EQ(prepare(names), 0);
    expect_refusal([] { load_all_patches(); }, "\n" + names[0] + " ends inside a record!\n");
}

} // namespace
