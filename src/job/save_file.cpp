#include "job/save_file.h"

#include <cstdio>

#include "job/job_state.h"
#include "platform/file_error.h"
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
    "\n%s is not a file stored on disk: it cannot keep a save!\n",
    "\n%s belongs to another user in a folder others may write: it is not written!\n",
};
static_assert(sizeof open_refusal_messages / sizeof *open_refusal_messages ==
              SAVE_OTHER_USERS_FILE + 1);

// By save_commit_outcome, after "Could not write": what became of the
// target and of the bytes received (kept in the second %s).
constexpr const char* commit_failure_messages[] = {
    nullptr,
    nullptr,
    "\n%s is as it was; the bytes received are kept in %s!\n",
    "\n%s is partly overwritten; the bytes received are kept in %s!\n",
    "\n%s was removed while the download ran; the bytes received are kept in %s!\n",
};
static_assert(sizeof commit_failure_messages / sizeof *commit_failure_messages ==
              SAVE_TARGET_GONE + 1);

void print_reason(int error) {
    std::printf("%s\n", file_error_reason(error));
}

} // namespace

int open_save_file(const char* target) {
    job.save.target_name = target;
    job.save.finished = 0;
    save_open_refusal refusal = SAVE_OPENED;
    job.data_file = open_save_target(target, &job.save.target, &refusal);
    if (job.data_file)
        return 0;
    std::printf(open_refusal_messages[refusal], target);
    if (refusal == SAVE_CANNOT_OPEN || refusal == SAVE_NO_TEMPORARY)
        print_reason(job.save.target.error);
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
    if (job.save.target.error || outcome == SAVE_NOT_WRITTEN)
        print_reason(job.save.target.error);
    if (commit_failure_messages[outcome])
        std::printf(commit_failure_messages[outcome], target, job.save.target.temp_path);
    return 1;
}

void settle_save_file() {
    if (job.save.finished || !job.data_file)
        return;
    FILE* file = job.data_file;
    job.data_file = nullptr;
    // Every byte the device announced came, but the download failed after
    // them (its checksum, or the wait for it): they may still be the save.
    bool all_received = job.data_length > 0 && std::ftell(file) == job.data_length;
    if (!all_received) {
        abandon_save_target(file, &job.save.target);
        return;
    }
    if (abandon_save_target_keeping(file, &job.save.target))
        std::printf("\n%s is not written; the bytes received, unverified, are kept in %s!\n",
                    job.save.target_name, job.save.target.temp_path);
}
