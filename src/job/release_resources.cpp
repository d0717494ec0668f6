// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/release_resources.h"

#include <cstdio>

#include "job/job_state.h"
#include "job/save_file.h"
#include "patch/patch_release.h"

// Settles a save before the plain close: settling takes the stream and nulls job.data_file, so it
// is not closed twice.
void release_resources() {
    if (job.save.target_name)
        settle_save_file();
    if (job.data_file)
        std::fclose(job.data_file);
    job.data_file = nullptr;
    release_patch_tables();
}
