// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/command_notes.h"

#include <cstdio>
#include <cstring>

#include "job/job_state.h"
#include "job/options.h"
#include "job/rom_image_warning.h"

void note_before_the_wait() {
    const char* command = command_switch();
    if (command && std::strcmp(command, "-loadflash") == 0)
        std::printf("\n%s\n", LOADFLASH_NOTE);
    if (job.command_code == CMD_LOAD_ROM)
        warn_of_a_rom_that_will_not_start();
}

void note_after_done() {
    // The transfer's checksum says only that the bytes crossed the cable; a
    // dirty contact gives a dump whose checksum agrees and whose bytes are
    // wrong: the image's own check tells.
    if (job.command_code == CMD_DUMP_CART)
        std::printf("Check the dump: cd64-rom verify %s\n", job.data_file_name);
}
