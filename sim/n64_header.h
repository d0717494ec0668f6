#pragma once
// The 64-byte header at the start of an N64 cartridge image, in any of the
// three byte orders images come in.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace n64_header {
inline constexpr size_t size = 0x40;
inline constexpr size_t name_offset = 0x20;
inline constexpr size_t name_size = 20;
inline constexpr size_t crc_offset = 0x10;
inline constexpr size_t id_offset = 0x3B; // media 'N', cartridge id (2), region
} // namespace n64_header

enum class n64_byte_order { native, byte_swapped, little_endian };

// Null when the image does not start with an N64 header.
std::optional<n64_byte_order> n64_image_order(const std::vector<uint8_t>& image);

// The internal name at 0x20, spaces trimmed; empty when there is no header.
std::string n64_internal_name(const std::vector<uint8_t>& image);
