// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/byte_compare.h"

#include <algorithm>
#include <cstdio>

// Only the common length is compared. 01 02 03 04 against 01 09 09 04 05 gives 2 differing bytes
// in 1 range at offset 1; the fifth byte shows only in the lengths.
byte_difference compare_bytes(const byte_buffer& first, const byte_buffer& second) {
    byte_difference d;
    d.first_length = first.size();
    d.second_length = second.size();
    size_t common = std::min(first.size(), second.size());
    bool in_range = false;
    for (size_t i = 0; i < common; ++i) {
        if (first[i] != second[i]) {
            ++d.differing_bytes;
            if (!in_range) {
                ++d.ranges;
                // Ranges past the limit are still counted, only their offsets are dropped.
                if (d.first_offsets.size() < offsets_told)
                    d.first_offsets.push_back(i);
            }
            in_range = true;
        } else {
            in_range = false;
        }
    }
    return d;
}

// A comma goes before a digit when the digits left, itself included, are a multiple of three:
// 1048576 gets one at i = 1 and i = 4. The test on i keeps 100 from starting with one.
std::string grouped(uint64_t value) {
    std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::string difference_text(const byte_difference& d) {
    std::string text;
    if (d.first_length != d.second_length)
        text = "the lengths differ: " + grouped(d.first_length) + " and " +
               grouped(d.second_length) + " bytes";
    // Reads that match over their common length give the length sentence alone.
    if (d.differing_bytes == 0)
        return text.empty() ? "no byte differs" : text;
    if (!text.empty())
        text += "; ";
    text +=
        grouped(d.differing_bytes) + (d.differing_bytes == 1 ? " byte differs" : " bytes differ");
    text += ", in " + grouped(d.ranges) + (d.ranges == 1 ? " range" : " ranges");
    text += d.ranges == 1 ? ", at " : ", the first at ";
    for (size_t i = 0; i < d.first_offsets.size(); ++i) {
        char offset[24];
        std::snprintf(offset, sizeof offset, "0x%zX", d.first_offsets[i]);
        text += (i ? ", " : "") + std::string(offset);
    }
    return text;
}

// The pair that is complete first wins: for reads A, B, B, A the answer is 1, not 0.
std::optional<size_t> agreeing_read(const std::vector<byte_buffer>& reads) {
    for (size_t later = 1; later < reads.size(); ++later)
        for (size_t earlier = 0; earlier < later; ++earlier)
            if (reads[earlier] == reads[later])
                return earlier;
    return std::nullopt;
}

bool blank_bytes(const byte_buffer& data) {
    // all_of would hold for no bytes at all, and front needs at least one.
    if (data.empty())
        return false;
    uint8_t first = data.front();
    if (first != 0x00 && first != 0xFF)
        return false;
    return std::all_of(data.begin(), data.end(), [first](uint8_t b) { return b == first; });
}
