// SPDX-License-Identifier: GPL-3.0-or-later
#include "patch_builders.h"

#include <algorithm>
#include <cstdlib>

#include "test_support.h"

// Builds ROM images and IPS and APS patch files byte by byte. An image is a seeded pattern whose
// first bytes are overwritten with a native-order header start, cut short if the image has fewer
// than four bytes. Each builder appends encoded records to its records vector in call order and
// returns itself so calls can be chained; build then puts the header or magic in front and leaves
// records as they are, so it can be called again.
byte_vector native_rom(size_t length, uint32_t seed) {
    byte_vector rom = pattern_bytes(length, seed);
    const uint8_t start[4] = {0x80, 0x37, 0x12, 0x40};
    std::copy(start, start + std::min<size_t>(4, length), rom.begin());
    return rom;
}

byte_vector byte_swapped(byte_vector rom) {
    // Stops before an unpaired last byte, which stays where it is; swapping twice gives the image
    // back.
    for (size_t i = 0; i + 1 < rom.size(); i += 2)
        std::swap(rom[i], rom[i + 1]);
    return rom;
}

byte_vector joined(byte_vector a, const byte_vector& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

namespace {

// The lowest width bytes go out highest first: 0x1234 at width 3 gives 00 12 34.
void put_big_endian(byte_vector& into, uint32_t value, int width) {
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        into.push_back(uint8_t(value >> shift));
}

void put_little_endian(byte_vector& into, uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        into.push_back(uint8_t(value >> (8 * i)));
}

} // namespace

ips_builder& ips_builder::literal(uint32_t offset, const byte_vector& data) {
    if (data.empty() || data.size() > 0xFFFF || offset > 0xFFFFFF)
        std::abort(); // a size of 0 would make it a run
    put_big_endian(records, offset, 3);
    put_big_endian(records, uint32_t(data.size()), 2);
    records.insert(records.end(), data.begin(), data.end());
    return *this;
}

ips_builder& ips_builder::run(uint32_t offset, uint16_t count, uint8_t value) {
    put_big_endian(records, offset, 3);
    // A size field of 0 marks a run; its real length follows in two bytes, then the value to
    // repeat.
    put_big_endian(records, 0, 2);
    put_big_endian(records, count, 2);
    records.push_back(value);
    return *this;
}

ips_builder& ips_builder::raw(const byte_vector& bytes) {
    records.insert(records.end(), bytes.begin(), bytes.end());
    return *this;
}

byte_vector ips_builder::build(bool with_end_mark) const {
    const std::string magic = "PATCH", end_mark = "EOF";
    byte_vector file(magic.begin(), magic.end());
    file.reserve(magic.size() + records.size() + end_mark.size());
    file.insert(file.end(), records.begin(), records.end());
    if (with_end_mark)
        file.insert(file.end(), end_mark.begin(), end_mark.end());
    return file;
}

aps_builder aps_builder::for_rom(const byte_vector& rom) {
    aps_builder b;
    // A first byte of 0x37 is taken as byte-swapped. The ID and CRC bytes are then picked from the
    // native order, and a ROM too short to hold one gives 0 for it.
    bool swapped = !rom.empty() && rom[0] == 0x37;
    byte_vector native = swapped ? byte_swapped(rom) : rom;
    b.byte_order = swapped ? 0 : 1;
    for (int i = 0; i < 3; ++i)
        b.cart_id[i] = native.size() > size_t(0x3C + i) ? native[0x3C + i] : 0;
    for (int i = 0; i < 8; ++i)
        b.crc[i] = native.size() > size_t(0x10 + i) ? native[0x10 + i] : 0;
    b.rom_size = uint32_t(rom.size());
    return b;
}

aps_builder& aps_builder::literal(uint32_t offset, const byte_vector& data) {
    if (data.empty() || data.size() > 0xFF)
        std::abort(); // a size of 0 would make it a run
    put_little_endian(records, offset, 4);
    records.push_back(uint8_t(data.size()));
    records.insert(records.end(), data.begin(), data.end());
    return *this;
}

aps_builder& aps_builder::run(uint32_t offset, uint8_t count, uint8_t value) {
    put_little_endian(records, offset, 4);
    // Here the value comes before the count, the other way round from the IPS run.
    records.insert(records.end(), {0, value, count});
    return *this;
}

aps_builder& aps_builder::raw(const byte_vector& bytes) {
    records.insert(records.end(), bytes.begin(), bytes.end());
    return *this;
}

byte_vector aps_builder::header() const {
    byte_vector h = {'A', 'P', 'S', '1', '0', type, encoding};
    std::string text = description;
    // Pads with spaces or cuts to exactly 50, which keeps the header at 7 + 50 + 1 + 3 + 8 + 5 + 4
    // = 78 bytes.
    text.resize(50, ' ');
    h.insert(h.end(), text.begin(), text.end());
    h.push_back(byte_order);
    h.insert(h.end(), cart_id, cart_id + 3);
    h.insert(h.end(), crc, crc + 8);
    h.insert(h.end(), {'r', 's', 'v', 'd', '!'});
    put_little_endian(h, rom_size, 4);
    return h;
}

byte_vector aps_builder::build() const {
    byte_vector file = header();
    file.insert(file.end(), records.begin(), records.end());
    return file;
}
