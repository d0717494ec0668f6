// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// cd64-save's files: inputs read whole (only regular files, as cd64 reads
// its own), outputs written as a download is, through open_save_target and
// commit_save_target: a temporary first, then in place, so that a failed
// write leaves the file as it was and IN and OUT may be one file.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The largest file cd64-save reads: more than any save holds.
inline constexpr int64_t save_file_max_bytes = int64_t{1} << 20;

bool read_save_file(const std::string& name, std::vector<uint8_t>& bytes, std::string& why);

// Writes bytes to target. False with why (the target's state and where the
// bytes are kept, when they are) on failure.
bool write_save_file(const std::string& target, std::span<const uint8_t> bytes, std::string& why);
