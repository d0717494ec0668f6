// SPDX-License-Identifier: GPL-3.0-or-later
#include "n64_fixture.h"

#include <zlib.h>

void steer_boot_code_crc(std::vector<uint8_t>& image, uint32_t wanted) {
    uint32_t table[256];
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    // Run the register back from the value wanted over four unknown bytes;
    // what it must have been, against what the bytes before leave, is them.
    uint32_t before = ~static_cast<uint32_t>(::crc32(0L, image.data() + 0x40, 0xFFC - 0x40));
    uint32_t state = ~wanted;
    for (int k = 0; k < 4; ++k) {
        uint32_t index = 0;
        while ((table[index] >> 24) != (state >> 24))
            ++index;
        state = ((state ^ table[index]) << 8) | index;
    }
    uint32_t patch = state ^ before;
    for (unsigned i = 0; i < 4; ++i)
        image[0xFFC + i] = static_cast<uint8_t>(patch >> (8 * i));
}
