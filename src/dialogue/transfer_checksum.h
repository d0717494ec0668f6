// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The checksum of a transfer: the sum of its data bytes, kept below 4096
// after every addition, sent as two bytes, high byte first.

#include <cstdint>

constexpr uint32_t TRANSFER_CHECKSUM_MODULUS = 4096;

inline uint32_t checksum_add(uint32_t sum, uint8_t byte) {
    return (sum + byte) % TRANSFER_CHECKSUM_MODULUS;
}
inline uint8_t checksum_high_byte(uint32_t sum) {
    return static_cast<uint8_t>(sum >> 8);
}
inline uint8_t checksum_low_byte(uint32_t sum) {
    return static_cast<uint8_t>(sum & 0xFF);
}
