#pragma once
// The digests catalogues and users know an image by, computed together in
// one pass as the image is read: CRC-32 (zlib), MD5 and SHA-1 (OpenSSL).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct image_digests {
    uint32_t crc32 = 0;
    std::array<uint8_t, 16> md5{};
    std::array<uint8_t, 20> sha1{};
};

struct digest_pass;

// Starts a pass; null when the library cannot give the digests.
digest_pass* start_digest_pass();
// Adds the next bytes of the image. They are read until the pass finishes
// (MD5 is taken beside the caller), so they must stay in place until then.
void add_to_digest_pass(digest_pass* pass, std::span<const uint8_t> bytes);
// Waits for every digest, ends the pass and frees it.
image_digests finish_digest_pass(digest_pass* pass);

// The MD5 alone, of a part of an image (the image without an overdump's tail).
std::array<uint8_t, 16> md5_of(std::span<const uint8_t> bytes);

// Upper-case hex, as catalogues write digests.
std::string hex_digest(std::span<const uint8_t> digest);
