// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogue/download_verdict.h"

#include <cstdio>

#include "dialogue/dialogue_messages.h"

// Compares both sums as full 32-bit values, so 0x1234 against 0x234 prints the two in hex and
// returns 1.
int judge_download(uint32_t device_sum, uint32_t pc_sum) {
    if (device_sum == pc_sum)
        return 0;
    std::printf(MESSAGE_DOWNLOAD_CHECKSUM, static_cast<unsigned long>(device_sum),
                static_cast<unsigned long>(pc_sum));
    return 1;
}
