// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tells each patch file's kind and proves an APS patch against the ROM it is
// to be applied to, before any record is read or anything is sent.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "patch/patch_verdict.h"

// Reads the slot's first five bytes ("PATCH" or "APS10") into its kind and
// puts its cursor at the first entry. Ends the program on anything else.
void detect_patch_kind(int slot);

// For an APS slot standing at byte 5: refuses a patch made for another ROM
// (byte order, cartridge identification, CRC, length). On success the patch
// stands at its first record and rom at its first byte. Ends the program on
// any refusal.
void check_aps_header(int slot, FILE* rom);

// Exchanges the bytes of each 16-bit pair; an odd last byte stays.
void swap_byte_pairs(uint8_t* bytes, uint32_t length);

// The kind (PATCH_IPS or PATCH_APS) that a file's first bytes (size of them)
// make it, into *kind; PATCH_NOT_A_PATCH for neither.
patch_verdict judge_patch_kind(const uint8_t* bytes, size_t size, uint8_t* kind);
