// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// IPS files: "PATCH", then records back to back until the three bytes "EOF"
// stand where an offset would begin:
//   offset (3, big-endian), size (2, big-endian), then size data bytes, or,
//   for size 0, a run: count (2, big-endian) and the value (1).
// Nothing after "EOF" is read. An IPS file fits any ROM.

#include <cstddef>
#include <cstdint>

#include "patch/patch_tables.h"

constexpr size_t IPS_MAGIC_SIZE = 5;

// Whether the first bytes of a file (size of them) are "PATCH".
bool starts_as_ips(const uint8_t* bytes, size_t size);

// The two passes over the records, which begin right after the magic.
// Counting refuses a file that ends inside a record (PATCH_ENDS_IN_RECORD)
// or before its marker (PATCH_NO_EOF_MARKER); the ROM's length plays no part.
extern const record_format IPS_RECORDS;

// build_patch_table over IPS records, for a ROM of rom_length bytes.
patch_verdict build_ips_table(const uint8_t* records, size_t size, int32_t rom_length,
                              patch_entry** table, int32_t* count);
