#pragma once
// Supplies the ROM's bytes to the upload with every patch applied, on the
// fly: the ROM file is never changed and no patched copy of it is built.

#include <cstdint>

// The byte to send for the ROM byte raw at offset. Must be called once for
// every offset from 0 upwards, in order: each slot's cursor follows the
// upload through its table. A later patch wins over an earlier one.
uint8_t patched_rom_byte(uint8_t raw, uint32_t offset);
