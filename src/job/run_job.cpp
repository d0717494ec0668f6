// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/run_job.h"

#include <cstdio>

#include "job/help_and_version.h"
#include "job/job_state.h"
#include "job/options.h"
#include "job/transfer.h"
#include "job/usage.h"

// Turns the command line into one transfer. A request for help or the version ends the run before
// the banner; otherwise the options are read into the shared job state, copied from there into a
// request, and the transfer's status becomes the exit status.
int run_job(const link_operations& link, int argc, char** argv) {
    job_state_reset();
    int status = 0;
    if (answer_help_or_version(link, argc, argv, &status))
        return status;
    std::fputs(link.banner, stdout);
    if (argc <= 1) {
        print_usage();
        return 1;
    }
    // Set before the options are read, so that a port switch replaces the link's default.
    job.port_base = link.default_port_base;
    int file_index = 0;
    if (read_options(argc, argv, &file_index) != 0) {
        point_to_help(link, argv[file_index]);
        return 1;
    }
    // What the options have set in the job is the request; the transfer
    // starts from a job of its own.
    const bool has_file = file_index < argc;
    // Values are copied because cd64_transfer resets the job state before using them. For "cd64
    // -loadrom game.z64 a.ips", file_index is 2, so patch_names starts at argv[3] and the count is
    // 4 - 2 - 1 = 1.
    const transfer_request request = {
        .link = link.kind,
        .command_code = job.command_code,
        .data_file_name = has_file ? argv[file_index] : nullptr,
        .patch_names = has_file ? argv + file_index + 1 : nullptr,
        .patch_name_count = has_file ? argc - file_index - 1 : 0,
        .mempak_number = job.mempak_number,
        .slow_mode = job.slow_mode != 0,
        .transfer_only = job.transfer_only != 0,
        .port_base = job.port_base,
        .driver = nullptr,
        .typed_count = argc,
        .typed = argv,
        .file_index = file_index,
        .events = {},
    };
    return cd64_transfer(request).status;
}
