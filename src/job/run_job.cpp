#include "job/run_job.h"

#include <cstdio>

#include "dialogue/dialogue_messages.h"
#include "job/command_notes.h"
#include "job/data_file.h"
#include "job/help_and_version.h"
#include "job/ignored_switch_notice.h"
#include "job/job_state.h"
#include "job/options.h"
#include "job/release_resources.h"
#include "job/restore_limits.h"
#include "job/rom_job.h"
#include "job/save_file.h"
#include "job/unapplied_patch_notice.h"
#include "job/usage.h"
#include "patch/patch_past_rom_end.h"
#include "patch/patch_tables.h"
#include "platform/program_end.h"

int run_job(const link_operations& link, int argc, char** argv) {
    int status = 0;
    if (answer_help_or_version(link, argc, argv, &status))
        return status;
    std::fputs(link.banner, stdout);
    if (argc <= 1) {
        print_usage();
        return 1;
    }
    job.port_base = link.default_port_base;
    int file_index = 0;
    if (read_options(argc, argv, &file_index) != 0) {
        point_to_help(link, argv[file_index]);
        return 1;
    }
    if (job.command_code == CMD_NONE) {
        std::printf("\nNo command given!\n");
        return 1;
    }
    job.data_file_name = file_index < argc ? argv[file_index] : nullptr;

    // The link is set up before any file is opened: a refusal of port
    // access leaves the user's files untouched.
    link.setup();
    at_program_end(release_resources);

    bool reads = command_reads_file(job.command_code);
    if ((reads || command_writes_file(job.command_code)) && open_data_file() != 0)
        return 1;
    if (job.command_code == CMD_LOAD_MEMPAK && skip_mempak_header() != 0)
        return 1;
    if (reads && refuse_restore_the_memory_cannot_take() != 0)
        return 1;
    if (job.command_code == CMD_LOAD_ROM && prepare_rom_job(argc, argv, file_index) != 0)
        return 1;
    load_all_patches();

    // What the run leaves undone is said before the device is waited for.
    notice_ignored_switches(argc, argv, file_index);
    if (job.command_code == CMD_LOAD_ROM) {
        notice_patches_beyond_the_slots(argc, argv, file_index);
        notice_patch_bytes_past_rom_end();
    }
    note_before_the_wait();
    std::printf("\nWaiting for CD64 to respond ...\n");
    if (link.dialogue() != 0)
        return 1;
    // The job, not each dialogue, puts a received save in place, and before
    // the run reports success: "Done!" is never shown for bytes not on disk.
    if (command_writes_file(job.command_code) && finish_save_file() != 0)
        return 1;
    std::printf("%s", MESSAGE_DONE);
    report_previous_contents();
    note_after_done();
    return 0;
}
