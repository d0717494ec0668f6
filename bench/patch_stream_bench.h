// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "bench_files.h"

// The patched ROM stream alone, over the ROM in memory, without patches and
// with the patch files given, against a loop that keeps the upload's 12-bit
// checksum of the raw bytes: stream/checksum_loop, stream/no_patch,
// stream/four_patches.
void register_stream_benchmarks(const byte_vector& rom, const std::vector<std::string>& patches);
