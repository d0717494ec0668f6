#pragma once
// Reads of patch and ROM files that say whether every byte asked for was
// there. Patch files come from anywhere: a byte that was not read is never
// compared or copied.

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Reads count bytes into into; false when the file ends first.
bool read_exact(FILE* file, uint8_t* into, size_t count);

// Passes over count bytes by reading them, so that a file too short for
// them is noticed; false when the file ends first.
bool skip_exact(FILE* file, uint32_t count);

// The next count bytes of a record of the slot's file; a file that ends
// before them is refused.
void read_record_bytes(int slot, uint8_t* into, size_t count);
