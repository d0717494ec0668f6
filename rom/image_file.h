// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An image file read once, a block at a time, in native order, its digests
// and the search for an overdump taken on the way in. Inputs are what the
// transfer tool accepts: regular files whose length can be trusted.

#include "n64/boot_code.h"
#include "n64/byte_order.h"
#include "n64/overdump.h"
#include "rom/image_digests.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Larger than any cartridge (64 MiB) by far.
inline constexpr int64_t image_file_max_bytes = int64_t{256} << 20;

// What the header, the boot code and its check read: the first bytes up to
// the end of the checked megabyte.
inline constexpr size_t image_head_bytes = n64_boot::checked_offset + n64_boot::checked_size;

// How much of the image is kept in memory: all of it (to write it out
// again), or its head alone (to tell what it is, at any size).
enum class image_keeping { whole, head };

struct image_file {
    std::string name;
    std::optional<n64_byte_order> order; // null: not an N64 image, bytes as they are
    uint8_t first_bytes[4];              // as stored, before any swap
    size_t first_byte_count;
    uint64_t size; // of the whole image, in bytes
    // The image in native order (as stored when order is null): whole, or
    // its first image_head_bytes (all of a shorter one).
    std::vector<uint8_t> native;
    image_digests digests; // of the whole image
    overdump tail;
    std::array<uint8_t, 16> trimmed_md5; // of the image without the tail, for an overdump
};

// Reads name. Returns false with why set ("it is a folder", ...) when it
// cannot be read.
bool read_image_file(const std::string& name, image_file& image, std::string& why,
                     image_keeping keep = image_keeping::whole);

// The same of an image already in memory, under the name given.
void read_image_bytes(const std::string& name, std::span<const uint8_t> bytes, image_file& image,
                      image_keeping keep = image_keeping::whole);
