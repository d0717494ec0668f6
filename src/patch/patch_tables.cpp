// SPDX-License-Identifier: GPL-3.0-or-later
#include "patch/patch_tables.h"

#include <cstdlib>

#include "job/job_state.h"
#include "patch/patch_block.h"
#include "patch/patch_past_rom_end.h"
#include "patch/patch_refusal.h"
#include "patch/patch_table_order.h"

void load_all_patches() {
    for (int slot = 0; slot < job.patch_count; ++slot) {
        if (job.patch_slots[slot].kind == PATCH_IPS)
            load_ips_patch(slot);
        else
            load_aps_patch(slot);
    }
}

namespace {

// The first two steps of build_patch_table: the records checked, counted and
// read into a table, in the file's order.
patch_verdict fill_patch_table(const record_format& format, const uint8_t* records, size_t size,
                               int32_t rom_length, patch_entry** table, int32_t* count) {
    *table = nullptr;
    *count = 0;
    int32_t counted = 0;
    patch_verdict verdict = format.count_records(records, size, rom_length, &counted);
    if (verdict != PATCH_ACCEPTED || counted == 0)
        return verdict;
    patch_entry* filled = static_cast<patch_entry*>(std::malloc(size_t(counted) * sizeof *filled));
    if (!filled)
        return PATCH_NO_MEMORY;
    if (format.fill_records(records, size, filled, counted) != counted) {
        // The first pass has checked every record the second one reads.
        std::free(filled);
        return PATCH_ENDS_IN_RECORD;
    }
    *table = filled;
    *count = counted;
    return PATCH_ACCEPTED;
}

// The last step: the table in the stream's order.
patch_verdict order_patch_table(int32_t rom_length, patch_entry** table, int32_t* count) {
    if (!*table)
        return PATCH_ACCEPTED;
    uint32_t rom = rom_length > 0 ? uint32_t(rom_length) : 0;
    if (!bring_into_stream_order(table, count, rom)) {
        std::free(*table);
        *table = nullptr;
        *count = 0;
        return PATCH_NO_MEMORY;
    }
    return PATCH_ACCEPTED;
}

} // namespace

patch_verdict build_patch_table(const record_format& format, const uint8_t* records, size_t size,
                                int32_t rom_length, patch_entry** table, int32_t* count) {
    patch_verdict verdict = fill_patch_table(format, records, size, rom_length, table, count);
    if (verdict != PATCH_ACCEPTED)
        return verdict;
    return order_patch_table(rom_length, table, count);
}

void load_slot_records(int slot, const record_format& format) {
    patch_slot& s = job.patch_slots[slot];
    // The block belongs to the slot from the moment it exists: the release
    // at exit frees it whatever ends the run.
    patch_verdict verdict = read_patch_block(s.file, &s.block);
    if (verdict == PATCH_ACCEPTED)
        verdict = fill_patch_table(format, s.block.bytes, s.block.size, job.data_length,
                                   &job.patch_tables[slot], &s.entry_count);
    // Counted in the file's records, before the order drops or cuts them.
    if (verdict == PATCH_ACCEPTED) {
        s.bytes_past_rom_end =
            bytes_past_rom_end(job.patch_tables[slot], s.entry_count, job.data_length);
        verdict = order_patch_table(job.data_length, &job.patch_tables[slot], &s.entry_count);
    }
    if (verdict != PATCH_ACCEPTED)
        refuse_patch(verdict, slot);
}
