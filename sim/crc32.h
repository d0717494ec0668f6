#pragma once
// CRC-32 (the zlib / PNG polynomial), a short digest of a memory that a user
// can recompute with common tools.

#include <cstddef>
#include <cstdint>

uint32_t crc32(const uint8_t* bytes, size_t count);
