// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// The end of every download: the device's checksum, 16 bits as received,
// against the PC's 12-bit sum. Returns 0 when they agree, or 1 after the
// checksum message. A high byte above 0x0F therefore never agrees.
int judge_download(uint32_t device_sum, uint32_t pc_sum);
