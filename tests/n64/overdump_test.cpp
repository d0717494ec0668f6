// SPDX-License-Identifier: GPL-3.0-or-later
#include "n64/overdump.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using image = std::vector<uint8_t>;
// The size of the chunks that are summarized below, and the shortest first part that a row expects
// to be cut out of a longer image.
constexpr size_t mib = 1 << 20;

// A linear congruential generator, so the same seed gives the same bytes on each run. The byte
// comes from bits 16-23 of the state because the lowest bits repeat after a few steps, which could
// look like an overdump.
image filler(size_t bytes, uint32_t seed) {
    image content(bytes);
    uint32_t state = seed;
    for (auto& byte : content) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    return content;
}

// Going upwards, each byte is copied from one already filled, so the first part repeats as often
// as needed. The total need not be a multiple: 2 MiB in 3 MiB ends halfway through the second
// copy. The first part must not be longer than the total.
image repeated(size_t first, size_t total) {
    image content = filler(first, 7);
    content.resize(total);
    for (size_t at = first; at < total; ++at)
        content[at] = content[at - first];
    return content;
}

// Filled in place rather than by resize: GCC 12 at -O3 takes the growing
// resize for a copy past the end (-Warray-bounds).
image with_tail(size_t first, size_t total, uint8_t value) {
    image head = filler(first, 9);
    image content(total, value);
    std::copy(head.begin(), head.end(), content.begin());
    return content;
}

// For an image without an overdump, kept is its whole length.
struct overdump_case {
    const char* name;
    image content;
    overdump_kind kind;
    size_t kept;
    size_t compared; // the tails the chunks' CRCs leave to a comparison of the bytes
};

void PrintTo(const overdump_case& row, std::ostream* out) {
    *out << row.name;
}

class Overdump : public ::testing::TestWithParam<overdump_case> {};

// In four_of_sixteen the first 8 MiB repeat as well, but the answer must be the shorter 4 MiB.
TEST_P(Overdump, FindsTheShortestFirstPart) {
    overdump found = n64_find_overdump(GetParam().content);
    EXPECT_EQ(found.kind, GetParam().kind);
    EXPECT_EQ(found.kept_bytes, GetParam().kept);
}

// The same search from the chunks' summaries, the bytes compared again
// only where the CRCs allow a repeat: as often as the row says.
TEST_P(Overdump, FindsTheSameFromTheSummariesOfItsChunks) {
    const image& content = GetParam().content;
    std::vector<overdump_chunk> chunks;
    for (size_t at = 0; at < content.size(); at += mib) {
        // The last chunk is shorter when the image isn't a whole number of MiB. An empty image
        // gives no chunks at all.
        std::span<const uint8_t> chunk(content.data() + at, std::min(mib, content.size() - at));
        // The inner call with Z_NULL returns zlib's starting value for a CRC.
        uint32_t crc = static_cast<uint32_t>(
            crc32(crc32(0L, Z_NULL, 0), chunk.data(), static_cast<uInt>(chunk.size())));
        chunks.push_back(n64_summarize_chunk(chunk, crc));
    }
    size_t compared = 0;
    // Called for a first part that the summaries can't rule out. Each later part is compared with
    // the first, the last one just as far as the image goes.
    overdump found = n64_find_overdump_in_chunks(content.size(), chunks, [&](size_t kept) {
        ++compared;
        for (size_t at = kept; at < content.size(); at += kept)
            if (std::memcmp(content.data() + at, content.data(),
                            std::min(kept, content.size() - at)) != 0)
                return false;
        return true;
    });
    EXPECT_EQ(found.kind, GetParam().kind);
    EXPECT_EQ(found.kept_bytes, GetParam().kept);
    // The count is exact, so a search that compares bytes where the CRCs had already decided fails
    // here even with the right answer.
    EXPECT_EQ(compared, GetParam().compared);
}

// The full chunks are alike, so first parts of 1 MiB and of 2 MiB both seem to fit. The last 100
// bytes have no full chunk's CRC to be held against, so it takes two comparisons to refuse both.
image partial_tail_differs() {
    image content = repeated(mib, 2 * mib + 100);
    content.back() ^= 1;
    return content;
}

// The changed byte lies in a full chunk, so that chunk's CRC differs and no bytes need to be
// compared.
image one_byte_off() {
    image content = repeated(mib, 4 * mib);
    content[3 * mib + 5] ^= 1;
    return content;
}

// Tails of one value are told from the summaries alone, hence no comparison, even for the odd 3
// bytes of zeros_partial_tail. In one_mib the tail after 4096 bytes is all ones, yet nothing is
// cut from an image of 1 MiB.
INSTANTIATE_TEST_SUITE_P(
    Images, Overdump,
    ::testing::Values(
        overdump_case{.name = "four_of_sixteen",
                      .content = repeated(4 * mib, 16 * mib),
                      .kind = overdump_kind::repeats,
                      .kept = 4 * mib,
                      .compared = 1},
        overdump_case{.name = "part_repeat",
                      .content = repeated(2 * mib, 3 * mib),
                      .kind = overdump_kind::repeats,
                      .kept = 2 * mib,
                      .compared = 1},
        overdump_case{.name = "zeros",
                      .content = with_tail(mib, 2 * mib, 0x00),
                      .kind = overdump_kind::all_zeros,
                      .kept = mib,
                      .compared = 0},
        overdump_case{.name = "ones",
                      .content = with_tail(2 * mib, 4 * mib, 0xFF),
                      .kind = overdump_kind::all_ones,
                      .kept = 2 * mib,
                      .compared = 0},
        overdump_case{.name = "one_byte_off",
                      .content = one_byte_off(),
                      .kind = overdump_kind::none,
                      .kept = 4 * mib,
                      .compared = 0},
        overdump_case{.name = "whole",
                      .content = filler(4 * mib, 3),
                      .kind = overdump_kind::none,
                      .kept = 4 * mib,
                      .compared = 0},
        overdump_case{.name = "one_mib",
                      .content = with_tail(4096, mib, 0xFF),
                      .kind = overdump_kind::none,
                      .kept = mib,
                      .compared = 0},
        overdump_case{.name = "part_repeat_odd_length",
                      .content = repeated(2 * mib, 3 * mib + 5),
                      .kind = overdump_kind::repeats,
                      .kept = 2 * mib,
                      .compared = 1},
        overdump_case{.name = "partial_tail_differs",
                      .content = partial_tail_differs(),
                      .kind = overdump_kind::none,
                      .kept = 2 * mib + 100,
                      .compared = 2},
        overdump_case{.name = "zeros_partial_tail",
                      .content = with_tail(mib, 2 * mib + 3, 0x00),
                      .kind = overdump_kind::all_zeros,
                      .kept = mib,
                      .compared = 0},
        overdump_case{
            .name = "empty", .content = {}, .kind = overdump_kind::none, .kept = 0, .compared = 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
