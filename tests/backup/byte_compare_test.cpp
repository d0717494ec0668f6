// SPDX-License-Identifier: GPL-3.0-or-later
// Where two reads differ, said as a person can act on it; which reads agree.

#include "backup/byte_compare.h"

#include <gtest/gtest.h>

namespace {

// The rows below name these fields in designated initializers, which must follow the declaration
// order, so moving a field here breaks every row. The expected text is the whole sentence, not a
// fragment.
struct difference_case {
    const char* name;
    byte_buffer first;
    byte_buffer second;
    const char* text;
};

// GoogleTest finds this through the namespace of the row's type; without it a failing case would
// be shown as the raw bytes of the struct.
void PrintTo(const difference_case& row, std::ostream* out) {
    *out << row.name;
}

class DifferenceText : public ::testing::TestWithParam<difference_case> {};

TEST_P(DifferenceText, SaysHowManyBytesInHowManyRangesAndWhere) {
    // The sentence is matched in full, so singular or plural, commas and the order of the offsets
    // are all fixed by the rows.
    EXPECT_EQ(difference_text(compare_bytes(GetParam().first, GetParam().second)), GetParam().text);
}

byte_buffer zeros(size_t n) {
    return byte_buffer(n, 0);
}

// Works on its own copy and writes 1 at each position, so set(zeros(8), {2, 3, 4}) differs from
// zeros(8) in exactly those three bytes. The positions may come in any order, but each must lie
// below the buffer's size, as the indexing is unchecked.
byte_buffer set(byte_buffer data, std::vector<size_t> at) {
    for (size_t i : at)
        data[i] = 1;
    return data;
}

// Adjoining bytes make one range: 0x10 and 0x11 join, so six set bytes give five ranges. Ranges
// are told by rising offset, which puts 0x8000 fourth and leaves 0x1FFFF untold, though the row
// gives them the other way round. With unequal lengths only the common part is compared: the 3,072
// bytes beyond 1,024 are not counted as differing.
INSTANTIATE_TEST_SUITE_P(
    Pairs, DifferenceText,
    ::testing::Values(
        difference_case{
            .name = "same", .first = zeros(8), .second = zeros(8), .text = "no byte differs"},
        difference_case{.name = "one_byte",
                        .first = zeros(8),
                        .second = set(zeros(8), {3}),
                        .text = "1 byte differs, in 1 range, at 0x3"},
        difference_case{.name = "one_range",
                        .first = zeros(8),
                        .second = set(zeros(8), {2, 3, 4}),
                        .text = "3 bytes differ, in 1 range, at 0x2"},
        difference_case{.name = "first_four_ranges_of_five",
                        .first = zeros(0x20000),
                        .second = set(zeros(0x20000), {0x10, 0x11, 0x100, 0x1000, 0x1FFFF, 0x8000}),
                        .text = "6 bytes differ, in 5 ranges, the first at 0x10, 0x100, 0x1000, "
                                "0x8000"},
        difference_case{.name = "last_byte",
                        .first = zeros(4),
                        .second = set(zeros(4), {3}),
                        .text = "1 byte differs, in 1 range, at 0x3"},
        difference_case{.name = "lengths",
                        .first = zeros(4096),
                        .second = zeros(1024),
                        .text = "the lengths differ: 4,096 and 1,024 bytes"},
        difference_case{.name = "lengths_and_bytes",
                        .first = zeros(4096),
                        .second = set(zeros(1024), {0}),
                        .text = "the lengths differ: 4,096 and 1,024 bytes; 1 byte differs, in 1 "
                                "range, at 0x0"}),
    [](const auto& row) { return std::string(row.param.name); });

// The expected value is the index, from zero, of the earlier read of the agreeing pair; nullopt
// means that no two agree, which is not the same as index 0.
struct agreement_case {
    const char* name;
    std::vector<byte_buffer> reads;
    std::optional<size_t> agreed;
};

void PrintTo(const agreement_case& row, std::ostream* out) {
    *out << row.name;
}

class Agreement : public ::testing::TestWithParam<agreement_case> {};

TEST_P(Agreement, TheEarliestPairThatAgrees) {
    EXPECT_EQ(agreeing_read(GetParam().reads), GetParam().agreed);
}

// The agreeing reads need not be neighbours: in first_and_third the middle read differs and the
// answer is still 0. Equal leading bytes are not enough, as two zeros against three do not agree.
INSTANTIATE_TEST_SUITE_P(
    Reads, Agreement,
    ::testing::Values(
        agreement_case{.name = "one_read", .reads = {zeros(2)}, .agreed = std::nullopt},
        agreement_case{.name = "two_agree", .reads = {zeros(2), zeros(2)}, .agreed = 0},
        agreement_case{.name = "first_and_third",
                       .reads = {zeros(2), set(zeros(2), {0}), zeros(2)},
                       .agreed = 0},
        agreement_case{.name = "second_and_third",
                       .reads = {set(zeros(2), {1}), zeros(2), zeros(2)},
                       .agreed = 1},
        agreement_case{.name = "none",
                       .reads = {set(zeros(2), {1}), zeros(2), set(zeros(2), {0})},
                       .agreed = std::nullopt},
        agreement_case{.name = "a_shorter_read_is_another",
                       .reads = {zeros(2), zeros(3)},
                       .agreed = std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

struct blank_case {
    const char* name;
    byte_buffer data;
    bool blank;
};

void PrintTo(const blank_case& row, std::ostream* out) {
    *out << row.name;
}

class Blank : public ::testing::TestWithParam<blank_case> {};

TEST_P(Blank, AllZeroOrAllOnesOnly) {
    EXPECT_EQ(blank_bytes(GetParam().data), GetParam().blank);
}

// The set byte at 511 is the last of 512, so a scan that stops early would fail that row. One
// repeated value is not enough either, as 0x55 shows, and an empty buffer does not count as blank.
INSTANTIATE_TEST_SUITE_P(
    Saves, Blank,
    ::testing::Values(blank_case{.name = "zeros", .data = zeros(512), .blank = true},
                      blank_case{.name = "ones", .data = byte_buffer(512, 0xFF), .blank = true},
                      blank_case{
                          .name = "one_byte_set", .data = set(zeros(512), {511}), .blank = false},
                      blank_case{.name = "ones_then_zero",
                                 .data =
                                     [] {
                                         // Built in place because set() can only write 1, and this
                                         // row needs a zero among 0xFF bytes.
                                         byte_buffer b(512, 0xFF);
                                         b[100] = 0;
                                         return b;
                                     }(),
                                 .blank = false},
                      blank_case{.name = "all_0x55", .data = byte_buffer(64, 0x55), .blank = false},
                      blank_case{.name = "empty", .data = {}, .blank = false}),
    [](const auto& row) { return std::string(row.param.name); });

// The 1000 case also fixes the padding: a group after a comma keeps its zeros, giving "1,000" and
// not "1,0".
TEST(Grouped, ThousandsAreSeparatedByCommas) {
    EXPECT_EQ(grouped(0), "0");
    EXPECT_EQ(grouped(999), "999");
    EXPECT_EQ(grouped(1000), "1,000");
    EXPECT_EQ(grouped(67108864), "67,108,864");
}

} // namespace
