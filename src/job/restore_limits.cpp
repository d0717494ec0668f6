// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/restore_limits.h"

#include <cstdint>
#include <cstdio>

#include "dialogue/command_table.h"
#include "job/job_state.h"

// Checks the measured length of an upload's file against its command's row in the table. A refusal
// is printed in two halves, what the file holds and then what the memory takes, and returned as 1.
int refuse_restore_the_memory_cannot_take() {
    const command_row* command = find_command(job.command_code);
    if (!command || exchange_of(command->family) != EXCHANGE_UPLOAD)
        return 0;
    // The bound itself is accepted: with most_bytes at 2048, a file of 2048 bytes passes and one
    // of 2049 does not.
    bool too_long = command->most_bytes != NO_UPPER_BOUND && job.data_length > command->most_bytes;
    if (job.data_length > 0 && !too_long)
        return 0;
    // The file stands at the first byte to send: past a mempak image's header
    // when it had one.
    if (std::ftell(job.data_file) > 0)
        std::printf("\n%s holds %ld bytes after its mempak image header; ", job.data_file_name,
                    static_cast<long>(job.data_length));
    else
        std::printf("\n%s is %ld bytes long; ", job.data_file_name,
                    static_cast<long>(job.data_length));
    // Without an upper bound only an empty file gets this far, so the minimum is all there is to
    // state.
    if (command->most_bytes == NO_UPPER_BOUND)
        std::printf("%s takes at least 1 byte!\n", command->memory);
    else
        std::printf("%s takes 1 to %ld bytes!\n", command->memory,
                    static_cast<long>(command->most_bytes));
    return 1;
}
