// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A patch file's records read into memory in one piece, so that the loaders
// walk bytes instead of calling the file library for every field.

#include <cstdio>

#include "patch/patch_types.h"
#include "patch/patch_verdict.h"

// Reads everything from the file's current position to its end into one
// new allocation (none for an empty rest). *block holds whatever was
// allocated even when the verdict is not PATCH_ACCEPTED, so that the caller
// can hand it to the release: PATCH_NO_MEMORY when the allocation is
// refused, PATCH_UNREADABLE when the file cannot be measured or read to its
// end.
patch_verdict read_patch_block(FILE* file, patch_block* block);
