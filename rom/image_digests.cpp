#include "rom/image_digests.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <openssl/evp.h>
#include <thread>
#include <zlib.h>

// MD5 is the slowest of the three by far, so it runs beside the reading on a
// thread of its own, taking the blocks in the order they were given; CRC-32
// and SHA-1 are taken on the reader's thread while the block is in cache.
struct digest_pass {
    uLong crc = 0;
    EVP_MD_CTX* md5 = nullptr;
    EVP_MD_CTX* sha1 = nullptr;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::span<const uint8_t>> md5_waiting;
    bool ended = false;
    std::thread md5_worker;
};

namespace {

void take_md5(digest_pass* pass) {
    for (;;) {
        std::span<const uint8_t> block;
        {
            std::unique_lock<std::mutex> held(pass->lock);
            pass->changed.wait(held, [pass] { return pass->ended || !pass->md5_waiting.empty(); });
            if (pass->md5_waiting.empty())
                return;
            block = pass->md5_waiting.front();
            pass->md5_waiting.pop_front();
        }
        EVP_DigestUpdate(pass->md5, block.data(), block.size());
    }
}

void free_pass(digest_pass* pass) {
    EVP_MD_CTX_free(pass->md5);
    EVP_MD_CTX_free(pass->sha1);
    delete pass;
}

} // namespace

digest_pass* start_digest_pass() {
    auto* pass = new digest_pass;
    pass->crc = ::crc32(0L, Z_NULL, 0);
    pass->md5 = EVP_MD_CTX_new();
    pass->sha1 = EVP_MD_CTX_new();
    if (!pass->md5 || !pass->sha1 || EVP_DigestInit_ex(pass->md5, EVP_md5(), nullptr) != 1 ||
        EVP_DigestInit_ex(pass->sha1, EVP_sha1(), nullptr) != 1) {
        free_pass(pass);
        return nullptr;
    }
    pass->md5_worker = std::thread(take_md5, pass);
    return pass;
}

void add_to_digest_pass(digest_pass* pass, std::span<const uint8_t> bytes) {
    {
        std::lock_guard<std::mutex> held(pass->lock);
        pass->md5_waiting.push_back(bytes);
    }
    pass->changed.notify_one();
    // zlib takes at most 4 GiB a call; the callers' blocks are far smaller.
    pass->crc = ::crc32(pass->crc, bytes.data(), static_cast<uInt>(bytes.size()));
    EVP_DigestUpdate(pass->sha1, bytes.data(), bytes.size());
}

image_digests finish_digest_pass(digest_pass* pass) {
    {
        std::lock_guard<std::mutex> held(pass->lock);
        pass->ended = true;
    }
    pass->changed.notify_one();
    pass->md5_worker.join();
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
