// SPDX-License-Identifier: GPL-3.0-or-later
#include "patch/patch_block.h"

#include <cstdlib>

patch_verdict read_patch_block(FILE* file, patch_block* block) {
    *block = {nullptr, 0};
    // Measured from where the file stands, so whatever the caller has already read, such as the
    // magic, stays out of the block.
    long first_record = std::ftell(file);
    if (first_record < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return PATCH_UNREADABLE;
    long end = std::ftell(file);
    if (end < first_record || std::fseek(file, first_record, SEEK_SET) != 0)
        return PATCH_UNREADABLE;
    size_t size = size_t(end - first_record);
    if (size == 0)
        return PATCH_ACCEPTED;
    block->bytes = static_cast<uint8_t*>(std::malloc(size));
    if (!block->bytes)
        return PATCH_NO_MEMORY;
    // Set before the read, so after a short read size still gives the allocation's length, not the
    // number of bytes that were filled.
    block->size = size;
    if (std::fread(block->bytes, 1, size, file) != size)
        return PATCH_UNREADABLE;
    return PATCH_ACCEPTED;
}
