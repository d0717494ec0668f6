// SPDX-License-Identifier: GPL-3.0-or-later
#include "rom/image_file.h"

#include "platform/regular_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Reads an image once and fills an image_file from that pass. read_image_file opens a file and
// limits its size, read_image_bytes wraps memory, and both give take_image an image_source to read
// from. Each block is read into the ring of digest_pipeline, put in native order, copied if it
// belongs to the kept part, digested and summarised. The summaries then drive the overdump search,
// which calls tail_repeats to compare the bytes themselves.
constexpr size_t block = digest_pipeline::block_bytes;
static_assert(block == n64_smallest_cartridge, "a block is a chunk of the overdump search");
static_assert(block % 4 == 0, "a swap never straddles two blocks");

// Where the bytes come from: read(at, into) fills into with the bytes at
// offset at, false when they cannot be read.
struct image_source {
    virtual bool read(uint64_t at, std::span<uint8_t> into) = 0;
    virtual ~image_source() = default;
};

// In the pass the reads follow one another, so position remembers where the stream stands and a
// seek is made only for a jump. It starts at 0, so the stream must be given at its beginning.
struct file_source : image_source {
    FILE* file;
    uint64_t position = 0;
    explicit file_source(FILE* opened) : file(opened) {}
    bool read(uint64_t at, std::span<uint8_t> into) override {
        if (at != position && fseeko(file, static_cast<off_t>(at), SEEK_SET) != 0)
            return false;
        position = at;
        // A short read counts as a failure, also when the file has shrunk since its length was
        // taken.
        if (std::fread(into.data(), 1, into.size(), file) != into.size())
            return false;
        position += into.size();
        return true;
    }
};

struct memory_source : image_source {
    std::span<const uint8_t> bytes;
    explicit memory_source(std::span<const uint8_t> held) : bytes(held) {}
    bool read(uint64_t at, std::span<uint8_t> into) override {
        // Compared by subtraction, so that no sum can overflow: with 100 bytes held, at 90 allows
        // 10 bytes at most, and at 101 is refused before the subtraction could wrap.
        if (at > bytes.size() || into.size() > bytes.size() - at)
            return false;
        std::memcpy(into.data(), bytes.data() + at, into.size());
        return true;
    }
};

// Whether the tail from kept on repeats the first kept bytes, with the bytes
// read again (a block of each at a time) when only the head was kept.
bool tail_repeats(image_source& source, const image_file& image, size_t kept, bool& unread) {
    // The whole image is in memory, which is also so under head keeping when it is no longer than
    // the head. The last stretch may be shorter than kept: 20 MiB with 8 MiB kept compares 8 MiB
    // and then 4 MiB.
    if (image.native.size() == image.size) {
        const uint8_t* bytes = image.native.data();
        for (size_t at = kept; at < image.size; at += kept)
            if (std::memcmp(bytes + at, bytes, std::min<size_t>(kept, image.size - at)) != 0)
                return false;
        return true;
    }
    std::vector<uint8_t> tail(block), first(block);
    // The remainder at % kept leads to the block that should be repeated: with 8 MiB kept, the
    // block at 17 MiB is compared with the one at 1 MiB.
    for (uint64_t at = kept; at < image.size; at += block) {
        size_t length = static_cast<size_t>(std::min<uint64_t>(block, image.size - at));
        // The block repeated is whole, and swapped whole as the pass did.
        if (!source.read(at, std::span<uint8_t>(tail.data(), length)) ||
            !source.read(at % kept, first)) {
            // A failed read is not a difference: unread lets take_image refuse the image instead
            // of reporting that it has no overdump.
            unread = true;
            return false;
        }
        if (image.order) {
            n64_swap_to_native(*image.order, std::span<uint8_t>(tail.data(), length));
            n64_swap_to_native(*image.order, first);
        }
        if (std::memcmp(tail.data(), first.data(), length) != 0)
            return false;
    }
    return true;
}

