#include "patch/patch_tables.h"

#include <cstdlib>
#include <cstring>

#include "job/job_state.h"
#include "patch/patch_normalise.h"
#include "patch/patch_reads.h"
#include "patch/patch_refusal.h"

void load_all_patches() {
    for (int slot = 0; slot < job.patch_count; ++slot) {
        if (job.patch_slots[slot].kind == PATCH_IPS)
            load_ips_patch(slot);
        else
            load_aps_patch(slot);
    }
}

void create_patch_table(int slot, int32_t count) {
    // An empty patch has no table at all; the stream never looks into it.
    patch_entry* table = nullptr;
    if (count > 0) {
        table = static_cast<patch_entry*>(std::calloc(size_t(count), sizeof(patch_entry)));
        if (!table)
            refuse_patch(MESSAGE_NO_MEMORY, slot);
    }
    job.patch_tables[slot] = table;
    job.patch_slots[slot].entry_count = count;
}

void load_records_in_two_passes(int slot, int32_t (*count_records)(int slot),
                                void (*fill_record)(int slot, int32_t entry)) {
    FILE* file = job.patch_slots[slot].file;
    long records_at = std::ftell(file);
    int32_t count = count_records(slot);
    create_patch_table(slot, count);
    std::fseek(file, records_at, SEEK_SET);
    for (int32_t j = 0; j < count; ++j)
        fill_record(slot, j);
    normalise_patch_table(slot);
}

void add_patch_entry(int slot, int entry, uint32_t offset, uint16_t length, uint8_t form) {
    patch_entry& e = job.patch_tables[slot][entry];
    e.offset = offset;
    uint8_t value = 0;
    if (form == FORM_IPS_RUN)
        read_record_bytes(slot, &value, 1);
    if (form == FORM_APS_RUN) {
        value = uint8_t(length & 0xFF);
        length = uint16_t(length >> 8);
    }
    e.length = length;
    if (length == 0)
        return;
    e.data = static_cast<uint8_t*>(std::malloc(length));
    if (!e.data)
        refuse_patch(MESSAGE_NO_MEMORY, slot);
    if (form == FORM_LITERAL) {
        read_record_bytes(slot, e.data, length);
    } else {
        std::memset(e.data, value, length);
    }
}
