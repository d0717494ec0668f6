// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One case of bytes as a patch file, run through the checks, the tables,
// the whole upload stream and the release. Shared by the fuzzer and by the
// test that replays the files of fuzz/regressions/patch.
//
// Byte 0 of a case chooses the ROM and how the patch is set up; the rest is
// the patch file, held in memory at its exact size:
//   bits 0-2  the ROM's length, from a fixed list (0 to 256 KiB, some too
//             short for an APS header, one not a multiple of 4)
//   bit 3     the ROM is stored byte-swapped
//   bit 4     for an "APS10" file of at least 78 bytes, the header's type,
//             encoding, byte order, identification, CRC and size are made to
//             fit the ROM, so that the records behind it are reached
//   bits 5-6  the same patch goes into 1 to 4 slots, each on top of the one
//             before
//
// The checks and the tables are the functions over bytes beneath the entry
// points, given buffers of exactly the bytes they may read. A patch they
// accept is then also taken in and loaded through the entry points, from
// files in memory, as a -loadrom job does. Both streams are compared with an
// independent patcher applying the records in file order.

#include <cstddef>
#include <cstdint>

// Null when the case went as the reference says it should; otherwise what
// differed.
const char* run_patch_input(const uint8_t* data, size_t size);