// The one pass: each block read into the digests' ring, put in native
// order, kept where it must be, and summarised for the overdump search.
bool take_image(image_source& source, uint64_t size, image_keeping keep, image_file& image,
                std::string& why) {
    image.size = size;
    // The possible lengths are needed before the pass, since the MD5 of each prefix is taken while
    // the bytes go by.
    std::vector<size_t> candidates = n64_overdump_candidates(size);
    std::vector<std::array<uint8_t, 16>> candidate_md5(candidates.size());
    std::vector<overdump_chunk> chunks;
    chunks.reserve(static_cast<size_t>(size / block + 1));
    bool complete = true;
    {
        // The ring is given back before a tail is read again.
        digest_pipeline digests(std::vector<uint64_t>(candidates.begin(), candidates.end()));
        if (!digests.usable()) {
            why = "the digests cannot be computed (OpenSSL refused MD5 or SHA-1)";
            return false;
        }
        size_t kept = keep == image_keeping::whole
                          ? static_cast<size_t>(size)
                          : static_cast<size_t>(std::min<uint64_t>(size, image_head_bytes));
        image.native.resize(kept);
        for (uint64_t at = 0; at < size; at += block) {
            size_t want = static_cast<size_t>(std::min<uint64_t>(block, size - at));
            // A view of the ring's own buffer: the swap below changes it in place, so the digests
            // and the chunk summaries are of native order.
            std::span<uint8_t> bytes = digests.next_block().first(want);
            if (!source.read(at, bytes)) {
                complete = false;
                break;
            }
            // The first block settles the order for the whole image. The stored bytes are copied
            // here because the swap would change them.
            if (at == 0) {
                image.first_byte_count = std::min<size_t>(4, want);
                std::copy(bytes.begin(), bytes.begin() + image.first_byte_count, image.first_bytes);
                image.order = n64_image_order(bytes);
            }
            if (image.order)
                n64_swap_to_native(*image.order, bytes);
            // Only the part of the block below kept is copied: with 2.5 MiB kept, the block at 2
            // MiB gives its first half and later ones nothing.
            if (at < kept)
                std::copy(bytes.begin(),
                          bytes.begin() +
                              static_cast<std::ptrdiff_t>(std::min<uint64_t>(want, kept - at)),
                          image.native.begin() + static_cast<std::ptrdiff_t>(at));
            uint32_t crc = digests.hand_over(want);
            // The buffer may still be read after hand_over: MD5 only reads it too, and it is not
            // refilled before a later next_block.
            chunks.push_back(n64_summarize_chunk(bytes, crc));
        }
        image.digests = digests.finish();
        for (size_t i = 0; i < candidates.size(); ++i)
            candidate_md5[i] = digests.md5_of_prefix(candidates[i]);
    }
    if (!complete) {
        why = "it could not be read to its end";
        return false;
    }
    bool unread = false;
    image.tail = n64_find_overdump_in_chunks(
        size, chunks, [&](size_t first) { return tail_repeats(source, image, first, unread); });
    if (unread) {
        why = "it could not be read again to compare its tail";
        return false;
    }
    // The pass took an MD5 for each candidate length; now that the search has settled on one, its
    // MD5 is picked out.
    for (size_t i = 0; i < candidates.size(); ++i)
        if (image.tail.kind != overdump_kind::none && candidates[i] == image.tail.kept_bytes)
            image.trimmed_md5 = candidate_md5[i];
    return true;
}

} // namespace

namespace {

// Digests are taken a block at a time while the block is still in cache.
constexpr size_t read_block = size_t{1} << 20;

} // namespace

bool read_image_file(const std::string& name, image_file& image, std::string& why,
                     image_keeping keep) {
    // Clears what an earlier read left in image, as take_image sets order and trimmed_md5 only in
    // some cases.
    image = image_file{};
    image.name = name;
    int64_t length = 0;
    input_refusal refusal = INPUT_OPENED;
    int error = 0;
    FILE* file = open_regular_file_for_reading(name.c_str(), &length, &refusal, &error);
    if (!file) {
        why = input_refusal_clause(refusal, error);
        return false;
    }
    // Refused before the pass, so that no buffer is sized from a huge length; exactly 256 MiB
    // still passes.
    if (length > image_file_max_bytes) {
        std::fclose(file);
        why = "it is " + std::to_string(length) + " bytes, more than the " +
              std::to_string(image_file_max_bytes) + " an image may have";
        return false;
    }
    static_assert(read_block == block, "the file is read a block of the digests at a time");
    file_source source(file);
    bool read = take_image(source, static_cast<uint64_t>(length), keep, image, why);
    // The file stays open until take_image is done, since it may go back to compare a tail.
    std::fclose(file);
    return read;
}

void read_image_bytes(const std::string& name, std::span<const uint8_t> bytes, image_file& image,
                      image_keeping keep) {
    image = image_file{};
    image.name = name;
    memory_source source(bytes);
    std::string why;
    take_image(source, bytes.size(), keep, image, why);
}
