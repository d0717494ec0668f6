// SPDX-License-Identifier: GPL-3.0-or-later
// An image read once a block at a time: what is kept of it, and that its
// digests and overdump are those of the whole image whether all of it is
// kept or its head alone.

#include "rom/image_file.h"
#include "rom_image.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <ostream>
#include <string>

namespace {

// Checks one reading pass against results worked out separately over the whole image. Images are
// built in native order, stored on disk in one of three byte orders and read back twice, once kept
// whole and once with the head alone. Digests, overdump kind and trimmed length must come out the
// same both times, so they cannot depend on what stays in memory. The last two tests cover a file
// of no bytes and the same pass over bytes already in memory.
constexpr size_t mib = 1 << 20;

// The native field holds the image before reordering, and order is how the file stores it. The
// kept field is the length left once an overdump is trimmed, and equals the full size where the
// kind is none.
struct read_case {
    const char* name;
    bytes native;
    n64_byte_order order;
    overdump_kind kind;
    size_t kept;
};

void PrintTo(const read_case& row, std::ostream* out) {
    *out << row.name;
}

class ImageRead : public ::testing::TestWithParam<read_case> {};

// The total need not be a multiple of the first image: 2 MiB repeated to 3 MiB + 4 ends with its
// first 1 MiB + 4 bytes. The first image must not be empty, as its size is the divisor.
bytes repeated(const bytes& first, size_t total) {
    bytes image(total);
    for (size_t at = 0; at < total; ++at)
        image[at] = first[at % first.size()];
    return image;
}

// The total must be at least the size of first, since resize would otherwise cut the image instead
// of padding it.
bytes with_tail(bytes first, size_t total, uint8_t value) {
    first.resize(total, value);
    return first;
}

TEST_P(ImageRead, GivesTheWholeImagesDigestsAndOverdumpKeepingItsHeadAlone) {
    const bytes& native = GetParam().native;
    scratch_dir dir;
    write_file(dir / "image", in_order(native, GetParam().order));
    std::array<uint8_t, 20> sha1{};
    // The expected digests are taken over native, not over the stored file, so a byte-swapped
    // image must give the digests of its native form.
    EVP_Digest(native.data(), native.size(), sha1.data(), nullptr, EVP_sha1(), nullptr);
    // The inner call with Z_NULL returns zlib's starting value, from which the outer call goes on.
    uint32_t crc = static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), native.data(), static_cast<uInt>(native.size())));
    for (image_keeping keep : {image_keeping::whole, image_keeping::head}) {
        image_file image;
        std::string why;
        ASSERT_TRUE(read_image_file(dir / "image", image, why, keep)) << why;
        EXPECT_EQ(image.size, native.size());
        EXPECT_EQ(image.order, GetParam().order);
        // An image shorter than image_head_bytes is held whole in both modes, which is why the
        // smaller of the two is taken.
        size_t held = keep == image_keeping::whole ? native.size()
                                                   : std::min(native.size(), image_head_bytes);
        EXPECT_EQ(image.native, bytes(native.begin(), native.begin() + held));
        EXPECT_EQ(image.digests.md5, md5_of(native));
        EXPECT_EQ(image.digests.sha1, sha1);
        EXPECT_EQ(image.digests.crc32, crc);
        EXPECT_EQ(image.tail.kind, GetParam().kind);
        EXPECT_EQ(image.tail.kept_bytes, GetParam().kept);
        // The trimmed MD5 is compared only where there is an overdump; for the other rows the test
        // asks nothing of it.
        if (GetParam().kind != overdump_kind::none) {
            EXPECT_EQ(image.trimmed_md5,
                      md5_of(std::span<const uint8_t>(native.data(), GetParam().kept)));
        }
    }
}

const bytes cartridge = make_rom_image(mib);

