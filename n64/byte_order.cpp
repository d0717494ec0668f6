// SPDX-License-Identifier: GPL-3.0-or-later
#include "n64/byte_order.h"
#include "n64/big_endian.h"

#include <utility>

// Recognizes an image's byte order by its first word and swaps between that order and the native
// one. Each first_word is the same header word as it looks in that order when read most
// significant byte first, so a single read tells all three apart. The rows must follow the enum,
// whose value n64_byte_order_info uses as the index.
const n64_byte_order_row n64_byte_orders[3] = {
    {n64_byte_order::native, "z64", "native", 0x80371240},
    {n64_byte_order::byte_swapped, "v64", "byte-swapped", 0x37804012},
    {n64_byte_order::little_endian, "n64", "little-endian", 0x40123780},
};

const n64_byte_order_row& n64_byte_order_info(n64_byte_order order) {
    return n64_byte_orders[static_cast<size_t>(order)];
}

std::optional<n64_byte_order> n64_byte_order_named(std::string_view text) {
    for (const auto& row : n64_byte_orders)
        if (text == row.extension)
            return row.order;
    return std::nullopt;
}

std::optional<n64_byte_order> n64_image_order(std::span<const uint8_t> image) {
    if (image.size() < 4)
        return std::nullopt;
    uint32_t first = big_endian_word(image.data());
    for (const auto& row : n64_byte_orders)
        if (first == row.first_word)
            return row.order;
    return std::nullopt;
}

bool n64_order_fits_length(n64_byte_order order, size_t bytes) {
    // Both swapped orders are held to whole 32-bit words: 6 bytes do not fit, even as
    // byte_swapped.
    return order == n64_byte_order::native || bytes % 4 == 0;
}

void n64_swap_to_native(n64_byte_order order, std::span<uint8_t> bytes) {
    size_t count = bytes.size();
    uint8_t* at = bytes.data();
    switch (order) {
    case n64_byte_order::native:
        break;
    case n64_byte_order::byte_swapped:
        // Written as i + 2 <= count because count - 2 would wrap round for fewer than two bytes.
        // Of 5 bytes, the last stays put.
        for (size_t i = 0; i + 2 <= count; i += 2)
            std::swap(at[i], at[i + 1]);
        break;
    case n64_byte_order::little_endian:
        for (size_t i = 0; i + 4 <= count; i += 4) {
            std::swap(at[i], at[i + 3]);
            std::swap(at[i + 1], at[i + 2]);
        }
        break;
    }
}
