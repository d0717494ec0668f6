// SPDX-License-Identifier: GPL-3.0-or-later
// The checks beneath the entry points, over exactly the bytes they are
// given: the kind of a file, the APS header against the ROM, and the
// records, with no file, no child process and no end of the program.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "patch/aps_patch.h"
#include "patch/ips_patch.h"
#include "patch/patch_intake.h"
#include "patch_builders.h"

namespace {

// Calls the checking functions directly on byte buffers in memory and compares the verdict each
// returns with the expected one. Three groups follow the order in which a patch is judged: its
// kind from the magic, the APS header against the ROM's start and length, then the records, which
// become a table. The buffers are cut to exactly the bytes a check may read, and many tests move
// that cut byte by byte through a header or a record. Verdicts are compared as text, so a failure
// shows words instead of numbers.
const char* verdict_name(patch_verdict v) {
    // Indexed by the verdict's numeric value, so the order here must match the enum's; a verdict
    // added in the middle needs its name in the same place.
    static const char* const names[] = {
        "accepted",      "not a patch", "not N64",       "other format",
        "wrong ROM",     "header cut",  "ROM too short", "ends in record",
        "no EOF marker", "no memory",   "unreadable",
    };
    // Guards the array against a value above the last verdict, which gets "?" instead of a read
    // past the end.
    return v <= PATCH_UNREADABLE ? names[v] : "?";
}

// Bytes held in a std::string carry their own size without the terminating zero, so "PATC" is
// judged as four bytes and "" as none.
struct kind_case {
    const char* name;
    std::string bytes;
    patch_verdict verdict;
    uint8_t kind = 0; // when accepted
};

// GoogleTest finds this by its name and argument type and prints the case's name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const kind_case& c, std::ostream* os) {
    *os << c.name;
}

class PatchKindVerdict : public ::testing::TestWithParam<kind_case> {};

TEST_P(PatchKindVerdict, ComesFromTheFirstFiveBytesAlone) {
    const kind_case& c = GetParam();
    // Exactly the bytes there are: a check that reads past them is caught
    // by the address sanitizer.
    byte_vector bytes(c.bytes.begin(), c.bytes.end());
    // Preset so that an accepted file whose kind was never stored would still show this value
    // below. After a refusal the kind is not looked at.
    uint8_t kind = 0xEE;
    EXPECT_STREQ(verdict_name(judge_patch_kind(bytes.data(), bytes.size(), &kind)),
                 verdict_name(c.verdict));
    if (c.verdict == PATCH_ACCEPTED) {
        EXPECT_EQ(kind, c.kind);
    }
}

// The last argument builds each test's name from the case's name, which GoogleTest requires to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    FirstBytes, PatchKindVerdict,
    ::testing::Values(
        kind_case{.name = "ips", .bytes = "PATCH", .verdict = PATCH_ACCEPTED, .kind = PATCH_IPS},
        kind_case{.name = "aps", .bytes = "APS10", .verdict = PATCH_ACCEPTED, .kind = PATCH_APS},
        kind_case{.name = "lower_case", .bytes = "patch", .verdict = PATCH_NOT_A_PATCH},
        kind_case{.name = "four_bytes", .bytes = "PATC", .verdict = PATCH_NOT_A_PATCH},
        kind_case{.name = "empty", .bytes = "", .verdict = PATCH_NOT_A_PATCH},
        kind_case{.name = "aps11", .bytes = "APS11", .verdict = PATCH_NOT_A_PATCH},
        kind_case{.name = "shifted", .bytes = "XPATC", .verdict = PATCH_NOT_A_PATCH}),
    [](const auto& info) { return std::string(info.param.name); });

// A case starts from a header that fits its ROM, and change then spoils one or two fields of it.
// With two spoiled, the expected verdict shows which check comes first.
struct header_case {
    const char* name;
    bool swapped_rom = false;
    std::function<void(aps_builder&)> change;
    patch_verdict verdict;
};

void PrintTo(const header_case& c, std::ostream* os) {
    *os << c.name;
}

const byte_vector native_1k = native_rom(0x400);

// Judges the file's bytes from the end of the magic up to header_end, an offset counted from the
// file's start. It must be at least APS_MAGIC_SIZE, and rom_start_size must not exceed the ROM's
// size, or the copies would run outside their sources.
patch_verdict judge_header(const byte_vector& patch, const byte_vector& rom, size_t header_end,
                           size_t rom_start_size) {
    byte_vector header(patch.begin() + APS_MAGIC_SIZE, patch.begin() + long(header_end));
    byte_vector rom_start(rom.begin(), rom.begin() + long(rom_start_size));
    // The ROM's full length is passed separately, because the check sees only the ROM's first
    // bytes.
    return judge_aps_header(header.data(), header.size(), rom_start.data(), rom_start.size(),
                            int32_t(rom.size()));
}

class ApsHeaderVerdict : public ::testing::TestWithParam<header_case> {};

