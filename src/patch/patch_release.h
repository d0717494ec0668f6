// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the exit handler gives back of the patches: for each slot in use, in
// slot order, its table, its block, then its file.

// Safe to call again: what it frees or closes it forgets.
void release_patch_tables();
