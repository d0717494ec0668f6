// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The checksum both ends keep over a transfer: the sum of the bytes, held
// below 4096 after every addition, sent as a high byte (0 to 15) and a low
// byte.

#include <cstdint>
#include <vector>

constexpr uint16_t transfer_checksum_add(uint16_t sum, uint8_t byte) {
    return static_cast<uint16_t>((sum + byte) & 0x0FFF);
}

inline uint16_t transfer_checksum(const std::vector<uint8_t>& bytes) {
    uint16_t sum = 0;
    for (uint8_t byte : bytes)
        sum = transfer_checksum_add(sum, byte);
    return sum;
}
