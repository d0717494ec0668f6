// SPDX-License-Identifier: GPL-3.0-or-later
#include "n64/save_kind.h"

// Sizes: EEPROM 4 Kbit = 512 bytes, 16 Kbit = 2,048; SRAM 256 Kbit = 32,768;
// banked SRAM 3 x 32 KiB; flash 1 Mbit = 131,072; a controller pak 128 pages
// of 256 bytes. The catalogue names are mupen64plus.ini's SaveType values.
const n64_save_kind_row n64_save_kinds[6] = {
    {n64_save_kind::eeprom_4k, "eeprom4k", "EEPROM 4 Kbit", 512, "eep", "Eeprom 4KB"},
    {n64_save_kind::eeprom_16k, "eeprom16k", "EEPROM 16 Kbit", N64_EEPROM_BYTES, "eep",
     "Eeprom 16KB"},
    {n64_save_kind::sram_256k, "sram", "SRAM 256 Kbit", N64_SRAM_BYTES, "sra", "SRAM"},
    {n64_save_kind::sram_768k, "sram768", "SRAM 768 Kbit", N64_BANKED_SRAM_BYTES, "sra", nullptr},
    {n64_save_kind::flash_1m, "flash", "flash 1 Mbit", N64_FLASH_BYTES, "fla", "Flash RAM"},
    {n64_save_kind::controller_pak, "pak", "controller pak", N64_CONTROLLER_PAK_BYTES, "mpk",
     "Mempak"},
};

const n64_save_kind_row& n64_save_kind_info(n64_save_kind kind) {
    return n64_save_kinds[static_cast<size_t>(kind)];
}

std::optional<n64_save_kind> n64_save_kind_named(std::string_view text) {
    for (const auto& row : n64_save_kinds)
        if (text == row.name)
            return row.kind;
    return std::nullopt;
}

std::optional<n64_save_kind> n64_save_kind_of_catalogue(std::string_view save_type) {
    for (const auto& row : n64_save_kinds)
        if (row.catalogue_name && save_type == row.catalogue_name)
            return row.kind;
    return std::nullopt;
}
