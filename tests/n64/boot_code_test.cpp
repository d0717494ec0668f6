// SPDX-License-Identifier: GPL-3.0-or-later
#include "n64/boot_code.h"
#include "n64_fixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace {

using image = std::vector<uint8_t>;

// The image the check's vectors were taken on: byte i is i mod 256.
image counting_image(size_t bytes) {
    image content(bytes);
    for (size_t i = 0; i < bytes; ++i)
        content[i] = static_cast<uint8_t>(i);
    return content;
}

// Stores the word highest byte first, whatever the host's byte order: the shifts are 24, 16, 8 and
// 0, so 0x12345678 becomes 12 34 56 78. There is no bounds check; the caller must make sure that
// at + 4 does not pass the end.
void put_word(image& content, size_t at, uint32_t word) {
    for (unsigned i = 0; i < 4; ++i)
        content[at + i] = static_cast<uint8_t>(word >> (24 - 8 * i));
}

// A chip and the pair of words its boot code should compute. The first word belongs at 0x10 of the
// header and the second at 0x14.
struct check_case {
    const char* name;
    cic_chip chip;
    header_crcs expected;
};

void PrintTo(const check_case& row, std::ostream* out) {
    *out << row.name;
}

class HeaderCheck : public ::testing::TestWithParam<check_case> {};

// Vectors from an independent implementation that reproduces the header of
// real images; the 1 MiB image's check reads 4 KiB of zeros past its end.
TEST_P(HeaderCheck, ComputesTheBootCodesWordsOverTheCountingImage) {
    image content = counting_image(1 << 20);
    EXPECT_EQ(n64_compute_header_crcs(content, GetParam().chip), GetParam().expected);
}

// The 6101 and 6102 rows expect the same pair, so the words alone cannot tell these two chips
// apart. The other three differ from them and from each other.
INSTANTIATE_TEST_SUITE_P(Chips, HeaderCheck,
                         ::testing::Values(check_case{.name = "cic6101",
                                                      .chip = cic_chip::cic_6101,
                                                      .expected = {0xFCCA41E0, 0x326E1D4F}},
                                           check_case{.name = "cic6102",
                                                      .chip = cic_chip::cic_6102,
                                                      .expected = {0xFCCA41E0, 0x326E1D4F}},
                                           check_case{.name = "cic6103",
                                                      .chip = cic_chip::cic_6103,
                                                      .expected = {0xA788A35D, 0x9B5DBBED}},
                                           check_case{.name = "cic6105",
                                                      .chip = cic_chip::cic_6105,
                                                      .expected = {0xE326E83A, 0xBED9A2F3}},
                                           check_case{.name = "cic6106",
                                                      .chip = cic_chip::cic_6106,
                                                      .expected = {0xED37CD86, 0x997CAC96}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HeaderCheck, BytesPastTheEndCountAsZero) {
    // 0x101000 is where the checked area ends: 0x1000 for the header and boot code, then 1 MiB.
    // Zeroing the last 4 KiB gives in full what the shorter image should be read as.
    image full = counting_image(0x101000);
    for (size_t at = 1 << 20; at < full.size(); ++at)
        full[at] = 0;
    image short_one(full.begin(), full.begin() + (1 << 20));
    for (const auto& row : cic_rows)
        EXPECT_EQ(n64_compute_header_crcs(short_one, row.chip),
                  n64_compute_header_crcs(full, row.chip))
            << row.name;
    // A byte inside the checked area changes the words; one beyond it does not.
    image changed = full;
    // 0x100FFF is the last byte of the checked area, so a loop that stopped one word early would
    // miss this change.
    changed[0x100FFF] ^= 1;
    EXPECT_NE(n64_compute_header_crcs(changed, cic_chip::cic_6102),
              n64_compute_header_crcs(full, cic_chip::cic_6102));
    // Starts again from the unchanged image, so that the added byte at 0x101000, the first one
    // past the area, is the sole difference.
    changed = full;
    changed.push_back(0x55);
    EXPECT_EQ(n64_compute_header_crcs(changed, cic_chip::cic_6102),
              n64_compute_header_crcs(full, cic_chip::cic_6102));
}

// 0x753 lies in the boot code, below the checked area that starts at 0x1000. A change there can
// alter the words only because this chip's check reads boot code as well.
TEST(HeaderCheck, SixOhFiveMixesInItsBootCode) {
    image content = counting_image(1 << 20);
    header_crcs before = n64_compute_header_crcs(content, cic_chip::cic_6105);
    content[0x753] ^= 0x01;
    EXPECT_NE(n64_compute_header_crcs(content, cic_chip::cic_6105), before);
    // The same XOR a second time restores the byte, so the next comparison tests 0x850 alone.
    content[0x753] ^= 0x01;
    content[0x850] ^= 0xFF; // beyond the 256 bytes it reads
    EXPECT_EQ(n64_compute_header_crcs(content, cic_chip::cic_6105), before);
}

// 6101 is left out because its words equal those of 6102, so a search by words cannot single it
// out.
TEST(HeaderCheck, AnUnknownBootCodeIsMatchedByTryingEveryChip) {
    for (cic_chip chip :
         {cic_chip::cic_6102, cic_chip::cic_6103, cic_chip::cic_6105, cic_chip::cic_6106}) {
        image content = counting_image(2 << 20);
        header_crcs words = n64_compute_header_crcs(content, chip);
        // The header lies outside the bytes that are summed, so storing the words does not change
        // the result they were computed from.
        put_word(content, 0x10, words.first);
        put_word(content, 0x14, words.second);
        EXPECT_EQ(n64_stored_header_crcs(content), words);
        EXPECT_EQ(n64_find_matching_cic(content), chip) << cic_info(chip).name;
        // Offset 0x2000 is inside the checked area. After the flip the stored words fit no chip,
        // and the search must say so instead of returning the nearest or the first one.
        content[0x2000] ^= 1;
        EXPECT_EQ(n64_find_matching_cic(content), std::nullopt) << cic_info(chip).name;
    }
}

TEST(BootCode, IsNamedByTheCrcOfItsBytes) {
    for (const auto& row : cic_rows) {
        image content = counting_image(1 << 20);
        // Adjusts the image until its boot code has the row's CRC, so that identification can be
        // tested without a real boot code.
        steer_boot_code_crc(content, row.boot_code_crc);
        EXPECT_EQ(n64_boot_code_crc(content), row.boot_code_crc) << row.name;
        EXPECT_EQ(n64_identify_cic(content), row.chip) << row.name;
    }
    // The plain counting image has a CRC that is in no row. The 0x40-byte image ends where the
    // boot code would begin, and must also give no chip.
    EXPECT_EQ(n64_identify_cic(counting_image(1 << 20)), std::nullopt);
    EXPECT_EQ(n64_identify_cic(image(0x40)), std::nullopt);
}

// 0x40 bytes hold just the header and 0x1000 end exactly with the boot code, so neither leaves
// anything to check. One 32-bit word more, 0x1004, is enough.
TEST(BootCode, ACheckedAreaNeedsMoreThanTheBootCode) {
    EXPECT_FALSE(n64_has_checked_area(0x40));
    EXPECT_FALSE(n64_has_checked_area(0x1000));
    EXPECT_TRUE(n64_has_checked_area(0x1004));
}

} // namespace
