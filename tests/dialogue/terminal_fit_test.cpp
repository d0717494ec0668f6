// SPDX-License-Identifier: GPL-3.0-or-later
// The progress line's fields fitted to a width, and the notice's words
// wrapped to one: edge cases the programs' runs do not reach.

#include <gtest/gtest.h>

#include <cstring>

#include "dialogue/terminal_fit.h"

namespace {

// One width limit and the exact line expected for it; the name becomes the last part of the test's
// name, so it must be unique and hold only letters, digits and underscores.
struct join_case {
    const char* name;
    int limit;
    const char* line;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// join_case. Without it a failure would show the struct as raw bytes.
void PrintTo(const join_case& c, std::ostream* os) {
    *os << c.name;
}

class ProgressFields : public ::testing::TestWithParam<join_case> {};

TEST_P(ProgressFields, AreLeftOutWholeFromTheEnd) {
    // Widths of 3, 23, 10 and 9 characters. With two spaces between fields, the lines that can
    // result are 3, 28, 40 and 51 long, which is what the limits below are chosen around.
    const char* const fields[PROGRESS_FIELD_COUNT] = {"45%", "471859 of 1048576 bytes",
                                                      "62.3 KiB/s", "0:09 left"};
    char line[PROGRESS_LINE_SIZE];
    int length = join_progress_fields(line, fields, GetParam().limit);
    EXPECT_STREQ(line, GetParam().line);
    // The returned length leaves out the terminating null.
    EXPECT_EQ(length, static_cast<int>(std::strlen(GetParam().line)));
}

// The limit is inclusive: 51 keeps all four fields, while 50 drops the last one whole and leaves
// 40 characters. At 39 the rate goes too. The percentage stays even at a limit of 1, so a line can
// be longer than its limit.
INSTANTIATE_TEST_SUITE_P(
    Limits, ProgressFields,
    ::testing::Values(
        join_case{.name = "everything",
                  .limit = 79,
                  .line = "45%  471859 of 1048576 bytes  62.3 KiB/s  0:09 left"},
        join_case{.name = "exactly_everything",
                  .limit = 51,
                  .line = "45%  471859 of 1048576 bytes  62.3 KiB/s  0:09 left"},
        join_case{.name = "one_short_of_everything",
                  .limit = 50,
                  .line = "45%  471859 of 1048576 bytes  62.3 KiB/s"},
        join_case{.name = "percent_and_bytes", .limit = 39, .line = "45%  471859 of 1048576 bytes"},
        join_case{.name = "percent_alone", .limit = 10, .line = "45%"},
        join_case{.name = "percent_even_past_the_limit", .limit = 1, .line = "45%"}),
    [](const auto& info) { return info.param.name; });

// Width 0 means unknown and counts as 80, hence 79. Width 1 stays at 1 instead of dropping to 0.
TEST(ProgressLineLimit, IsOneLessThanTheWidthAndEightyColumnsWhereNoneIsKnown) {
    EXPECT_EQ(progress_line_limit(0), 79);
    EXPECT_EQ(progress_line_limit(30), 29);
    EXPECT_EQ(progress_line_limit(1), 1);
}

// The text, the width to wrap it to and the whole expected result, newlines included.
struct wrap_case {
    const char* name;
    const char* text;
    int columns;
    const char* wrapped;
};

void PrintTo(const wrap_case& c, std::ostream* os) {
    *os << c.name;
}

class WrappedWords : public ::testing::TestWithParam<wrap_case> {};

// The space at a break is replaced by the newline, and the last line ends in one as well.
TEST_P(WrappedWords, BreakAtSpacesWithinTheWidth) {
    EXPECT_EQ(wrap_words(GetParam().text, GetParam().columns), GetParam().wrapped);
}

// The newline takes no column: 13 characters fit in 13 columns, but in 12 the last word moves
// down. A word of 23 characters in 10 columns gets a line to itself, uncut. In the case without a
// width, the final c no longer fits in 80 columns. Empty text still yields one newline.
INSTANTIATE_TEST_SUITE_P(
    Texts, WrappedWords,
    ::testing::Values(wrap_case{.name = "fits",
                                .text = "one two three",
                                .columns = 13,
                                .wrapped = "one two three\n"},
                      wrap_case{.name = "one_over",
                                .text = "one two three",
                                .columns = 12,
                                .wrapped = "one two\nthree\n"},
                      wrap_case{.name = "a_word_longer_than_a_line_stays_whole",
                                .text = "on sim:/a/very/long/folder (driver)",
                                .columns = 10,
                                .wrapped = "on\nsim:/a/very/long/folder\n(driver)\n"},
                      wrap_case{.name = "no_width_is_eighty_columns",
                                .text = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa "
                                        "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb c",
                                .columns = 0,
                                .wrapped = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa "
                                           "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\nc\n"},
                      wrap_case{.name = "empty", .text = "", .columns = 20, .wrapped = "\n"}),
    [](const auto& info) { return info.param.name; });

} // namespace
