#include "patch/patch_release.h"

#include <cstdlib>

#include "job/job_state.h"

void release_patch_tables() {
    for (int32_t slot = 0; slot < job.patch_count; ++slot) {
        patch_entry* table = job.patch_tables[slot];
        if (table) {
            for (int32_t j = 0; j < job.patch_slots[slot].entry_count; ++j)
                std::free(table[j].data);
            std::free(table);
            job.patch_tables[slot] = nullptr;
        }
        if (job.patch_slots[slot].file)
            std::fclose(job.patch_slots[slot].file);
        job.patch_slots[slot].file = nullptr;
    }
}
