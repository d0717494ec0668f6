#pragma once

#include <string>
#include <vector>

// Four patch files read as a -loadrom job reads them, against reading the
// same files whole with the file library: patch_load/read/<set> and
// patch_load/load/<set>.
void register_patch_load_benchmarks(const std::string& set, const std::vector<std::string>& paths);
