// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/rom_job.h"

#include <cstdio>

#include "job/input_file.h"
#include "job/job_state.h"
#include "patch/patch_intake.h"

namespace {

constexpr const char* SWITCHES_BEFORE_THE_FILE = "switches go before the file name";

} // namespace

int prepare_rom_job(int argc, char** argv, int rom_index) {
    const char* rom = argv[rom_index];
    if (job.data_length & 3) {
        std::printf("\nLength of %s is not a multiple of 4!\n", rom);
        return 1;
    }
    for (int arg = rom_index + 1; arg < argc && job.patch_count < MAX_PATCHES; ++arg) {
        int index = job.patch_count;
        patch_slot& slot = job.patch_slots[index];
        int32_t patch_length = 0;
        // A switch typed after the ROM is read as a patch, as ever; when no
        // file has its name, the reason says where switches go.
        slot.file = open_input_file(argv[arg], &patch_length,
                                    argv[arg][0] == '-' ? SWITCHES_BEFORE_THE_FILE : nullptr);
        if (!slot.file)
            return 1;
        // In use from here: a patch refused below ends the program, and the
        // exit handler closes the file of every slot in use.
        ++job.patch_count;
        slot.typed_name = argv[arg];
        detect_patch_kind(index);
        if (slot.kind == PATCH_APS)
            check_aps_header(index, job.data_file);
    }
    return 0;
}
