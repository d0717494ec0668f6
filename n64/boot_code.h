// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The boot code at 0x40-0xFFF of an image and the check it makes. Each
// cartridge carries a CIC lockout chip paired with one boot code; the boot
// code sums the megabyte at 0x1000-0x100FFF with that chip's seed and
// refuses to start unless the sums equal the two header words at 0x10.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

enum class cic_chip : uint8_t { cic_6101, cic_6102, cic_6103, cic_6105, cic_6106 };

struct cic_row {
    cic_chip chip;
    const char* name;       // "6102"
    uint32_t boot_code_crc; // CRC-32 of 0x40-0xFFF of its boot code
    uint32_t seed;          // where every sum of the check starts
};

extern const cic_row cic_rows[5];

const cic_row& cic_info(cic_chip chip);

namespace n64_boot {
inline constexpr size_t code_offset = 0x40;
inline constexpr size_t code_end = 0x1000;
inline constexpr size_t checked_offset = 0x1000;
inline constexpr size_t checked_size = 0x100000;
} // namespace n64_boot

// The CRC-32 of bytes 0x40-0xFFF of a native-order image (bytes past the
// end count as zero).
uint32_t n64_boot_code_crc(std::span<const uint8_t> native);

// The chip whose boot code the image carries, if it is one of the table's.
std::optional<cic_chip> n64_identify_cic(std::span<const uint8_t> native);

struct header_crcs {
    uint32_t first;
    uint32_t second;
    bool operator==(const header_crcs&) const = default;
};

// The two words the boot code of chip computes over 0x1000-0x100FFF of a
// native-order image, bytes past its end counting as zero (a 1 MiB image's
// check covers 4 KiB beyond it).
header_crcs n64_compute_header_crcs(std::span<const uint8_t> native, cic_chip chip);

// The header's own two words at 0x10.
header_crcs n64_stored_header_crcs(std::span<const uint8_t> native);

// Whether an image is long enough for the check to mean anything: one
// shorter than 0x1000 bytes holds no byte of what is checked.
inline bool n64_has_checked_area(size_t bytes) {
    return bytes > n64_boot::checked_offset;
}

// For an unknown boot code: the first chip whose check gives the header's
// words. 6101 and 6102 compute alike; 6102 is named for both.
std::optional<cic_chip> n64_find_matching_cic(std::span<const uint8_t> native);
