// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The N64 is big-endian: a word of a native-order image, of its header or of
// its boot code is its four bytes, most significant first.

#include <cstdint>

inline uint32_t big_endian_word(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
           static_cast<uint32_t>(at[2]) << 8 | at[3];
}
