// SPDX-License-Identifier: GPL-3.0-or-later
#include "rom/image_digests.h"

#include <algorithm>
#include <openssl/evp.h>
#include <zlib.h>

// Computes CRC-32, MD5 and SHA-1 of an image in one pass. The caller alternates next_block and
// hand_over and ends with finish; hand_over takes CRC-32 and SHA-1 itself, while run, on
// md5_thread_, follows with MD5. The two threads share the counts of blocks, the lengths and
// ended_ under lock_, and changed_ wakes whichever waits. Block n lies in slot n % buffers, which
// is refilled only once both workers have counted block n as done.
struct digest_pipeline::digest_worker {
    ~digest_worker() { EVP_MD_CTX_free(context); }
    EVP_MD_CTX* context = nullptr;
    uint64_t done = 0;           // blocks taken
    uint64_t bytes = 0;          // bytes taken
    bool takes_prefixes = false; // MD5: the prefixes are copied from it
};

digest_pipeline::digest_pipeline(std::vector<uint64_t> md5_prefixes)
    : ring_(buffers), lengths_(buffers, 0), crc_(static_cast<uint32_t>(::crc32(0L, Z_NULL, 0))),
      md5_prefixes_(std::move(md5_prefixes)) {
    md5_ = std::make_unique<digest_worker>();
    sha1_ = std::make_unique<digest_worker>();
    md5_->context = EVP_MD_CTX_new();
    sha1_->context = EVP_MD_CTX_new();
    md5_->takes_prefixes = true;
    usable_ = md5_->context && sha1_->context &&
              EVP_DigestInit_ex(md5_->context, EVP_md5(), nullptr) == 1 &&
              EVP_DigestInit_ex(sha1_->context, EVP_sha1(), nullptr) == 1;
    // The thread starts only when both contexts are ready, so a pipeline that is not usable has
    // none to join in the destructor.
    if (!usable_)
        return;
    md5_thread_ = std::thread([this] { run(*md5_); });
}

// A pass given up before finish still ends here: the worker takes the blocks already handed over
// and is joined before the buffers it reads are freed. After finish the thread is no longer
// joinable.
digest_pipeline::~digest_pipeline() {
    {
        std::lock_guard<std::mutex> held(lock_);
        ended_ = true;
    }
    changed_.notify_all();
    if (md5_thread_.joinable())
        md5_thread_.join();
}

void digest_pipeline::run(digest_worker& worker) {
    for (;;) {
        size_t slot;
        size_t length;
        {
            std::unique_lock<std::mutex> held(lock_);
            changed_.wait(held, [&] { return ended_ || worker.done < handed_; });
            // The end is obeyed only when no block is left, so those handed over before finish are
            // still digested.
            if (worker.done >= handed_)
                return;
            slot = worker.done % buffers;
            length = lengths_[slot];
        }
        // The lock is not held while digesting: next_block cannot give this slot out again until
        // done is raised below.
        EVP_DigestUpdate(worker.context, ring_[slot].get(), length);
        worker.bytes += length;
        std::array<uint8_t, 16> prefix{};
        bool at_prefix = worker.takes_prefixes &&
                         std::find(md5_prefixes_.begin(), md5_prefixes_.end(), worker.bytes) !=
                             md5_prefixes_.end();
        if (at_prefix) {
            // Finishing a context ends it, so the prefix is finished on a copy and the running MD5
            // goes on. A prefix of 8 MiB is taken after the eighth block.
            EVP_MD_CTX* copy = EVP_MD_CTX_new();
            if (copy && EVP_MD_CTX_copy_ex(copy, worker.context) == 1)
                EVP_DigestFinal_ex(copy, prefix.data(), nullptr);
            EVP_MD_CTX_free(copy);
        }
        {
            std::lock_guard<std::mutex> held(lock_);
            if (at_prefix)
                prefix_md5_[worker.bytes] = prefix;
            ++worker.done;
        }
        changed_.notify_all();
    }
}

std::span<uint8_t> digest_pipeline::next_block() {
    std::unique_lock<std::mutex> held(lock_);
    // With handed_ at 5 and MD5 at 2 the difference is 3, so the caller waits; once MD5 has done
    // block 2, slot 5 % 3 = 2 is free.
    changed_.wait(held, [&] { return handed_ - std::min(md5_->done, sha1_->done) < buffers; });
    std::unique_ptr<uint8_t[]>& buffer = ring_[handed_ % buffers];
    // Each buffer is made when first used, and left unfilled: a small image
    // takes one, and only the pages it reads into.
    if (!buffer)
        buffer.reset(new uint8_t[block_bytes]);
    return std::span<uint8_t>(buffer.get(), block_bytes);
}

uint32_t digest_pipeline::hand_over(size_t length) {
    size_t slot = handed_ % buffers;
    uint32_t block_crc = static_cast<uint32_t>(
        ::crc32(::crc32(0L, Z_NULL, 0), ring_[slot].get(), static_cast<uInt>(length)));
    // The block's own CRC is joined to the running one by its length, so one reading of the bytes
    // serves both.
    crc_ = static_cast<uint32_t>(crc32_combine(crc_, block_crc, static_cast<z_off_t>(length)));
    EVP_DigestUpdate(sha1_->context, ring_[slot].get(), length);
    {
        std::lock_guard<std::mutex> held(lock_);
        ++sha1_->done;
        lengths_[slot] = length;
        ++handed_;
    }
    changed_.notify_all();
    return block_crc;
}

image_digests digest_pipeline::finish() {
    {
        std::lock_guard<std::mutex> held(lock_);
        ended_ = true;
    }
    changed_.notify_all();
    // After the join no other thread touches the MD5 context or prefix_md5_, so they are read
    // without the lock here and in md5_of_prefix.
    md5_thread_.join();
    image_digests result;
    result.crc32 = crc_;
    EVP_DigestFinal_ex(md5_->context, result.md5.data(), nullptr);
    EVP_DigestFinal_ex(sha1_->context, result.sha1.data(), nullptr);
    return result;
}

std::array<uint8_t, 16> digest_pipeline::md5_of_prefix(uint64_t bytes) const {
    auto found = prefix_md5_.find(bytes);
    return found == prefix_md5_.end() ? std::array<uint8_t, 16>{} : found->second;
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
