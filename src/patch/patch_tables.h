#pragma once
// Reads every patch file into its table of entries before the dialogue with
// the CD64 begins, so that the upload only copies bytes out of memory.
//
// Each loader checks the whole file first (a patch that ends inside a
// record, or an IPS patch without its "EOF" marker, is refused before
// anything is allocated), then fills the table in a second pass and brings
// it into the order the stream follows: ascending, non-overlapping entries,
// none empty, where a later record of the file wins over an earlier one.

#include <cstdint>

// Loads the table of every slot in use, in slot order.
void load_all_patches();

// Expects the slot's file at its first record (byte 5).
void load_ips_patch(int slot);

// Expects the slot's file at its first record (byte 78) and job.data_length
// holding the ROM's length.
void load_aps_patch(int slot);

// Fills entry `entry` of the slot's table. FORM_LITERAL and FORM_IPS_RUN read
// the rest of the record from the slot's file.
void add_patch_entry(int slot, int entry, uint32_t offset, uint16_t length, uint8_t form);

// Gives the slot a table of count empty entries and sets its entry_count.
void create_patch_table(int slot, int32_t count);

// The two passes every loader makes over its records, from the file's
// current position: count_records checks and counts them, the table is made,
// the file goes back to the first record, fill_record reads record j into
// entry j for every record counted, and the table is brought into the
// stream's order.
void load_records_in_two_passes(int slot, int32_t (*count_records)(int slot),
                                void (*fill_record)(int slot, int32_t entry));
