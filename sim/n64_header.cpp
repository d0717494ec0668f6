/*
 * Tells an image's byte order from its first four bytes, then uses that order to read the name;
 * the size check made for the order also keeps the name's indexing inside the image.
 */
#include "sim/n64_header.h"

std::optional<n64_byte_order> n64_image_order(const std::vector<uint8_t>& image) {
    if (image.size() < n64_header::size)
        return std::nullopt;
    uint32_t first =
        static_cast<uint32_t>(image[0]) << 24 | image[1] << 16 | image[2] << 8 | image[3];
    switch (first) {
    case 0x80371240:
        return n64_byte_order::native;
    case 0x37804012:
        return n64_byte_order::byte_swapped;
    case 0x40123780:
        return n64_byte_order::little_endian;
    }
    return std::nullopt;
}

std::string n64_internal_name(const std::vector<uint8_t>& image) {
    auto order = n64_image_order(image);
    if (!order)
        return {};
    std::string name;
    for (size_t i = n64_header::name_offset; i < n64_header::name_offset + n64_header::name_size;
         ++i) {
        // Turns an offset in native order into the byte's place in the image: offset 0x20 is found
        // at 0x21 in swapped pairs and at 0x23 in reversed words.
        size_t at = *order == n64_byte_order::native         ? i
                    : *order == n64_byte_order::byte_swapped ? i ^ 1
                                                             : i ^ 3;
        char c = static_cast<char>(image[at]);
        name += c >= 0x20 && c < 0x7F ? c : ' ';
    }
    size_t end = name.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : name.substr(0, end + 1);
}
