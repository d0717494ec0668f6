// SPDX-License-Identifier: GPL-3.0-or-later
#include "job/rom_image_warning.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "job/job_state.h"
#include "n64/byte_order.h"

// Judges the image by its first four bytes and prints at most one warning. It returns no status,
// so a caller goes on whatever was found.
void warn_of_a_rom_that_will_not_start() {
    std::array<uint8_t, 4> first{};
    std::fseek(job.data_file, 0, SEEK_SET);
    size_t got = std::fread(first.data(), 1, first.size(), job.data_file);
    std::fseek(job.data_file, 0, SEEK_SET);
    // Only the bytes actually read are passed on, so a file shorter than four bytes is not judged
    // by the zeros left in the array.
    std::optional<n64_byte_order> order = n64_image_order(std::span(first.data(), got));
    const char* rom = job.data_file_name;
    if (!order)
        std::printf("\nWarning: %s is not an N64 image (it does not begin with an N64 header in "
                    "any byte order): the CD64 will not start it.\n",
                    rom);
    else if (*order == n64_byte_order::little_endian)
        std::printf("\nWarning: %s is in .n64 (little-endian) order and will not start: "
                    "cd64-rom convert --to z64 %s OUT\n",
                    rom, rom);
}
