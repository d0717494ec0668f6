#include "rom/image_digests.h"

#include <openssl/evp.h>
#include <zlib.h>

struct digest_pass {
    uLong crc;
    EVP_MD_CTX* md5;
    EVP_MD_CTX* sha1;
};

namespace {

void free_pass(digest_pass* pass) {
    EVP_MD_CTX_free(pass->md5);
    EVP_MD_CTX_free(pass->sha1);
    delete pass;
}

} // namespace

digest_pass* start_digest_pass() {
    auto* pass = new digest_pass{::crc32(0L, Z_NULL, 0), EVP_MD_CTX_new(), EVP_MD_CTX_new()};
    if (!pass->md5 || !pass->sha1 || EVP_DigestInit_ex(pass->md5, EVP_md5(), nullptr) != 1 ||
        EVP_DigestInit_ex(pass->sha1, EVP_sha1(), nullptr) != 1) {
        free_pass(pass);
        return nullptr;
    }
    return pass;
}

void add_to_digest_pass(digest_pass* pass, std::span<const uint8_t> bytes) {
    // zlib takes at most 4 GiB a call; the callers' blocks are far smaller.
    pass->crc = ::crc32(pass->crc, bytes.data(), static_cast<uInt>(bytes.size()));
    EVP_DigestUpdate(pass->md5, bytes.data(), bytes.size());
    EVP_DigestUpdate(pass->sha1, bytes.data(), bytes.size());
}

image_digests finish_digest_pass(digest_pass* pass) {
    image_digests result;
    result.crc32 = static_cast<uint32_t>(pass->crc);
    EVP_DigestFinal_ex(pass->md5, result.md5.data(), nullptr);
    EVP_DigestFinal_ex(pass->sha1, result.sha1.data(), nullptr);
    free_pass(pass);
    return result;
}

std::array<uint8_t, 16> md5_of(std::span<const uint8_t> bytes) {
    std::array<uint8_t, 16> digest{};
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), nullptr, EVP_md5(), nullptr);
    return digest;
}

std::string hex_digest(std::span<const uint8_t> digest) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t byte : digest) {
        text += hex[byte >> 4];
        text += hex[byte & 0xF];
    }
    return text;
}
