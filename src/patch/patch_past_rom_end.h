// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ROM is never extended: a patch's bytes at or beyond its end are not
// applied (a record there is dropped, one that crosses the end is cut). The
// user is told, once the patches are read, one line for each such patch:
//   "\nfix.ips: 16 of its bytes fall past the end of the 1048576-byte ROM and are not applied.\n"

#include <cstdint>

#include "patch/patch_types.h"

// Of the bytes the count entries put into the ROM, as the file's records
// give them, those at offsets of rom_length and beyond.
uint64_t bytes_past_rom_end(const patch_entry* table, int32_t count, int32_t rom_length);

// The line of every slot in use whose bytes_past_rom_end is not 0.
void notice_patch_bytes_past_rom_end();
