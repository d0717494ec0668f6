// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Patch files and ROM images made to measure for the tests.

#include <cstdint>
#include <string>
#include <vector>

using byte_vector = std::vector<uint8_t>;

// A native-order image (first byte 0x80) of length bytes, filled from seed.
byte_vector native_rom(size_t length, uint32_t seed = 7);

// The same image as a byte-swapped dump holds it (first byte 0x37).
byte_vector byte_swapped(byte_vector rom);

// a followed by b.
byte_vector joined(byte_vector a, const byte_vector& b);

// IPS: "PATCH", the records in the order they are added, "EOF".
struct ips_builder {
    byte_vector records;

    ips_builder& literal(uint32_t offset, const byte_vector& data);
    ips_builder& run(uint32_t offset, uint16_t count, uint8_t value);
    // Bytes appended as they are, for files that break the format.
    ips_builder& raw(const byte_vector& bytes);
    byte_vector build(bool with_end_mark = true) const;
};

// APS: the 78-byte header, then the records in the order they are added.
struct aps_builder {
    uint8_t type = 1;
    uint8_t encoding = 0;
    std::string description = "made by the tests";
    uint8_t byte_order = 1;
    uint8_t cart_id[3] = {};
    uint8_t crc[8] = {};
    uint32_t rom_size = 0;
    byte_vector records;

    // A header that fits rom, whichever byte order it is stored in.
    static aps_builder for_rom(const byte_vector& rom);

    aps_builder& literal(uint32_t offset, const byte_vector& data);
    aps_builder& run(uint32_t offset, uint8_t count, uint8_t value);
    aps_builder& raw(const byte_vector& bytes);
    byte_vector header() const;
    byte_vector build() const;
};
