#pragma once
// One case of bytes as a patch file, run through intake, loading, the whole
// upload stream and the release. Shared by the fuzzer and by the test that
// replays the files of fuzz/regressions.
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
// The stream is compared with an independent patcher applying the records
// in file order; a difference, or a refusal one of them makes and the other
// does not, aborts.

#include <csetjmp>
#include <cstddef>
#include <cstdint>

void run_patch_input(const uint8_t* data, size_t size);

// Where a refusal goes back to when end_program is the fuzz build's own,
// which jumps instead of ending the process. The normal build's end_program
// exits, and the case ends with the process.
extern std::jmp_buf* patch_input_refusal;
