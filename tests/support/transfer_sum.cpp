// SPDX-License-Identifier: GPL-3.0-or-later
#include "transfer_sum.h"

uint16_t transfer_sum(const bytes& data, uint32_t off_by) {
    // Reduced here too, so that empty data with off_by 5000 still gives 904.
    uint32_t sum = off_by % 4096;
    for (uint8_t byte : data)
        sum = (sum + byte) % 4096;
    return static_cast<uint16_t>(sum);
}
