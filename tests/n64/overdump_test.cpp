#include "n64/overdump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using image = std::vector<uint8_t>;
constexpr size_t mib = 1 << 20;

image filler(size_t bytes, uint32_t seed) {
    image content(bytes);
    uint32_t state = seed;
    for (auto& byte : content) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    return content;
}

image repeated(size_t first, size_t total) {
    image content = filler(first, 7);
    content.resize(total);
    for (size_t at = first; at < total; ++at)
        content[at] = content[at - first];
    return content;
}

image with_tail(size_t first, size_t total, uint8_t value) {
    image content = filler(first, 9);
    content.resize(total, value);
    return content;
}

struct overdump_case {
    const char* name;
    image content;
    overdump_kind kind;
    size_t kept;
};

void PrintTo(const overdump_case& row, std::ostream* out) {
    *out << row.name;
}

class Overdump : public ::testing::TestWithParam<overdump_case> {};

TEST_P(Overdump, FindsTheShortestFirstPart) {
    overdump found = n64_find_overdump(GetParam().content);
    EXPECT_EQ(found.kind, GetParam().kind);
    EXPECT_EQ(found.kept_bytes, GetParam().kept);
}

image one_byte_off() {
    image content = repeated(mib, 4 * mib);
    content[3 * mib + 5] ^= 1;
    return content;
}

INSTANTIATE_TEST_SUITE_P(
    Images, Overdump,
    ::testing::Values(overdump_case{.name = "four_of_sixteen",
                                    .content = repeated(4 * mib, 16 * mib),
                                    .kind = overdump_kind::repeats,
                                    .kept = 4 * mib},
                      overdump_case{.name = "part_repeat",
                                    .content = repeated(2 * mib, 3 * mib),
                                    .kind = overdump_kind::repeats,
                                    .kept = 2 * mib},
                      overdump_case{.name = "zeros",
                                    .content = with_tail(mib, 2 * mib, 0x00),
                                    .kind = overdump_kind::all_zeros,
                                    .kept = mib},
                      overdump_case{.name = "ones",
                                    .content = with_tail(2 * mib, 4 * mib, 0xFF),
                                    .kind = overdump_kind::all_ones,
                                    .kept = 2 * mib},
                      overdump_case{.name = "one_byte_off",
                                    .content = one_byte_off(),
                                    .kind = overdump_kind::none,
                                    .kept = 4 * mib},
                      overdump_case{.name = "whole",
                                    .content = filler(4 * mib, 3),
                                    .kind = overdump_kind::none,
                                    .kept = 4 * mib},
                      overdump_case{.name = "one_mib",
                                    .content = with_tail(4096, mib, 0xFF),
                                    .kind = overdump_kind::none,
                                    .kept = mib},
                      overdump_case{
                          .name = "empty", .content = {}, .kind = overdump_kind::none, .kept = 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
