// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads every patch file into memory before the dialogue with the CD64
// begins, so that the upload only copies bytes out of memory.
//
// Each slot's file is read from its first record to its end, once, into one
// block. A first pass over the block checks every record and counts them (a
// patch that ends inside a record, or an IPS patch without its "EOF"
// marker, is refused before the table is allocated); a second pass fills a
// table of entries that point into the block, and the table is brought into
// the order the stream follows: ascending, non-overlapping entries, none
// empty, where a later record of the file wins over an earlier one.

#include <cstddef>
#include <cstdint>

#include "patch/patch_types.h"
#include "patch/patch_verdict.h"

// Loads the table of every slot in use, in slot order, and sets the stream
// to begin at the ROM's first byte.
void load_all_patches();

// Expects the slot's file at its first record (byte 5).
void load_ips_patch(int slot);

// Expects the slot's file at its first record (byte 78) and job.data_length
// holding the ROM's length.
void load_aps_patch(int slot);

// The two passes of one format over the bytes of its records.
struct record_format {
    // Checks every record up to the end of the list and counts them.
    patch_verdict (*count_records)(const uint8_t* records, size_t size, int32_t rom_length,
                                   int32_t* count);
    // Fills up to count entries from the first records of the same bytes;
    // returns how many it filled.
    int32_t (*fill_records)(const uint8_t* records, size_t size, patch_entry* table, int32_t count);
};

// The table of the records in size bytes, in the stream's order, into
// *table (null when it is empty, the caller frees it) and *count. A verdict
// other than PATCH_ACCEPTED leaves *table null.
patch_verdict build_patch_table(const record_format& format, const uint8_t* records, size_t size,
                                int32_t rom_length, patch_entry** table, int32_t* count);

// What load_ips_patch and load_aps_patch share: reads the slot's block,
// builds its table and keeps both in the slot; refuses the patch on any
// verdict but PATCH_ACCEPTED.
void load_slot_records(int slot, const record_format& format);
