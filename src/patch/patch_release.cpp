#include "patch/patch_release.h"

#include <cstdlib>

#include "job/job_state.h"

void free_patch_table(patch_entry* table, int32_t count) {
    for (int32_t j = 0; j < count; ++j)
        std::free(table[j].data);
    std::free(table);
}

void release_patch_tables() {
    for (int32_t slot = 0; slot < job.patch_count; ++slot) {
        patch_entry* table = job.patch_tables[slot];
        if (table)
            free_patch_table(table, job.patch_slots[slot].entry_count);
        job.patch_tables[slot] = nullptr;
        if (job.patch_slots[slot].file)
            std::fclose(job.patch_slots[slot].file);
        job.patch_slots[slot].file = nullptr;
    }
}
