#include "n64/overdump.h"

#include <algorithm>
#include <cstring>

namespace {

bool tail_repeats(std::span<const uint8_t> image, size_t kept) {
    for (size_t at = kept; at < image.size(); at += kept) {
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

} // namespace

overdump n64_find_overdump(std::span<const uint8_t> image) {
    for (size_t kept = n64_smallest_cartridge; kept < image.size(); kept *= 2) {
        if (tail_repeats(image, kept))
            return {overdump_kind::repeats, kept};
        if (tail_all(image, kept, 0x00))
            return {overdump_kind::all_zeros, kept};
        if (tail_all(image, kept, 0xFF))
            return {overdump_kind::all_ones, kept};
    }
    return {overdump_kind::none, image.size()};
}
