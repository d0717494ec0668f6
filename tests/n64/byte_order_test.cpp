// SPDX-License-Identifier: GPL-3.0-or-later
#include "n64/byte_order.h"
#include "n64/rom_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using image = std::vector<uint8_t>;

// An empty order stands for an image whose order can't be told.
struct order_case {
    const char* name;
    image first_bytes;
    std::optional<n64_byte_order> order;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in
// failures instead of the struct's raw bytes.
void PrintTo(const order_case& row, std::ostream* out) {
    *out << row.name;
}

class ImageOrder : public ::testing::TestWithParam<order_case> {};

// The native row carries a fifth byte, so bytes after the first word must not change the answer.
TEST_P(ImageOrder, IsToldByTheFirstWord) {
    EXPECT_EQ(n64_image_order(GetParam().first_bytes), GetParam().order);
}

// The first three rows are one word, 0x80371240, as stored in each order: pairs swapped give 37 80
// 40 12, the word reversed gives 40 12 37 80. The row "other" differs in its last byte alone, so
// all four bytes count.
INSTANTIATE_TEST_SUITE_P(
    FirstBytes, ImageOrder,
    ::testing::Values(
        order_case{.name = "native",
                   .first_bytes = {0x80, 0x37, 0x12, 0x40, 0},
                   .order = n64_byte_order::native},
        order_case{.name = "byte_swapped",
                   .first_bytes = {0x37, 0x80, 0x40, 0x12},
                   .order = n64_byte_order::byte_swapped},
        order_case{.name = "little_endian",
                   .first_bytes = {0x40, 0x12, 0x37, 0x80},
                   .order = n64_byte_order::little_endian},
        order_case{.name = "other", .first_bytes = {0x80, 0x37, 0x12, 0x41}, .order = std::nullopt},
        order_case{.name = "too_short", .first_bytes = {0x80, 0x37, 0x12}, .order = std::nullopt},
        order_case{.name = "empty", .first_bytes = {}, .order = std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Both swaps work in place, so each pass starts from a fresh copy of the stored bytes.
TEST(ByteOrder, EachOrderComesBackToNative) {
    const image native = {0x80, 0x37, 0x12, 0x40, 1, 2, 3, 4, 5, 6, 7, 8};
    const image swapped = {0x37, 0x80, 0x40, 0x12, 2, 1, 4, 3, 6, 5, 8, 7};
    const image little = {0x40, 0x12, 0x37, 0x80, 4, 3, 2, 1, 8, 7, 6, 5};
    for (auto [order, stored] : {std::pair{n64_byte_order::byte_swapped, swapped},
                                 std::pair{n64_byte_order::little_endian, little}}) {
        image content = stored;
        n64_swap_to_native(order, content);
        EXPECT_EQ(content, native);
        n64_swap_from_native(order, content);
        EXPECT_EQ(content, stored);
    }
}

TEST(ByteOrder, NamesComeFromOneTable) {
    for (const auto& row : n64_byte_orders) {
        EXPECT_EQ(n64_byte_order_named(row.extension), row.order);
        // Comparing addresses proves that the lookup returns the table's own row and not a copy.
        EXPECT_EQ(&n64_byte_order_info(row.order), &row);
    }
    EXPECT_EQ(n64_byte_order_named("rom"), std::nullopt);
    EXPECT_TRUE(n64_order_fits_length(n64_byte_order::native, 6));
    // Six bytes are three whole pairs, yet byte_swapped is refused too: 6 isn't a multiple of
    // four.
    EXPECT_FALSE(n64_order_fits_length(n64_byte_order::byte_swapped, 6));
    EXPECT_FALSE(n64_order_fits_length(n64_byte_order::little_endian, 6));
    EXPECT_TRUE(n64_order_fits_length(n64_byte_order::little_endian, 8));
}

TEST(RomHeader, ReadsTitleGameCodeAndWords) {
    image header(0x40, 0);
    std::string title = "SUPER MARIO 64      ";
    std::copy(title.begin(), title.end(), header.begin() + 0x20);
    // Overwrites the U of SUPER, hence "S PER" below; the padding spaces at the title's end are
    // trimmed.
    header[0x21] = 0x01; // unprintable: shown as a space
    std::string code = "NSME";
    std::copy(code.begin(), code.end(), header.begin() + 0x3B);
    header[0x10] = 0x63;
    header[0x13] = 0x5A;
    EXPECT_EQ(n64_title(header), "S PER MARIO 64");
    EXPECT_EQ(n64_game_code(header), "NSME");
    // Words are read big-endian: 63 00 00 5A.
    EXPECT_EQ(n64_word_at(header, 0x10), 0x6300005Au);
    EXPECT_EQ(n64_word_at(header, 0x3E), 0x45000000u); // past the end: zeros
    EXPECT_STREQ(n64_media_name('N'), "cartridge");
    EXPECT_STREQ(n64_region_name('E'), "North America");
    EXPECT_STREQ(n64_region_name('J'), "Japan");
    EXPECT_EQ(n64_region_name('Q'), nullptr);
    // One byte short of the 0x40-byte header gives empty text, even for the game code, whose bytes
    // 0x3B-0x3E would still fit.
    EXPECT_EQ(n64_title(image(0x3F)), "");
    EXPECT_EQ(n64_game_code(image(0x3F)), "");
}

} // namespace
