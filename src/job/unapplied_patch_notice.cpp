// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/unapplied_patch_notice.h"

#include <cstdio>

#include "patch/patch_types.h"

// Lists, in the order typed, the names that lie past the last patch slot.
void notice_patches_beyond_the_slots(int argc, char** argv, int rom_index) {
    // With rom_index 0 and four slots this is 5: argv[1] to argv[4] have slots, and an argc of 5
    // prints nothing.
    int first_beyond = rom_index + 1 + MAX_PATCHES;
    if (first_beyond >= argc)
        return;
    std::printf("\nOnly %d patches are applied at a time; not applied: ", MAX_PATCHES);
    for (int index = first_beyond; index < argc; ++index)
        std::printf("%s%s", index == first_beyond ? "" : ", ", argv[index]);
    std::printf("\n");
}
