// SPDX-License-Identifier: GPL-3.0-or-later
#include "n64/boot_code.h"

#include "n64/big_endian.h"
#include "n64/rom_header.h"

#include <vector>
#include <zlib.h>

// Tells which CIC chip an image was made for and recomputes the two check words of its header. The
// CRC-32 of the boot code picks a row here, and the chip then sets the seed, one mixing step and
// the way the six sums are folded into two words. If the boot code is unknown, the chips are tried
// in turn until the computed words equal the stored ones. The rows must stay in the order of
// cic_chip, because cic_info uses the enum's value as the index.
const cic_row cic_rows[5] = {
    {cic_chip::cic_6101, "6101", 0x6170A4A1, 0xF8CA4DDC},
    {cic_chip::cic_6102, "6102", 0x90BB6CB5, 0xF8CA4DDC},
    {cic_chip::cic_6103, "6103", 0x0B050EE0, 0xA3886759},
    {cic_chip::cic_6105, "6105", 0x98BC2C86, 0xDF26F436},
    {cic_chip::cic_6106, "6106", 0xACC8580A, 0x1FEA617A},
};

const cic_row& cic_info(cic_chip chip) {
    return cic_rows[static_cast<size_t>(chip)];
}

namespace {

// The check reads past the image's end as zeros: one copy of the checked
// area (and of the boot code 6105 mixes in), padded.
std::vector<uint8_t> padded(std::span<const uint8_t> native, size_t end) {
    std::vector<uint8_t> copy(end, 0);
    // An image longer than end is cut there; a shorter one leaves the rest of copy at zero.
    size_t have = native.size() < end ? native.size() : end;
    for (size_t i = 0; i < have; ++i)
        copy[i] = native[i];
    return copy;
}

uint32_t rotate_left(uint32_t value, unsigned by) {
    by &= 31;
    // Zero is taken apart because shifting a 32-bit value right by 32 is undefined.
    return by == 0 ? value : (value << by | value >> (32 - by));
}

} // namespace

uint32_t n64_boot_code_crc(std::span<const uint8_t> native) {
    std::vector<uint8_t> code = padded(native, n64_boot::code_end);
    return static_cast<uint32_t>(::crc32(0L, code.data() + n64_boot::code_offset,
                                         n64_boot::code_end - n64_boot::code_offset));
}

std::optional<cic_chip> n64_identify_cic(std::span<const uint8_t> native) {
    uint32_t crc = n64_boot_code_crc(native);
    for (const auto& row : cic_rows)
        if (row.boot_code_crc == crc)
            return row.chip;
    return std::nullopt;
}

header_crcs n64_compute_header_crcs(std::span<const uint8_t> native, cic_chip chip) {
    constexpr size_t end = n64_boot::checked_offset + n64_boot::checked_size;
    std::vector<uint8_t> copy;
    const uint8_t* image = native.data();
    if (native.size() < end) {
        copy = padded(native, end);
        image = copy.data();
    }
    uint32_t seed = cic_info(chip).seed;
    uint32_t t1 = seed, t2 = seed, t3 = seed, t4 = seed, t5 = seed, t6 = seed;
    // 6105's boot code mixes in a word of its own, from the 256 bytes at 0x750.
    constexpr size_t mixed_boot_code = n64_header::size + 0x710;
    for (size_t at = n64_boot::checked_offset; at < end; at += 4) {
        uint32_t d = big_endian_word(&image[at]);
        // The sum wraps at 32 bits, and a result below the old t6 means a carry, which t4 counts:
        // 0xFFFFFFFF + 2 gives 1, so t4 goes up.
        if (t6 + d < t6)
            ++t4;
        t6 += d;
        t3 ^= d;
        // The word is rotated by its own low five bits: 0x80000001 turns by 1 into 0x00000003.
        uint32_t r = rotate_left(d, d & 0x1F);
        t5 += r;
        // The order matters: the comparison uses t2 from before this word, while t6 already
        // includes d.
        t2 ^= t2 > d ? r : t6 ^ d;
        if (chip == cic_chip::cic_6105)
            t1 += big_endian_word(&image[mixed_boot_code + (at & 0xFF)]) ^ d;
        else
            t1 += t5 ^ d;
    }
    switch (chip) {
    case cic_chip::cic_6103:
        return {(t6 ^ t4) + t3, (t5 ^ t2) + t1};
    case cic_chip::cic_6106:
        return {t6 * t4 + t3, t5 * t2 + t1};
    default:
        return {t6 ^ t4 ^ t3, t5 ^ t2 ^ t1};
    }
}

header_crcs n64_stored_header_crcs(std::span<const uint8_t> native) {
    return {n64_word_at(native, n64_header::crc_offset),
            n64_word_at(native, n64_header::crc_offset + 4)};
}

std::optional<cic_chip> n64_find_matching_cic(std::span<const uint8_t> native) {
    header_crcs stored = n64_stored_header_crcs(native);
    // Each try runs over the whole checked area, and pads a short image anew.
    for (cic_chip chip :
         {cic_chip::cic_6102, cic_chip::cic_6103, cic_chip::cic_6105, cic_chip::cic_6106})
        if (n64_compute_header_crcs(native, chip) == stored)
            return chip;
    return std::nullopt;
}
