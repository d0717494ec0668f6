#pragma once
// Images for the tests of cd64-rom: a native-order N64 image with a header
// whose words are the boot code's check of its bytes, and a catalogue
// written for it.

#include "n64/byte_order.h"
#include "test_support.h"

#include <string>

// size bytes: header "TEST IMAGE", game code NTIE, filler, true header words
// for chip 6102 (the boot code itself is filler: no chip is named).
bytes make_rom_image(size_t size, uint32_t seed = 5);

// The image in another order.
bytes in_order(bytes native, n64_byte_order order);

// Upper-case MD5 of bytes.
std::string md5_hex(const bytes& content);

// "XXXXXXXX XXXXXXXX", the header's words as a catalogue writes them.
std::string header_crc_text(const bytes& native);

// One catalogue entry, [MD5] then each "key=value" line.
std::string catalogue_entry_text(const std::string& md5, const std::vector<std::string>& keys);
