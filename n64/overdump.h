// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A dump longer than its cartridge: the reader went on past the last chip
// and got the first part again (the address lines wrap), or bus noise of
// all zeros or all ones.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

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

// What one chunk of n64_smallest_cartridge bytes of an image holds, as the
// search for an overdump needs it without the bytes: their CRC-32 (zlib's),
// and whether they are all 0x00 or all 0xFF. The last chunk may be shorter.
struct overdump_chunk {
    uint32_t crc;
    bool all_zeros;
    bool all_ones;
};

overdump_chunk n64_summarize_chunk(std::span<const uint8_t> chunk, uint32_t crc);

// The first parts an overdump of an image of size bytes may keep, shortest
// first: 1 MiB, 2 MiB, 4 MiB, ... below size.
std::vector<size_t> n64_overdump_candidates(uint64_t size);

// What n64_find_overdump finds, from the summaries of the image's chunks in
// order, for an image read once and not kept. Where the CRCs allow that the
// tail repeats the first kept bytes, tail_repeats(kept) is asked whether it
// truly does (the caller compares the bytes again); its answer is final.
overdump n64_find_overdump_in_chunks(uint64_t size, std::span<const overdump_chunk> chunks,
                                     const std::function<bool(size_t kept)>& tail_repeats);
