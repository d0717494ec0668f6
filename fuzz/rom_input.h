// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One fuzz case each for what cd64-rom reads from a user: an image's bytes
// (byte order, header, boot code, check, overdump, every report of them)
// and a catalogue's text. Each returns null, or what went wrong.

#include <cstddef>
#include <cstdint>

const char* run_rom_header_input(const uint8_t* data, size_t size);
const char* run_rom_catalogue_input(const uint8_t* data, size_t size);
