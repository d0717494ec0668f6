// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// N64 images for tests: a boot code that a chip's CRC-32 names.

#include <cstdint>
#include <vector>

// Sets the four bytes at 0xFFC of a native-order image (at least 0x1000
// bytes) so that 0x40-0xFFF has the CRC-32 wanted: a CRC can be steered to
// any value by four bytes of its input.
void steer_boot_code_crc(std::vector<uint8_t>& image, uint32_t wanted);
