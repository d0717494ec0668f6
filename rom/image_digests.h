// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The digests catalogues and users know an image by, computed together in
// one pass as the image is read: CRC-32 (zlib), MD5 and SHA-1 (OpenSSL).

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

struct image_digests {
    uint32_t crc32 = 0;
    std::array<uint8_t, 16> md5{};
    std::array<uint8_t, 20> sha1{};
};

// One pass of the three digests over an image handed over a block at a time
// through a ring of a few buffers, so that what is held does not grow with
// the image. MD5 can take a block only after the one before it and is the
// slowest by far, so it runs on a thread of its own over the buffers handed
// over; CRC-32 and SHA-1 are taken on the caller's thread as each block is
// handed over, while it is in cache. The caller fills one buffer while MD5
// takes the others. (A third thread for SHA-1 gains nothing while the
// caller waits on MD5 anyway, and loses on a loaded machine.)
class digest_pipeline {
  public:
    static constexpr size_t block_bytes = size_t{1} << 20;
    static constexpr size_t buffers = 3;

    // md5_prefixes: byte counts, each a multiple of block_bytes, whose MD5
    // is wanted too (the first part of an overdump).
    explicit digest_pipeline(std::vector<uint64_t> md5_prefixes = {});
    ~digest_pipeline();
    digest_pipeline(const digest_pipeline&) = delete;
    digest_pipeline& operator=(const digest_pipeline&) = delete;

    // Whether OpenSSL gives MD5 and SHA-1; nothing else may be called if not.
    bool usable() const { return usable_; }

    // The buffer of the next block, of block_bytes; waits until both digests
    // are done with what it held.
    std::span<uint8_t> next_block();

    // Gives the first length bytes of the buffer next_block returned to the
    // digests, taking their CRC-32 and SHA-1 here; returns their CRC-32.
    // Every block but the last is whole.
    uint32_t hand_over(size_t length);

    // Waits for both digests and ends the pass.
    image_digests finish();

    // After finish: the MD5 of the first bytes of the image, one of the
    // md5_prefixes the pass was made with and passed.
    std::array<uint8_t, 16> md5_of_prefix(uint64_t bytes) const;

  private:
    struct digest_worker;
    void run(digest_worker& worker);

    bool usable_ = false;
    std::vector<std::unique_ptr<uint8_t[]>> ring_;
    std::vector<size_t> lengths_;
    std::mutex lock_;
    std::condition_variable changed_;
    uint64_t handed_ = 0;
    bool ended_ = false;
    uint32_t crc_;
    std::vector<uint64_t> md5_prefixes_;
    std::map<uint64_t, std::array<uint8_t, 16>> prefix_md5_;
    std::unique_ptr<digest_worker> md5_;
    std::unique_ptr<digest_worker> sha1_;
    std::thread md5_thread_;
};

// The MD5 alone, of a part of an image held in memory.
std::array<uint8_t, 16> md5_of(std::span<const uint8_t> bytes);

// Upper-case hex, as catalogues write digests.
std::string hex_digest(std::span<const uint8_t> digest);