TEST_P(ApsHeaderVerdict, IsTheFirstCheckThatFails) {
    const header_case& c = GetParam();
    // The patch is built from the swapped ROM as well, so its header fits until change alters it.
    const byte_vector rom = c.swapped_rom ? byte_swapped(native_1k) : native_1k;
    aps_builder patch = aps_builder::for_rom(rom);
    c.change(patch);
    EXPECT_STREQ(
        verdict_name(judge_header(patch.header(), rom, APS_HEADER_SIZE, APS_ROM_PROBE_SIZE)),
        verdict_name(c.verdict));
}

// Two cases pin the order of the checks: "type_before_size" breaks the type and the size and must
// report the type, and "order_before_crc" breaks the byte order and the checksum and must report
// the order. The size has to match exactly: for the ROM of 1024 bytes both 1025 and 1020 are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Headers, ApsHeaderVerdict,
    ::testing::Values(header_case{.name = "fitting",
                                  .swapped_rom = false,
                                  .change = [](aps_builder&) {},
                                  .verdict = PATCH_ACCEPTED},
                      header_case{.name = "fitting_swapped",
                                  .swapped_rom = true,
                                  .change = [](aps_builder&) {},
                                  .verdict = PATCH_ACCEPTED},
                      header_case{.name = "type_0",
                                  .swapped_rom = false,
                                  .change = [](aps_builder& b) { b.type = 0; },
                                  .verdict = PATCH_NOT_N64},
                      header_case{.name = "encoding_1",
                                  .swapped_rom = false,
                                  .change = [](aps_builder& b) { b.encoding = 1; },
                                  .verdict = PATCH_NOT_N64},
                      header_case{.name = "type_before_size",
                                  .swapped_rom = false,
                                  .change = [](aps_builder& b) { b.type = 0, b.rom_size = 4; },
                                  .verdict = PATCH_NOT_N64},
                      header_case{.name = "order_0_native_rom",
                                  .swapped_rom = false,
                                  .change = [](aps_builder& b) { b.byte_order = 0; },
                                  .verdict = PATCH_OTHER_FORMAT},
                      header_case{.name = "order_1_swapped_rom",
                                  .swapped_rom = true,
                                  .change = [](aps_builder& b) { b.byte_order = 1; },
                                  .verdict = PATCH_OTHER_FORMAT},
                      header_case{.name = "order_2_is_native",
                                  .swapped_rom = false,
                                  .change = [](aps_builder& b) { b.byte_order = 2; },
                                  .verdict = PATCH_ACCEPTED},
                      header_case{.name = "order_before_crc",
                                  .swapped_rom = false,
                                  .change = [](aps_builder& b) { b.byte_order = 0, b.crc[0]++; },
                                  .verdict = PATCH_OTHER_FORMAT},
                      header_case{.name = "third_id_byte_swapped",
                                  .swapped_rom = true,
                                  .change = [](aps_builder& b) { b.cart_id[2]++; },
                                  .verdict = PATCH_WRONG_ROM},
                      header_case{.name = "last_crc_byte",
                                  .swapped_rom = false,
                                  .change = [](aps_builder& b) { b.crc[7]++; },
                                  .verdict = PATCH_WRONG_ROM},
                      header_case{.name = "size_one_larger",
                                  .swapped_rom = false,
                                  .change = [](aps_builder& b) { b.rom_size++; },
                                  .verdict = PATCH_WRONG_ROM},
                      header_case{.name = "size_4_smaller",
                                  .swapped_rom = false,
                                  .change = [](aps_builder& b) { b.rom_size -= 4; },
                                  .verdict = PATCH_WRONG_ROM}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ApsHeaderVerdictCut, IsHeaderCutForAHeaderThatEndsAnywhereBeforeByte78) {
    const byte_vector header = aps_builder::for_rom(native_1k).header();
    // The check receives 0 to 72 bytes here, while a whole header has 73 after its magic.
    for (size_t end = APS_MAGIC_SIZE; end < APS_HEADER_SIZE; ++end) {
        SCOPED_TRACE(end);
        EXPECT_STREQ(verdict_name(judge_header(header, native_1k, end, APS_ROM_PROBE_SIZE)),
                     verdict_name(PATCH_HEADER_CUT));
    }
}

TEST(ApsHeaderVerdictCut, IsRomTooShortForARomShorterThan64Bytes) {
    // The boundary is between the last two: 0x3F is 63 bytes and too short, 0x40 is 64 and
    // accepted. The header is built for each ROM, so nothing but the length can cause a refusal.
    for (size_t length : {0, 1, 0x17, 0x3C, 0x3F, 0x40}) {
        SCOPED_TRACE(length);
        const byte_vector rom = native_rom(length);
        patch_verdict expected = length < APS_ROM_PROBE_SIZE ? PATCH_ROM_TOO_SHORT : PATCH_ACCEPTED;
        EXPECT_STREQ(verdict_name(judge_header(aps_builder::for_rom(rom).header(), rom,
                                               APS_HEADER_SIZE, length)),
                     verdict_name(expected));
    }
}

// The records of a patch file, after its magic or header, in a buffer of
// exactly their size.
byte_vector records_of(const byte_vector& file, size_t records_at, size_t end) {
    // Takes records_at up to but not including end. When both are equal the block is empty and its
    // data() may be null, which the table builders below are given as their first case.
    return byte_vector(file.begin() + long(records_at), file.begin() + long(end));
}

