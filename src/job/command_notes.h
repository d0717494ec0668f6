// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lines a run adds to the ones every CD64 program prints, where the command
// does something else than its switch suggests, or leaves a step to the user.

// What -loadflash reaches, as --help and the run say it.
constexpr const char* LOADFLASH_NOTE =
    "-loadflash restores the CD64's SRAM, which emulates flash for a ROM the CD64 runs; it never "
    "writes a cartridge's flash chip.";

// Before "Waiting for CD64 to respond ...": the note above for -loadflash,
// and for -loadrom a ROM that will not start (job/rom_image_warning.h).
void note_before_the_wait();

// After "Done!": for -dumpcart, how to check the dump.
void note_after_done();
