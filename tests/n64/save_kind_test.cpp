// SPDX-License-Identifier: GPL-3.0-or-later
#include "n64/save_kind.h"

#include <gtest/gtest.h>

namespace {

// Checks that the table of save kinds, its enum and the lookups by name agree. Row i must hold the
// enum value i, so a value can serve as an index, and each name must lead back to its own row. The
// sizes, written in bits on the chips, are compared in bytes.
TEST(SaveKinds, RowsStandInTheOrderOfTheEnumAndNameThemselves) {
    for (size_t i = 0; i < std::size(n64_save_kinds); ++i) {
        const auto& row = n64_save_kinds[i];
        EXPECT_EQ(static_cast<size_t>(row.kind), i) << row.name;
        EXPECT_EQ(n64_save_kind_named(row.name), row.kind) << row.name;
        // A row may have no catalogue name; its null pointer must not reach the lookup.
        if (row.catalogue_name) {
            EXPECT_EQ(n64_save_kind_of_catalogue(row.catalogue_name), row.kind) << row.name;
        }
    }
}

TEST(SaveKinds, SizesAreTheChipsBits) {
    EXPECT_EQ(n64_save_kind_info(n64_save_kind::eeprom_4k).bytes, 4096u / 8);
    EXPECT_EQ(n64_save_kind_info(n64_save_kind::eeprom_16k).bytes, 16384u / 8);
    EXPECT_EQ(n64_save_kind_info(n64_save_kind::sram_256k).bytes, 256u * 1024 / 8);
    EXPECT_EQ(n64_save_kind_info(n64_save_kind::sram_768k).bytes, 768u * 1024 / 8);
    EXPECT_EQ(n64_save_kind_info(n64_save_kind::flash_1m).bytes, 1024u * 1024 / 8);
    EXPECT_EQ(n64_save_kind_info(n64_save_kind::controller_pak).bytes, 128u * 256);
}

TEST(SaveKinds, UnknownNamesAreNoKind) {
    EXPECT_FALSE(n64_save_kind_named("sram256").has_value());
    EXPECT_FALSE(n64_save_kind_named("").has_value());
    EXPECT_FALSE(n64_save_kind_of_catalogue("None").has_value());
}

} // namespace
