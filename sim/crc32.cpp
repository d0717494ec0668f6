/*
 * Computes the checksum a byte at a time through a 256-entry table that is built at compile time.
 */
#include "sim/crc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> make_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr auto table = make_table();

} // namespace

uint32_t crc32(const uint8_t* bytes, size_t count) {
    // Starting from all ones lets leading zero bytes change the result; an empty input gives 0.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i)
        c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}
