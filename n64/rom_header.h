// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 64-byte header at the start of a native-order N64 image: what the
// boot code and the people who catalogue cartridges read from it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace n64_header {
inline constexpr size_t size = 0x40;
inline constexpr size_t crc_offset = 0x10; // two words: the boot code's check of 0x1000-0x100FFF
inline constexpr size_t title_offset = 0x20;
inline constexpr size_t title_size = 20;
inline constexpr size_t game_code_offset = 0x3B; // media, game (2 letters), region
inline constexpr size_t game_code_size = 4;
inline constexpr size_t version_offset = 0x3F;
} // namespace n64_header

// The big-endian word at offset of a native-order image; bytes past the
// end count as zero.
uint32_t n64_word_at(std::span<const uint8_t> native, size_t offset);

// The title at 0x20, trailing spaces trimmed and bytes that are not
// printable ASCII shown as spaces; empty for an image shorter than the header.
std::string n64_title(std::span<const uint8_t> native);

// The game code at 0x3B, e.g. "NSME", unprintable bytes as '?'; empty for an
// image shorter than the header.
std::string n64_game_code(std::span<const uint8_t> native);

// What the first (media) and last (region) letter of a game code mean, or
// null for a letter no catalogue uses.
const char* n64_media_name(char letter);
const char* n64_region_name(char letter);
