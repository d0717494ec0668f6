// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/transfer.h"

#include <cstdio>
#include <vector>

#include "dialogue/dialogue_messages.h"
#include "job/command_notes.h"
#include "job/data_file.h"
#include "job/ignored_switch_notice.h"
#include "job/release_resources.h"
#include "job/restore_limits.h"
#include "job/rom_job.h"
#include "job/save_file.h"
#include "job/unapplied_patch_notice.h"
#include "patch/patch_past_rom_end.h"
#include "patch/patch_tables.h"
#include "platform/port_io.h"
#include "platform/program_end.h"
#include "platform/standard_output.h"

namespace {

// One call: its request and the step it is at, for the result.
struct transfer_call {
    const transfer_request* request;
    transfer_failure step;
};

int carry_out(void* context) {
    transfer_call& call = *static_cast<transfer_call*>(context);
    const transfer_request& request = *call.request;
    const link_operations& link = operations_of_link(request.link);
    call.step = TRANSFER_FAILED_REQUEST;
    if (request.command_code == CMD_NONE) {
        std::printf("\nNo command given!\n");
        return 1;
    }
    job.command_code = request.command_code;
    job.mempak_number = request.mempak_number;
    job.slow_mode = request.slow_mode;
    job.transfer_only = request.transfer_only;
    job.port_base = request.port_base;
    job.data_file_name = request.data_file_name;
    job.events = &request.events;

    // The link is set up before any file is opened: a refusal of port
    // access leaves the user's files untouched.
    call.step = TRANSFER_FAILED_PORT;
    port_access_choose(request.driver);
    link.setup();
    at_program_end(release_resources);

    call.step = TRANSFER_FAILED_DATA_FILE;
    bool reads = command_reads_file(job.command_code);
    if ((reads || command_writes_file(job.command_code)) && open_data_file() != 0)
        return 1;
    if (job.command_code == CMD_LOAD_MEMPAK && skip_mempak_header() != 0)
        return 1;
    if (reads && refuse_restore_the_memory_cannot_take() != 0)
        return 1;
    // -loadrom's words: the ROM's name, then its patches.
    call.step = TRANSFER_FAILED_PATCHES;
    std::vector<char*> rom_words;
    if (job.command_code == CMD_LOAD_ROM) {
        rom_words.push_back(const_cast<char*>(request.data_file_name));
        rom_words.insert(rom_words.end(), request.patch_names,
                         request.patch_names + request.patch_name_count);
        if (prepare_rom_job(int(rom_words.size()), rom_words.data(), 0) != 0)
            return 1;
    }
    load_all_patches();

    // What the run leaves undone is said before the device is waited for.
    if (request.typed_count > 0)
        notice_ignored_switches(request.typed_count, request.typed, request.file_index);
    if (job.command_code == CMD_LOAD_ROM) {
        notice_patches_beyond_the_slots(int(rom_words.size()), rom_words.data(), 0);
        notice_patch_bytes_past_rom_end();
    }
    note_before_the_wait();
    std::printf("\nWaiting for CD64 to respond ...\n");
    call.step = TRANSFER_FAILED_DEVICE;
    if (link.dialogue() != 0)
        return 1;
    // The job, not each dialogue, puts a received save in place, and before
    // the run reports success: "Done!" is never shown for bytes not on disk.
    call.step = TRANSFER_FAILED_SAVE;
    if (command_writes_file(job.command_code) && finish_save_file() != 0)
        return 1;
    std::printf("%s", MESSAGE_DONE);
    report_previous_contents();
    note_after_done();
    return 0;
}

} // namespace

transfer_result cd64_transfer(const transfer_request& request) {
    transfer_call call = {.request = &request, .step = TRANSFER_FAILED_REQUEST};
    const output_listener listener = {.context = request.events.context,
                                      .write = request.events.message};
    FILE* saved_output = request.events.message ? send_standard_output_to(&listener) : nullptr;
    job_state_reset();
    int status = run_to_end(carry_out, &call);
    // Nothing of this transfer outlives the call: the next starts afresh.
    port_access_choose(nullptr);
    job_state_reset();
    if (saved_output)
        give_standard_output_back(saved_output);
    return {.status = status, .failure = status == 0 ? TRANSFER_SUCCEEDED : call.step};
}

const char* transfer_failure_name(transfer_failure failure) {
    switch (failure) {
    case TRANSFER_SUCCEEDED:
        return "succeeded";
    case TRANSFER_FAILED_REQUEST:
        return "the request";
    case TRANSFER_FAILED_PORT:
        return "the ports";
    case TRANSFER_FAILED_DATA_FILE:
        return "the data file";
    case TRANSFER_FAILED_PATCHES:
        return "the ROM's patches";
    case TRANSFER_FAILED_DEVICE:
        return "the CD64";
    case TRANSFER_FAILED_SAVE:
        return "the save";
    }
    return "?";
}
