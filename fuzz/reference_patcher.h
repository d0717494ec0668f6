// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An independent patcher to check the stream against: it applies the
// records of one IPS or APS file to a ROM image in memory, one after another
// in file order, so a later record overwrites an earlier one. Nothing is
// written at or beyond the image's end. It knows nothing of tables or
// cursors; it only reads the file format.

#include <cstdint>
#include <vector>

enum class reference_outcome {
    applied,
    refused, // not a patch, or the file ends inside a header or record, or IPS without "EOF"
};

// Does not judge whether an APS header fits the ROM.
reference_outcome reference_apply(std::vector<uint8_t>& rom, const std::vector<uint8_t>& patch);
