// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything cd64-rom tells of one image, found once and shared by info
// and verify.

#include "n64/boot_code.h"
#include "n64/overdump.h"
#include "rom/image_file.h"
#include "rom/rom_catalogue.h"
#include "rom/rom_dat.h"

#include <array>
#include <optional>

struct rom_facts {
    const image_file* image;
    bool has_header;   // a recognised byte order and all 64 header bytes
    bool checked_area; // long enough for the boot code's check to mean anything
    uint32_t boot_code_crc;
    std::optional<cic_chip> boot_chip; // named by its boot code
    header_crcs stored;
    // The chip whose check was computed: the boot code's, or for an unknown
    // boot code the one whose check matched; null when none did.
    std::optional<cic_chip> check_chip;
    header_crcs computed; // with check_chip
    bool crcs_match;
    overdump tail;
    std::array<uint8_t, 16> trimmed_md5;     // of the image without the tail, for an overdump
    const catalogue_entry* entry;            // found by the MD5 of the whole image
    const catalogue_entry* trimmed_entry;    // found by the MD5 without the overdump's tail
    const catalogue_entry* crc_entry;        // no MD5 known, but one with the header's words
    const rom_dat* dat;                      // null: no DAT was read
    std::optional<dat_match> in_dat;         // the DAT's game of the image's MD5
    std::optional<dat_match> trimmed_in_dat; // of the MD5 without the overdump's tail
};

// catalogue and dat may be null: none was read.
rom_facts examine_image(const image_file& image, const rom_catalogue* catalogue,
                        const rom_dat* dat = nullptr);

// "the last 12582912 bytes repeat the first 4194304"; empty for no overdump.
std::string overdump_text(const rom_facts& facts);

// "FCCA41E0 326E1D4F"
std::string crc_pair_text(const header_crcs& crcs);
