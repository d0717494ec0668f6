#include "job/save_file.h"

#include <cstdio>

#include "job/job_state.h"
#include "platform/file_replace.h"

namespace {

// By save_open_refusal; each names the target as typed.
constexpr const char* open_refusal_messages[] = {
    "",
    "\nCould not open %s!\n",
    "\n%s is a FIFO with nothing reading it!\n",
    "\n%s is a socket, not a file!\n",
    "\n%s is a loop of symbolic links!\n",
    "\nCould not make a temporary file to receive %s!\n",
};
static_assert(sizeof open_refusal_messages / sizeof *open_refusal_messages ==
              SAVE_NO_TEMPORARY + 1);

} // namespace

int open_save_file(const char* target) {
    job.save.target_name = target;
    job.save.finished = 0;
    save_open_refusal refusal = SAVE_OPENED;
    job.data_file = open_save_target(target, &job.save.target, &refusal);
    if (job.data_file)
        return 0;
    std::printf(open_refusal_messages[refusal], target);
    return 1;
}

int finish_save_file() {
    if (!job.save.target_name)
        return 0; // no save in this job: nothing to put in place
    if (job.save.finished)
        return job.save.finish_status;
    FILE* file = job.data_file;
    job.data_file = nullptr;
    job.save.finished = 1;
    save_commit_outcome outcome = commit_save_target(file, &job.save.target);
    job.save.finish_status = outcome == SAVE_COMMITTED ? 0 : 1;
    if (outcome == SAVE_COMMITTED)
        return 0;
    const char* target = job.save.target_name;
    std::printf("\nCould not write %s!\n", target);
    if (outcome == SAVE_KEPT_ASIDE)
        std::printf("\n%s is as it was; the bytes received are kept in %s!\n", target,
                    job.save.target.temp_path);
    else if (outcome == SAVE_PART_WRITTEN)
        std::printf("\n%s is partly overwritten; the bytes received are kept in %s!\n", target,
                    job.save.target.temp_path);
    return 1;
}

void settle_save_file() {
    if (job.save.finished || !job.data_file)
        return;
    abandon_save_target(job.data_file, &job.save.target);
    job.data_file = nullptr;
}
