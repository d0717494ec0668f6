// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// APS files for the N64: "APS10", a 78-byte header that names the ROM the
// patch was made for, then records back to back to the end of the file:
//   offset (4, little-endian), size (1), then size data bytes, or, for
//   size 0, a run: the value (1) and the count (1).
// The list ends where no whole offset is left to read, or at a record whose
// offset, as a signed number, lies beyond the ROM's length; nothing after it
// is read.

#include <cstddef>
#include <cstdint>

#include "patch/patch_tables.h"

constexpr size_t APS_MAGIC_SIZE = 5;
constexpr size_t APS_HEADER_SIZE = 78;
// The ROM's first bytes that the header is compared with.
constexpr size_t APS_ROM_PROBE_SIZE = 0x40;

// Whether the first bytes of a file (size of them) are "APS10".
bool starts_as_aps(const uint8_t* bytes, size_t size);

// Judges the header after the magic (the file's bytes from byte 5 on, size
// of them; only the first 73 count) against the ROM: rom_start holds the
// ROM's first rom_start_size bytes (up to APS_ROM_PROBE_SIZE of them),
// rom_length its length. The checks run in this order and the first that
// fails decides: type and encoding (PATCH_NOT_N64), byte order against the
// ROM's first byte (PATCH_OTHER_FORMAT), identification and CRC, then the
// ROM's size (PATCH_WRONG_ROM). A header or ROM that ends before the bytes
// a check needs gives PATCH_HEADER_CUT or PATCH_ROM_TOO_SHORT there.
patch_verdict judge_aps_header(const uint8_t* after_magic, size_t size, const uint8_t* rom_start,
                               size_t rom_start_size, int32_t rom_length);

// The two passes over the records, which begin at byte 78. Counting refuses
// a file that ends inside a record (PATCH_ENDS_IN_RECORD).
extern const record_format APS_RECORDS;

// build_patch_table over APS records, for a ROM of rom_length bytes.
patch_verdict build_aps_table(const uint8_t* records, size_t size, int32_t rom_length,
                              patch_entry** table, int32_t* count);
