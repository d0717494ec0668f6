// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The three byte orders N64 images come in, told apart by their first word
// (the PI settings of the header, 0x80371240 in the cartridge's own order).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

enum class n64_byte_order : uint8_t {
    native,        // .z64: the cartridge's own order, 80 37 12 40
    byte_swapped,  // .v64: each 16-bit half swapped, 37 80 40 12
    little_endian, // .n64: each 32-bit word reversed, 40 12 37 80
};

struct n64_byte_order_row {
    n64_byte_order order;
    const char* extension; // what --to takes and file names end in
    const char* name;      // what info says
    uint32_t first_word;   // the header's first word read in this order
};

// One row per order, in the order of the enum.
extern const n64_byte_order_row n64_byte_orders[3];

const n64_byte_order_row& n64_byte_order_info(n64_byte_order order);

// The order whose extension is text ("z64", "v64", "n64"), if any.
std::optional<n64_byte_order> n64_byte_order_named(std::string_view text);

// The order of an image from its first four bytes; null when they are not
// an N64 header's, or fewer than four.
std::optional<n64_byte_order> n64_image_order(std::span<const uint8_t> image);

// Whether an image of this many bytes can be put in or out of order: the
// byte-swapped order works on 16-bit halves, the little-endian on words.
bool n64_order_fits_length(n64_byte_order order, size_t bytes);

// Rewrites bytes between order and the native order; the same swap both
// ways. Whole units only (2 bytes for byte_swapped, 4 for little_endian): a
// trailing part is left as it is.
void n64_swap_to_native(n64_byte_order order, std::span<uint8_t> bytes);
inline void n64_swap_from_native(n64_byte_order order, std::span<uint8_t> bytes) {
    n64_swap_to_native(order, bytes);
}
