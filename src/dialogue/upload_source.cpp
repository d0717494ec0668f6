#include "dialogue/upload_source.h"

#include <cstdio>

#include "job/job_state.h"

int next_upload_byte() {
    int byte = std::fgetc(job.data_file);
    if (byte == EOF)
        std::printf("\nCould not read all of %s!\n", job.data_file_name);
    return byte;
}
