// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a patch file's bytes in memory. Patch files come from anywhere:
// every read is checked against the end of the bytes, and a byte beyond it
// is never looked at.

#include <cstddef>
#include <cstdint>

struct byte_reader {
    const uint8_t* at;
    const uint8_t* end;
};

inline byte_reader reader_over(const uint8_t* bytes, size_t size) {
    return {bytes, bytes + size};
}

// The next count bytes, or null when fewer are left (nothing is taken then).
inline const uint8_t* take_bytes(byte_reader& reader, size_t count) {
    if (size_t(reader.end - reader.at) < count)
        return nullptr;
    const uint8_t* taken = reader.at;
    reader.at += count;
    return taken;
}

// Whether every byte taken so far lies where an entry can point: a table
// keeps positions in the block as 32-bit numbers.
inline bool within_entry_reach(const byte_reader& reader, const uint8_t* block) {
    return uint64_t(reader.at - block) <= UINT32_MAX;
}

inline uint16_t big_endian_16(const uint8_t* b) {
    return uint16_t(b[0] << 8 | b[1]);
}

inline uint32_t big_endian_24(const uint8_t* b) {
    return uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2];
}

inline uint32_t little_endian_32(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
