// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/job_state.h"

// Defines the one job that the program's parts share, with its values at start-up.
job_state job = {
    .transfer_only = 0,
    .slow_mode = 0,
    .mempak_number = MEMPAK_NUMBER_NONE,
    .patch_count = 0,
    .port_base = DEFAULT_PORT_BASE,
    .command_code = CMD_NONE,
    .data_file = nullptr,
    .data_length = 0,
    .patch_slots = {},
    .patch_tables = {},
    .data_file_name = nullptr,
    .save = {},
    .events = nullptr,
};

void job_state_reset() {
    // Everything becomes zero or null, so only fields that start as something else are set again
    // below. Pointers are merely dropped: no file is closed and no patch table freed.
    job = job_state{};
    job.mempak_number = MEMPAK_NUMBER_NONE;
    job.port_base = DEFAULT_PORT_BASE;
}
