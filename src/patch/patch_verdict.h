// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the checks of a patch file conclude from its bytes alone. The entry
// points turn every verdict but PATCH_ACCEPTED into its message, naming the
// files as typed, and end the run with status 1.

#include <cstdint>

enum patch_verdict : uint8_t {
    // Nothing stands against the bytes: the patch may be used.
    PATCH_ACCEPTED,
    // Its first five bytes are neither "PATCH" nor "APS10" (or it is shorter).
    PATCH_NOT_A_PATCH,
    // An APS patch that is not for the N64 (type not 1) or not simply encoded.
    PATCH_NOT_N64,
    // An APS patch made for the other byte order of the ROM's image.
    PATCH_OTHER_FORMAT,
    // An APS patch made for another game, another revision or another length.
    PATCH_WRONG_ROM,
    // An APS file that ends before its 78-byte header does.
    PATCH_HEADER_CUT,
    // The ROM ends before the bytes an APS header is compared with.
    PATCH_ROM_TOO_SHORT,
    // The file ends part-way through a record.
    PATCH_ENDS_IN_RECORD,
    // An IPS file that ends without "EOF" where a record would begin.
    PATCH_NO_EOF_MARKER,
    // More records than a table can hold (or records further than 4 GiB
    // into the file), or memory for them refused.
    PATCH_NO_MEMORY,
    // The file could not be read to its end (found by the loaders, not in
    // the bytes).
    PATCH_UNREADABLE,
};
