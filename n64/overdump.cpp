// SPDX-License-Identifier: GPL-3.0-or-later
#include "n64/overdump.h"

#include <algorithm>
#include <cstring>

namespace {

// Walks the tail in stretches of kept bytes and compares each with the start of the image. kept
// must not be zero, or at would never advance.
bool tail_repeats(std::span<const uint8_t> image, size_t kept) {
    for (size_t at = kept; at < image.size(); at += kept) {
        // The last stretch may be short: with 2.5 MiB and kept at 1 MiB, the one at 2 MiB is 0.5
        // MiB long.
        size_t run = std::min(kept, image.size() - at);
        if (std::memcmp(image.data() + at, image.data(), run) != 0)
            return false;
    }
    return true;
}

bool tail_all(std::span<const uint8_t> image, size_t kept, uint8_t value) {
    return std::all_of(image.begin() + static_cast<std::ptrdiff_t>(kept), image.end(),
                       [value](uint8_t byte) { return byte == value; });
}

// The bytes are all value: the first is, and each equals the next.
bool all_are(std::span<const uint8_t> bytes, uint8_t value) {
    // The empty test comes first because bytes[0] and size() - 1 need at least one byte.
    return bytes.empty() || (bytes[0] == value &&
                             std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0);
}

} // namespace

overdump n64_find_overdump(std::span<const uint8_t> image) {
    // Shortest first matters: an image that repeats every 1 MiB also repeats every 2 MiB, and 1
    // MiB is the answer.
    for (size_t kept = n64_smallest_cartridge; kept < image.size(); kept *= 2) {
        // Tested before the fills, so an image of nothing but zeros counts as repeats.
        if (tail_repeats(image, kept))
            return {overdump_kind::repeats, kept};
        if (tail_all(image, kept, 0x00))
            return {overdump_kind::all_zeros, kept};
        if (tail_all(image, kept, 0xFF))
            return {overdump_kind::all_ones, kept};
    }
    return {overdump_kind::none, image.size()};
}

overdump_chunk n64_summarize_chunk(std::span<const uint8_t> chunk, uint32_t crc) {
    return {crc, all_are(chunk, 0x00), all_are(chunk, 0xFF)};
}

std::vector<size_t> n64_overdump_candidates(uint64_t size) {
    std::vector<size_t> kept;
    for (size_t first = n64_smallest_cartridge; first < size; first *= 2)
        kept.push_back(first);
    return kept;
}

overdump n64_find_overdump_in_chunks(uint64_t size, std::span<const overdump_chunk> chunks,
                                     const std::function<bool(size_t kept)>& tail_repeats) {
    // from is an index into chunks, not a byte offset.
    auto tail_all = [&](size_t from, bool overdump_chunk::*flag) {
        for (size_t i = from; i < chunks.size(); ++i)
            if (!(chunks[i].*flag))
                return false;
        return true;
    };
    for (size_t kept : n64_overdump_candidates(size)) {
        size_t first = kept / n64_smallest_cartridge;
        // Each whole chunk of the tail has the CRC of the chunk it repeats;
        // a shorter last one is left to the comparison.
        bool may_repeat = true;
        // With first at 2, chunk 5 is held against chunk 1. At a size of 2.5 MiB chunk 2 would end
        // at 3 MiB, so its CRC is skipped.
        for (size_t i = first; i < chunks.size() && may_repeat; ++i)
            if ((i + 1) * n64_smallest_cartridge <= size)
                may_repeat = chunks[i].crc == chunks[i % first].crc;
        // Equal CRCs do not prove equal bytes, so the callback decides. It is asked only when no
        // CRC rules the repeat out, and a no still leaves the two fills to test.
        if (may_repeat && tail_repeats(kept))
            return {overdump_kind::repeats, kept};
        if (tail_all(first, &overdump_chunk::all_zeros))
            return {overdump_kind::all_zeros, kept};
        if (tail_all(first, &overdump_chunk::all_ones))
            return {overdump_kind::all_ones, kept};
    }
    return {overdump_kind::none, static_cast<size_t>(size)};
}