// In repeats_four_times the shortest repeating part counts: 1 MiB is kept of 4, although the 2 MiB
// halves are equal too. Odd tails are still whole units of their byte order: 4 or 8 extra bytes
// for little-endian words, 2 for swapped pairs. In zeros, everything after 2 MiB is 0x00, so 2 MiB
// + 2 bytes are trimmed.
INSTANTIATE_TEST_SUITE_P(
    Images, ImageRead,
    ::testing::Values(read_case{.name = "three_mib",
                                .native = make_rom_image(3 * mib),
                                .order = n64_byte_order::native,
                                .kind = overdump_kind::none,
                                .kept = 3 * mib},
                      read_case{.name = "repeats_four_times",
                                .native = repeated(cartridge, 4 * mib),
                                .order = n64_byte_order::byte_swapped,
                                .kind = overdump_kind::repeats,
                                .kept = mib},
                      read_case{.name = "repeats_into_a_short_tail_little_endian",
                                .native = repeated(make_rom_image(2 * mib), 3 * mib + 4),
                                .order = n64_byte_order::little_endian,
                                .kind = overdump_kind::repeats,
                                .kept = 2 * mib},
                      read_case{.name = "short_tail_differs",
                                .native =
                                    [] {
                                        bytes image = repeated(cartridge, 2 * mib + 8);
                                        // The image is two copies of 1 MiB and 8 bytes of a third.
                                        // Flipping one bit of the very last byte makes it differ
                                        // from the byte at offset 7, so nothing is an overdump and
                                        // all 2 MiB + 8 bytes count as kept.
                                        image.back() ^= 1;
                                        return image;
                                    }(),
                                .order = n64_byte_order::little_endian,
                                .kind = overdump_kind::none,
                                .kept = 2 * mib + 8},
                      read_case{.name = "zeros",
                                .native = with_tail(make_rom_image(2 * mib), 4 * mib + 2, 0x00),
                                .order = n64_byte_order::byte_swapped,
                                .kind = overdump_kind::all_zeros,
                                .kept = 2 * mib},
                      read_case{.name = "ones",
                                .native = with_tail(cartridge, 2 * mib, 0xFF),
                                .order = n64_byte_order::native,
                                .kind = overdump_kind::all_ones,
                                .kept = mib},
                      read_case{.name = "shorter_than_the_head",
                                .native = make_rom_image(0x9000),
                                .order = n64_byte_order::native,
                                .kind = overdump_kind::none,
                                .kept = 0x9000}),
    [](const auto& row) { return std::string(row.param.name); });

// Reading an empty file succeeds. That it is no image shows in the null order and the count of
// first bytes, not in the return value.
TEST(ImageReadOf, AnEmptyFileIsNoImageOfNoBytes) {
    scratch_dir dir;
    write_file(dir / "empty", bytes{});
    image_file image;
    std::string why;
    ASSERT_TRUE(read_image_file(dir / "empty", image, why, image_keeping::head)) << why;
    EXPECT_EQ(image.size, 0u);
    EXPECT_FALSE(image.order);
    EXPECT_EQ(image.first_byte_count, 0u);
    // This is the MD5 of no bytes at all, so the digest has to be finished even when there was no
    // data to feed it.
    EXPECT_EQ(hex_digest(image.digests.md5), "D41D8CD98F00B204E9800998ECF8427E");
}

// The same pass over bytes in memory, as the fuzz target takes them.
TEST(ImageReadOf, BytesInMemoryGiveWhatTheFileGives) {
    scratch_dir dir;
    // Three copies and 12 bytes of a fourth; 12 keeps the length a multiple of the 4-byte word
    // that little-endian order reverses.
    bytes stored = in_order(repeated(cartridge, 3 * mib + 12), n64_byte_order::little_endian);
    write_file(dir / "image", stored);
    image_file from_file, from_memory;
    std::string why;
    ASSERT_TRUE(read_image_file(dir / "image", from_file, why)) << why;
    read_image_bytes("image", stored, from_memory);
    EXPECT_EQ(from_memory.native, from_file.native);
    EXPECT_EQ(from_memory.digests.md5, from_file.digests.md5);
    EXPECT_EQ(from_memory.tail.kind, from_file.tail.kind);
    // Checked against a fixed value as well, because two readings that both missed the overdump
    // would still agree with each other.
    EXPECT_EQ(from_memory.tail.kind, overdump_kind::repeats);
}

} // namespace
