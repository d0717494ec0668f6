// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Images for the tests of cd64-rom: a native-order N64 image with a header
// whose words are the boot code's check of its bytes, and the catalogue
// and DAT written for it.

#include "n64/boot_code.h"
#include "n64/byte_order.h"
#include "test_support.h"

#include <optional>
#include <string>
#include <vector>

// size bytes: header "TEST IMAGE", game code NTIE, filler, and the header
// words of chip's check. Without boot, the boot code is filler that names
// no chip and the words are a 6102's; with it, the boot code is named boot.
bytes make_rom_image(size_t size, uint32_t seed = 5, std::optional<cic_chip> boot = std::nullopt,
                     cic_chip chip = cic_chip::cic_6102);

// The image in another order.
bytes in_order(bytes native, n64_byte_order order);

// Upper-case MD5 of bytes.
std::string md5_hex(const bytes& content);

// "XXXXXXXX XXXXXXXX", the header's words as a catalogue writes them.
std::string header_crc_text(const bytes& native);

// One catalogue entry, [MD5] then each "key=value" line.
std::string catalogue_entry_text(const std::string& md5, const std::vector<std::string>& keys);

// A DAT in the Logiqx layout No-Intro writes, one element a line: each rom
// line is its name, then attributes as they stand in the file.
struct rom_line {
    std::string name;
    std::string attributes; // after name: size="..." crc="..." md5="..." sha1="..."
};

struct game_lines {
    std::string name;
    std::vector<rom_line> roms;
};

// <?xml?>, the DOCTYPE No-Intro gives, a header, then each game with its
// description and roms.
std::string dat_text(const std::vector<game_lines>& games);
