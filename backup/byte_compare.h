// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where two reads of the same memory differ: the sign of a dirty contact or
// a failing battery, told in a way a person can act on.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using byte_buffer = std::vector<uint8_t>;

struct byte_difference {
    size_t differing_bytes = 0;        // of the common length
    size_t ranges = 0;                 // runs of consecutive differing bytes
    std::vector<size_t> first_offsets; // where the first few ranges start
    size_t first_length = 0;
    size_t second_length = 0;
};

inline constexpr size_t offsets_told = 4;

byte_difference compare_bytes(const byte_buffer& first, const byte_buffer& second);

// "3,072 bytes differ, in 3 ranges, the first at 0x1000, 0x8000, 0x1F000";
// "the lengths differ: 1,048,576 and 524,288 bytes" before it when they do.
std::string difference_text(const byte_difference& difference);

// The two reads of reads that agree byte for byte, the earliest pair first:
// the index of the earlier one of the pair; null when no two agree.
std::optional<size_t> agreeing_read(const std::vector<byte_buffer>& reads);

// All 0x00 or all 0xFF (and not empty): a memory that holds nothing.
bool blank_bytes(const byte_buffer& data);

// 32768 as "32,768".
std::string grouped(uint64_t value);
