#include "rom/image_file.h"

#include "platform/regular_file.h"

#include <algorithm>
#include <cstdio>

namespace {

// Digests are taken a block at a time while the block is still in cache.
constexpr size_t read_block = size_t{1} << 20;

} // namespace

bool read_image_file(const std::string& name, image_file& image, std::string& why) {
    image = image_file{};
    image.name = name;
    int64_t length = 0;
    input_refusal refusal = INPUT_OPENED;
    int error = 0;
    FILE* file = open_regular_file_for_reading(name.c_str(), &length, &refusal, &error);
    if (!file) {
        input_refusal_text words = input_refusal_words(refusal);
        why = words.clause;
        if (words.line.system_reason)
            why += std::string(": ") + file_error_reason(error);
        return false;
    }
    if (length > image_file_max_bytes) {
        std::fclose(file);
        why = "it is " + std::to_string(length) + " bytes, more than the " +
              std::to_string(image_file_max_bytes) + " an image may have";
        return false;
    }
    image.native.resize(static_cast<size_t>(length));
    digest_pass* pass = start_digest_pass();
    if (!pass) {
        std::fclose(file);
        why = "the digests cannot be computed (OpenSSL refused MD5 or SHA-1)";
        return false;
    }
    size_t done = 0;
    bool complete = true;
    while (done < image.native.size()) {
        size_t want = std::min(read_block, image.native.size() - done);
        uint8_t* block = image.native.data() + done;
        if (std::fread(block, 1, want, file) != want) {
            complete = false;
            break;
        }
        if (done == 0) {
            image.first_byte_count = std::min<size_t>(4, want);
            std::copy(block, block + image.first_byte_count, image.first_bytes);
            image.order = n64_image_order(std::span<const uint8_t>(block, want));
        }
        // Whole words per block (the block is a multiple of 4), so a
        // swap never straddles two.
        if (image.order)
            n64_swap_to_native(*image.order, std::span<uint8_t>(block, want));
        add_to_digest_pass(pass, std::span<const uint8_t>(block, want));
        done += want;
    }
    image.digests = finish_digest_pass(pass);
    std::fclose(file);
    if (!complete) {
        why = "it could not be read to its end";
        return false;
    }
    return true;
}
