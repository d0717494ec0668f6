// SPDX-License-Identifier: GPL-3.0-or-later
#include "patch/patch_past_rom_end.h"

#include <cstdio>

#include "job/job_state.h"

// Entries are counted one by one, so bytes that two of them share past the end count twice. 64-bit
// sums keep offset plus length from wrapping.
uint64_t bytes_past_rom_end(const patch_entry* table, int32_t count, int32_t rom_length) {
    uint64_t rom = rom_length > 0 ? uint64_t(rom_length) : 0;
    uint64_t past = 0;
    for (int32_t j = 0; j < count; ++j) {
        uint64_t start = table[j].offset;
        uint64_t end = start + table[j].length;
        // For a ROM of 0x1000 bytes, 0x20 bytes at 0xFF0 add 0x10, while the same length at 0x1800
        // adds all 0x20.
        if (end > rom)
            past += end - (start > rom ? start : rom);
    }
    return past;
}

void notice_patch_bytes_past_rom_end() {
    for (int slot = 0; slot < job.patch_count; ++slot) {
        const patch_slot& s = job.patch_slots[slot];
        if (s.bytes_past_rom_end == 0)
            continue;
        std::printf("\n%s: %llu of its bytes fall past the end of the %ld-byte ROM and are not "
                    "applied.\n",
                    s.typed_name, static_cast<unsigned long long>(s.bytes_past_rom_end),
                    static_cast<long>(job.data_length));
    }
}
