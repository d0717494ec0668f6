#include "patch/patch_refusal.h"

#include <cstdio>

#include "job/job_state.h"
#include "platform/port_io.h"

const char* typed_patch_name(int slot) {
    const patch_slot& s = job.patch_slots[slot];
    return s.typed_name ? s.typed_name : s.name;
}

const char* typed_rom_name() {
    return job.data_file_name ? job.data_file_name : job.rom_name;
}

void refuse_patch(const char* message, int slot) {
    std::printf(message, typed_patch_name(slot));
    end_program(1);
}

void refuse_patch_files(const char* message, const char* first, const char* second) {
    std::printf(message, first, second);
    end_program(1);
}