TEST(RecordVerdict, RefusesAnIpsBlockThatEndsInsideARecordOrBeforeItsMarker) {
    // Records: a literal at bytes 5 to 12, a run at 13 to 20; "EOF" at 21.
    const byte_vector whole = ips_builder().literal(0x10, {1, 2, 3}).run(0x20, 300, 7).build();
    for (size_t end = IPS_MAGIC_SIZE; end <= whole.size(); ++end) {
        SCOPED_TRACE(end);
        byte_vector block = records_of(whole, IPS_MAGIC_SIZE, end);
        // With fewer than three bytes where an offset or the marker would begin, no record has
        // started, so the marker is what is missing. With end at 15 two bytes of the run's offset
        // are there and the marker is reported; with end at 16 the offset is whole but its length
        // is not, and the file ends in a record.
        bool at_a_record_start =
            end - 5 < 3 || (end >= 13 && end < 16) || end == 21 || end == 22 || end == 23;
        patch_verdict expected = end == whole.size() ? PATCH_ACCEPTED
                                 : at_a_record_start ? PATCH_NO_EOF_MARKER
                                                     : PATCH_ENDS_IN_RECORD;
        patch_entry* table = nullptr;
        int32_t count = -1;
        EXPECT_STREQ(
            verdict_name(build_ips_table(block.data(), block.size(), 0x1000, &table, &count)),
            verdict_name(expected));
        // A table is handed over only on acceptance; after any refusal the pointer must still be
        // null.
        EXPECT_EQ(table == nullptr, expected != PATCH_ACCEPTED);
        // The caller owns the table and releases it with free, which does nothing for null.
        std::free(table);
    }
}

TEST(RecordVerdict, RefusesAnApsBlockThatEndsInsideARecord) {
    const byte_vector rom = native_1k;
    // Records: a literal at bytes 78 to 84, a run at 85 to 91.
    const byte_vector whole =
        aps_builder::for_rom(rom).literal(0x10, {1, 2}).run(0x20, 4, 7).build();
    // Unlike IPS, this format has no end marker, so a cut at a record's start is accepted as a
    // shorter list. With end at 81 three bytes are left and the list ends without a record; with
    // end at 82 the offset is whole, a record has begun, and its missing length is refused.
    for (size_t end = APS_HEADER_SIZE; end <= whole.size(); ++end) {
        SCOPED_TRACE(end);
        byte_vector block = records_of(whole, APS_HEADER_SIZE, end);
        // Fewer than four bytes where an offset would begin end the list.
        bool ends_the_list = end < 82 || (end >= 85 && end < 89) || end == whole.size();
        patch_entry* table = nullptr;
        int32_t count = -1;
        EXPECT_STREQ(verdict_name(build_aps_table(block.data(), block.size(), int32_t(rom.size()),
                                                  &table, &count)),
                     verdict_name(ends_the_list ? PATCH_ACCEPTED : PATCH_ENDS_IN_RECORD));
        std::free(table);
    }
}

TEST(RecordTable, KeepsRunsAsValueAndCountPointingIntoTheBlock) {
    const byte_vector file = ips_builder()
                                 .literal(0x10, {1, 2, 3})
                                 .run(0x100, 0xFFFF, 0xA5)
                                 .literal(0x20000, {9})
                                 .build();
    byte_vector block = records_of(file, IPS_MAGIC_SIZE, file.size());
    patch_entry* table = nullptr;
    int32_t count = 0;
    // All three records lie within the given ROM length of 0x40000 and in ascending order, so
    // nothing is cut, merged or moved.
    ASSERT_EQ(build_ips_table(block.data(), block.size(), 0x40000, &table, &count), PATCH_ACCEPTED);
    // Stops the test on a wrong count, because the lines below index the table.
    ASSERT_EQ(count, 3);
    // Positions in the block: the literal's bytes after its 5-byte head, the
    // run's value after its head and count.
    constexpr uint32_t FIRST_LITERAL_AT = 5;
    // The literal's record takes 8 bytes, then come the run's 5-byte head and 2-byte count, which
    // puts the value at position 15.
    constexpr uint32_t RUN_VALUE_AT = 8 + 5 + 2;
    EXPECT_EQ(table[0].data_at, FIRST_LITERAL_AT);
    EXPECT_EQ(table[0].form, FORM_LITERAL);
    EXPECT_EQ(table[1].data_at, RUN_VALUE_AT) << "the run's value byte, where the file holds it";
    EXPECT_EQ(block[RUN_VALUE_AT], 0xA5);
    EXPECT_EQ(table[1].length, 0xFFFF);
    EXPECT_EQ(table[1].form, FORM_IPS_RUN);
    // The last argument is an offset in the ROM, not within the entry: 0x100FE is the run's last
    // byte. The block has only 25 bytes, so the value must come from the single byte at data_at
    // and not from data_at plus the distance into the run.
    EXPECT_EQ(entry_byte(table[1], block.data(), 0x100 + 0xFFFE), 0xA5);
    std::free(table);
}

} // namespace
