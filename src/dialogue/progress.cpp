#include "dialogue/progress.h"

#include <cstdio>

#include "job/job_state.h"

void show_progress(int32_t index) {
    double fraction = static_cast<double>(index) / job.data_length;
    std::printf("%02d%%\r", static_cast<int>(fraction * 100));
    std::fflush(stdout);
}
