// SPDX-License-Identifier: GPL-3.0-or-later
#include "reference_patcher.h"

#include <cstring>

namespace {

// Writes past the end are dropped, so the ROM never grows. The 64-bit position keeps offset plus
// index from wrapping back into the image.
void put(std::vector<uint8_t>& rom, uint64_t at, uint8_t value) {
    if (at < rom.size())
        rom[at] = value;
}

// Only a closing "EOF" counts as applied; running out of bytes is a refusal. The caller has
// checked the first five bytes, so size minus at cannot underflow.
reference_outcome apply_ips(std::vector<uint8_t>& rom, const std::vector<uint8_t>& p) {
    size_t at = 5;
    for (;;) {
        if (p.size() - at < 3)
            return reference_outcome::refused;
        if (p[at] == 'E' && p[at + 1] == 'O' && p[at + 2] == 'F')
            return reference_outcome::applied;
        if (p.size() - at < 5)
            return reference_outcome::refused;
        // Numbers are stored highest byte first: 00 01 02 00 03 means three bytes at 0x102.
        uint64_t offset = uint64_t(p[at]) << 16 | p[at + 1] << 8 | p[at + 2];
        size_t size = size_t(p[at + 3]) << 8 | p[at + 4];
        at += 5;
        if (size > 0) {
            if (p.size() - at < size)
                return reference_outcome::refused;
            for (size_t i = 0; i < size; ++i)
                put(rom, offset + i, p[at + i]);
            at += size;
        } else {
            // Size 0 marks a run, a two-byte count and then the value: 00 04 FF writes 0xFF four
            // times.
            if (p.size() - at < 3)
                return reference_outcome::refused;
            size_t count = size_t(p[at]) << 8 | p[at + 1];
            for (size_t i = 0; i < count; ++i)
                put(rom, offset + i, p[at + 2]);
            at += 3;
        }
    }
}

// Unlike IPS there is no end marker: fewer than four bytes left over end the list as applied.
reference_outcome apply_aps(std::vector<uint8_t>& rom, const std::vector<uint8_t>& p) {
    const size_t records_at = 78;
    if (p.size() < records_at)
        return reference_outcome::refused;
    size_t at = records_at;
    while (p.size() - at >= 4) {
        if (p.size() - at < 5) {
            // A whole offset past the ROM's end closes the list unread.
            if (p.size() - at >= 4) {
                uint32_t offset = uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 |
                                  uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24;
                if (int64_t(int32_t(offset)) > int64_t(rom.size()))
                    return reference_outcome::applied;
            }
            return reference_outcome::refused;
        }
        uint32_t offset = uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 |
                          uint32_t(p[at + 3]) << 24;
        // The offset is compared as a signed number. 0x80000000 is negative here, so the list goes
        // on and put drops the record's bytes. An offset equal to the ROM's length also goes on.
        if (int64_t(int32_t(offset)) > int64_t(rom.size()))
            return reference_outcome::applied;
        size_t size = p[at + 4];
        at += 5;
        if (size > 0) {
            if (p.size() - at < size)
                return reference_outcome::refused;
            for (size_t i = 0; i < size; ++i)
                put(rom, uint64_t(offset) + i, p[at + i]);
            at += size;
        } else {
            // The run's value comes before its count here, the reverse of IPS.
            if (p.size() - at < 2)
                return reference_outcome::refused;
            for (size_t i = 0; i < p[at + 1]; ++i)
                put(rom, uint64_t(offset) + i, p[at]);
            at += 2;
        }
    }
    return reference_outcome::applied;
}

} // namespace

// A refused patch may already have changed the ROM, so the result is meaningful only when the
// outcome is applied.
reference_outcome reference_apply(std::vector<uint8_t>& rom, const std::vector<uint8_t>& patch) {
    if (patch.size() >= 5 && std::memcmp(patch.data(), "PATCH", 5) == 0)
        return apply_ips(rom, patch);
    if (patch.size() >= 5 && std::memcmp(patch.data(), "APS10", 5) == 0)
        return apply_aps(rom, patch);
    return reference_outcome::refused;
}
