#pragma once
// An image file read whole into memory in native order, its digests taken
// on the way in. Inputs are what the transfer tool accepts: regular files
// whose length can be trusted.

#include "n64/byte_order.h"
#include "rom/image_digests.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Larger than any cartridge (64 MiB) by far, small enough to hold in memory.
inline constexpr int64_t image_file_max_bytes = int64_t{256} << 20;

struct image_file {
    std::string name;
    std::optional<n64_byte_order> order; // null: not an N64 image, bytes as they are
    uint8_t first_bytes[4];              // as stored, before any swap
    size_t first_byte_count;
    std::vector<uint8_t> native; // the image in native order (as stored when order is null)
    image_digests digests;       // of native
};

// Reads name. Returns false with why set ("it is a folder", ...) when it
// cannot be read.
bool read_image_file(const std::string& name, image_file& image, std::string& why);
