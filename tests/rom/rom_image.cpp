// SPDX-License-Identifier: GPL-3.0-or-later
#include "rom_image.h"

#include "n64/boot_code.h"
#include "n64_fixture.h"
#include "rom/image_digests.h"

#include <cstdio>
#include <cstring>

namespace {

// Builds the inputs the cd64-rom tests feed to the program: a synthetic image, its digests and
// header words as text, and catalogue and DAT files that describe it. Images are made in native
// order, most significant byte first, and put in another order as a last step.
void put_word(bytes& image, size_t at, uint32_t word) {
    for (unsigned i = 0; i < 4; ++i)
        image[at + i] = static_cast<uint8_t>(word >> (24 - 8 * i));
}

} // namespace

// The steps run in a fixed order: filler, header fields, boot code, then the header words. size
// must at least cover the header, which ends at 0x40.
bytes make_rom_image(size_t size, uint32_t seed, std::optional<cic_chip> boot, cic_chip chip) {
    bytes image = pattern_bytes(size, seed);
    put_word(image, 0x00, 0x80371240);
    // The title fills 20 bytes and is padded with spaces, not zeros.
    std::memset(image.data() + 0x20, ' ', 20);
    std::memcpy(image.data() + 0x20, "TEST IMAGE", 10);
    std::memcpy(image.data() + 0x3B, "NTIE", 4);
    image[0x3F] = 1;
    if (boot)
        steer_boot_code_crc(image, cic_info(*boot).boot_code_crc);
    // Computed last, from the finished bytes: a change after this could leave the stored words
    // wrong.
    header_crcs words = n64_compute_header_crcs(image, chip);
    put_word(image, 0x10, words.first);
    put_word(image, 0x14, words.second);
    return image;
}

// Takes its own copy, so the caller's native image stays as it was for later comparisons.
bytes in_order(bytes native, n64_byte_order order) {
    n64_swap_from_native(order, native);
    return native;
}

std::string md5_hex(const bytes& content) {
    return hex_digest(md5_of(content));
}

std::string header_crc_text(const bytes& native) {
    header_crcs words = n64_stored_header_crcs(native);
    // Eight digits, a space, eight digits and the closing null: 18.
    char text[18];
    std::snprintf(text, sizeof text, "%08X %08X", words.first, words.second);
    return text;
}

std::string catalogue_entry_text(const std::string& md5, const std::vector<std::string>& keys) {
    std::string text = "[" + md5 + "]\n";
    for (const auto& key : keys)
        text += key + "\n";
    // The blank line lets entries be joined with + into one catalogue.
    return text + "\n";
}

std::string dat_text(const std::vector<game_lines>& games) {
    std::string text = "<?xml version=\"1.0\"?>\n"
                       "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
                       "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
                       "<datafile>\n"
                       "\t<header>\n\t\t<name>Nintendo - Nintendo 64</name>\n"
                       "\t\t<description>Nintendo - Nintendo 64</description>\n\t</header>\n";
    for (const auto& game : games) {
        text += "\t<game name=\"" + game.name + "\">\n\t\t<description>" + game.name +
                "</description>\n";
        for (const auto& rom : game.roms)
            text += "\t\t<rom name=\"" + rom.name + "\" " + rom.attributes + "/>\n";
        text += "\t</game>\n";
    }
    return text + "</datafile>\n";
}
