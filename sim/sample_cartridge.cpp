// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/sample_cartridge.h"

#include "n64/boot_code.h"
#include "n64/rom_header.h"

#include <cstring>

namespace {

void put_word(std::vector<uint8_t>& image, size_t at, uint32_t word) {
    for (unsigned i = 0; i < 4; ++i)
        image[at + i] = static_cast<uint8_t>(word >> (24 - 8 * i));
}

} // namespace

std::vector<uint8_t> make_sample_cartridge(size_t bytes) {
    std::vector<uint8_t> image(bytes);
    uint32_t state = 0x2545F491;
    for (size_t i = n64_header::size; i < bytes; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        image[i] = static_cast<uint8_t>(state >> 24);
    }
    if (bytes < n64_header::size)
        return image;
    put_word(image, 0x00, 0x80371240); // PI settings: marks native order
    put_word(image, 0x04, 0x0000000F); // clock rate
    put_word(image, 0x08, 0x80000400); // entry point
    put_word(image, 0x0C, 0x00001444); // libultra release
    // The filler is no real boot code, so no chip names it; the header's
    // check is the one a 6102's boot code would make of these bytes, as a
    // header reader that tries every chip finds.
    header_crcs check = n64_compute_header_crcs(image, cic_chip::cic_6102);
    put_word(image, n64_header::crc_offset, check.first);
    put_word(image, n64_header::crc_offset + 4, check.second);
    std::memset(image.data() + 0x18, 0, 8);
    std::memset(image.data() + n64_header::title_offset, ' ', n64_header::title_size);
    std::memcpy(image.data() + n64_header::title_offset, sample_cartridge_name,
                std::strlen(sample_cartridge_name));
    std::memset(image.data() + 0x34, 0, 7);
    std::memcpy(image.data() + n64_header::game_code_offset, sample_cartridge_id, 4);
    image[0x3F] = 0; // version
    return image;
}
