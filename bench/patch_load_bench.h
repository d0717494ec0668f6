// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

// Four patch files read as a -loadrom job reads them, against reading the
// same files whole with the file library into fresh memory, as a run of the
// tool has it, and into memory already touched: patch_load/load/<set>,
// patch_load/read/<set>, patch_load/read_touched/<set>.
void register_patch_load_benchmarks(const std::string& set, const std::vector<std::string>& paths);
