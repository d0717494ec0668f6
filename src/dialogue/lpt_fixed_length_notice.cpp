// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogue/lpt_fixed_length_notice.h"

#include <cstdio>

// Prints nothing unless announced exceeds taken: with 32768 announced and 2048 taken, it reports
// 30720 left behind.
void notice_bytes_left_behind(uint32_t announced, int32_t taken) {
    // The sign is tested first: cast to unsigned, a negative taken would become a huge count.
    if (taken < 0 || announced <= static_cast<uint32_t>(taken))
        return;
    std::printf("The CD64 holds %lu bytes; the parallel port's normal mode takes the first %ld "
                "and left %lu behind: -s reads all %lu.\n",
                static_cast<unsigned long>(announced), static_cast<long>(taken),
                static_cast<unsigned long>(announced - static_cast<uint32_t>(taken)),
                static_cast<unsigned long>(announced));
}
