#include "job/save_file.h"

#include <cstdio>

#include "job/job_state.h"
#include "platform/file_replace.h"

int open_save_file(const char* target) {
    job.save.target_name = target;
    job.data_file = create_file_beside(target, job.save.temp_name, sizeof job.save.temp_name,
                                       &job.save.target_existed);
    return job.data_file ? 0 : 1;
}

int finish_save_file() {
    FILE* file = job.data_file;
    job.data_file = nullptr;
    job.save.committed = 1;
    if (replace_file_with(file, job.save.temp_name, job.save.target_name) != 0) {
        std::printf("\nCould not write %s!\n", job.save.target_name);
        return 1;
    }
    return 0;
}

void settle_save_file() {
    if (!job.data_file || job.save.committed)
        return;
    if (job.save.target_existed)
        discard_file(job.data_file, job.save.temp_name);
    else
        replace_file_with(job.data_file, job.save.temp_name, job.save.target_name);
    job.data_file = nullptr;
}
