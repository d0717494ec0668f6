// SPDX-License-Identifier: GPL-3.0-or-later
#include "patch/patch_release.h"

#include <cstdlib>

#include "job/job_state.h"

void release_patch_tables() {
    for (int32_t slot = 0; slot < job.patch_count; ++slot) {
        patch_slot& s = job.patch_slots[slot];
        std::free(job.patch_tables[slot]);
        job.patch_tables[slot] = nullptr;
        // Goes to 0 with its table, so that no walk over the entries follows the null pointer.
        s.entry_count = 0;
        std::free(s.block.bytes);
        s.block = {nullptr, 0};
        // fclose must not be given null, which a second call finds here.
        if (s.file)
            std::fclose(s.file);
        s.file = nullptr;
    }
}
