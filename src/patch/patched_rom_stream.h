#pragma once
// Supplies the ROM's bytes to the upload with every patch applied, on the
// fly: the ROM file is never changed and no patched copy of it is built.

#include <cstdint>

#include "patch/patch_types.h"

// The byte to send for the ROM byte raw at offset. Must be called once for
// every offset from 0 upwards, in order: each slot's cursor follows the
// upload through its table. A later patch wins over an earlier one.
uint8_t patched_rom_byte(uint8_t raw, uint32_t offset);

// The slow path of patched_rom_byte, at an offset where some slot's
// coverage may change: moves each of the count slots' cursors past the
// entries that end at or before offset, and sets the stream's source for
// the bytes from offset up to the next offset where anything changes.
void advance_patch_stream(patch_stream_state& stream, patch_slot* slots, patch_entry* const* tables,
                          int32_t count, uint32_t offset);
