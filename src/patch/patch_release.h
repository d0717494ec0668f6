#pragma once

#include <cstdint>

#include "patch/patch_types.h"
// What the exit handler gives back of the patches: for each slot in use, in
// slot order, the data of its entries, then its table, then its file.

// Safe to call again: what it frees or closes it forgets.
void release_patch_tables();

// Frees the data of each of count entries, then the table itself.
void free_patch_table(patch_entry* table, int32_t count);
