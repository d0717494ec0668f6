#pragma once
// A dump longer than its cartridge: the reader went on past the last chip
// and got the first part again (the address lines wrap), or bus noise of
// all zeros or all ones.

#include <cstddef>
#include <cstdint>
#include <span>

enum class overdump_kind : uint8_t {
    none,
    repeats,   // the tail repeats the first kept_bytes bytes, over and over
    all_zeros, // the tail is all 0x00
    all_ones,  // the tail is all 0xFF
};

struct overdump {
    overdump_kind kind;
    size_t kept_bytes; // the image without its tail; the whole image for none
};

// The smallest cartridge's ROM, and the unit every larger one grows by.
inline constexpr size_t n64_smallest_cartridge = size_t{1} << 20;

// Cartridges are made of chips of a power of two of at least 1 MiB: the
// shortest such first part after which the image holds nothing of its own.
overdump n64_find_overdump(std::span<const uint8_t> image);
