// SPDX-License-Identifier: GPL-3.0-or-later
// A mempak image may carry a 4160-byte header marked "123-456-STD".

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "job/data_file.h"
#include "job/job_state.h"
#include "test_support.h"

namespace {

// Checks how skip_mempak_header treats a data file, judged by its first bytes and its size. Each
// row of the table at the end runs as one test: the body builds a scratch file from the row, opens
// it through the shared job state, then compares the result, the printed text, the remaining
// length and the file position. The job has to be reset and filled in before open_data_file, and
// the file opened before the header is looked for.
struct header_case {
    const char* name;
    std::string first_bytes; // the file begins with these
    size_t size;             // and is this long in all
    // 0 also covers a file without the mark; 1 is the refusal of a marked file that ends before
    // its header does.
    int result;
    // Bytes left to send once a header is skipped. Like position, it is compared only when result
    // is 0, so a refused row's zeros are placeholders.
    int32_t data_length;
    long position;
};

// GoogleTest finds this by the argument's type and shows the row's name in its messages.
void PrintTo(const header_case& c, std::ostream* os) {
    *os << c.name;
}

class MempakHeader : public ::testing::TestWithParam<header_case> {};

TEST_P(MempakHeader, IsSkippedOnlyWhenTheWholeMarkIsThere) {
    const header_case& c = GetParam();
    scratch_dir dir;
    std::string name = dir / "pak.mpk";
    bytes content = pattern_bytes(c.size);
    // The smaller of the two lengths keeps the copy inside content; an empty first_bytes leaves
    // the pattern as it is.
    std::copy_n(c.first_bytes.begin(), std::min(c.first_bytes.size(), c.size), content.begin());
    write_file(name, content);

    job_state_reset();
    job.command_code = CMD_LOAD_MEMPAK;
    // The pointer leads into name, which must stay alive and unchanged while the job may use it.
    job.data_file_name = name.c_str();
    // A failed open ends the test here, before output is captured or job.data_file is used.
    ASSERT_EQ(open_data_file(), 0);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(skip_mempak_header(), c.result);
    std::string out = ::testing::internal::GetCapturedStdout();
    if (c.result == 0) {
        EXPECT_EQ(out, "");
        EXPECT_EQ(job.data_length, c.data_length);
        EXPECT_EQ(std::ftell(job.data_file), c.position);
    } else {
        EXPECT_EQ(out, "\n" + name + " is too short for the mempak image header it begins with!\n");
    }
    // Reached after either outcome, as a failed EXPECT does not end the test.
    std::fclose(job.data_file);
}

const std::string mark = "123-456-STD";
constexpr size_t HEADER_BYTES = 4160; // the mark at its start
constexpr size_t PAK_BYTES = 32768;

// with_header is 4160 + 32768 = 36928 bytes and leaves 32768 from position 4160; the same size
// with a lower-case mark keeps all 36928 from 0. With the mark, 4160 bytes pass with nothing left
// and 4159 are refused. Row names become test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, MempakHeader,
                         ::testing::Values(header_case{.name = "with_header",
                                                       .first_bytes = mark,
                                                       .size = HEADER_BYTES + PAK_BYTES,
                                                       .result = 0,
                                                       .data_length = PAK_BYTES,
                                                       .position = HEADER_BYTES},
                                           header_case{.name = "header_only",
                                                       .first_bytes = mark,
                                                       .size = HEADER_BYTES,
                                                       .result = 0,
                                                       .data_length = 0,
                                                       .position = HEADER_BYTES},
                                           header_case{.name = "plain",
                                                       .first_bytes = "",
                                                       .size = PAK_BYTES,
                                                       .result = 0,
                                                       .data_length = PAK_BYTES,
                                                       .position = 0},
                                           header_case{.name = "mark_in_other_case",
                                                       .first_bytes = "123-456-std",
                                                       .size = HEADER_BYTES + PAK_BYTES,
                                                       .result = 0,
                                                       .data_length = HEADER_BYTES + PAK_BYTES,
                                                       .position = 0},
                                           header_case{.name = "shorter_than_the_mark",
                                                       .first_bytes = mark.substr(0, 10),
                                                       .size = 10,
                                                       .result = 0,
                                                       .data_length = 10,
                                                       .position = 0},
                                           header_case{.name = "empty",
                                                       .first_bytes = "",
                                                       .size = 0,
                                                       .result = 0,
                                                       .data_length = 0,
                                                       .position = 0},
                                           header_case{.name = "mark_but_short",
                                                       .first_bytes = mark,
                                                       .size = HEADER_BYTES - 1,
                                                       .result = 1,
                                                       .data_length = 0,
                                                       .position = 0}),
                         [](const auto& info) { return info.param.name; });

} // namespace
