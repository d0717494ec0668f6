// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a patch that cannot be used is turned away: one message naming the
// files as the user typed them, then the end of the run with status 1.

#include "patch/patch_verdict.h"

// The slot's patch file as typed on the command line.
const char* typed_patch_name(int slot);

// The ROM file as typed on the command line.
const char* typed_rom_name();

// Prints the verdict's message for the slot's patch (and the ROM, where the
// message names it) and ends the program. verdict is not PATCH_ACCEPTED.
[[noreturn]] void refuse_patch(patch_verdict verdict, int slot);
