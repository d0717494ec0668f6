// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/save_file.h"

#include <cstdio>

#include "job/job_state.h"
#include "platform/file_error.h"
#include "platform/file_replace.h"

namespace {

// "\nSENTENCE!\n", the sentence naming target (and where the bytes are).
void print_sentence(const char* sentence, const char* target, const char* kept = "") {
    std::printf("\n");
    std::printf(sentence, target, kept);
    std::printf("!\n");
}

void print_reason(int error) {
    std::printf("%s\n", file_error_reason(error));
}

} // namespace

int open_save_file(const char* target) {
    job.save.target_name = target;
    job.save.finished = 0;
    save_open_refusal refusal = SAVE_OPENED;
    job.data_file = open_save_target(target, &job.save.target, &refusal);
    if (job.data_file) {
        job.save.target.keep_previous = true;
        return 0;
    }
    refusal_words words = save_refusal_words(refusal);
    print_sentence(words.sentence, target);
    if (words.system_reason)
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
    const char* kept = job.save.target.temp_path;
    if (const char* sentence = save_outcome_sentence(outcome, kept[0] != '\0', SAVE_FROM_DOWNLOAD))
        print_sentence(sentence, target, kept);
    return 1;
}

void settle_save_file() {
    if (job.save.finished || !job.data_file)
        return;
    FILE* file = job.data_file;
    job.data_file = nullptr;
    // Every byte the device announced came, but the download failed after
    // them (its checksum, or the wait for it): they may still be the save.
    // A stream that cannot say where it is has failed a write: keeping
    // what it holds is tried, and says why it cannot be.
    long position = std::ftell(file);
    bool all_received = job.data_length > 0 && (position == job.data_length || position < 0);
    // A write that failed on the way is said, with its reason, whatever came.
    if (!all_received && !job.save.target.stream_error) {
        abandon_save_target(file, &job.save.target);
        return;
    }
    save_target_kind kind = job.save.target.kind;
    if (abandon_save_target_keeping(file, &job.save.target)) {
        std::printf("\n%s is not written; the bytes received, unverified, are kept in %s!\n",
                    job.save.target_name, job.save.target.temp_path);
    } else if (kind == SAVE_TARGET_NEW || kind == SAVE_TARGET_REGULAR) {
        std::printf("\n%s is not written; the bytes received, unverified, could not be kept!\n",
                    job.save.target_name);
        print_reason(job.save.target.error);
    }
}

void report_previous_contents() {
    const save_target& save = job.save.target;
    if (!job.save.target_name || !save.previous_path[0])
        return;
    if (save.previous_kept)
        std::printf("The old contents of %s are kept in %s.\n", job.save.target_name,
                    save.previous_path);
    else
        std::printf("The old contents of %s could not be kept in %s (%s).\n", job.save.target_name,
                    save.previous_path, file_error_reason(save.previous_error));
}
