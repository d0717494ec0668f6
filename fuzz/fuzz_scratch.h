// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the fuzz targets share: a scratch folder of this process (removed at
// its exit), files in it, and the one way a broken property is reported.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using byte_string = std::vector<uint8_t>;

// The folder, made on first use under $TMPDIR (else /tmp).
const std::string& scratch_folder();
std::string scratch_path(const std::string& name);

void write_bytes(const std::string& path, const byte_string& data);
// False when the file cannot be read (absent).
bool read_bytes(const std::string& path, byte_string& data);
// The names in a folder, sorted, "." and ".." left out.
std::vector<std::string> folder_names(const std::string& path);
// Removes everything in a folder, and the folder itself when asked to.
void remove_tree(const std::string& path, bool folder_too);

// Says which property of which target broke, and how, then aborts: the
// fuzzer keeps the input, and a replay of it fails its test.
[[noreturn]] void property_broken(const char* target, const std::string& what);
