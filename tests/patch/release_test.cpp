// SPDX-License-Identifier: GPL-3.0-or-later
// What the exit handler gives back: every table, every block and every patch
// file of the slots in use, whatever state loading left them in; and what
// loading asks of memory.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "job/job_state.h"
#include "patch/patch_block.h"
#include "patch/patch_intake.h"
#include "patch/patch_release.h"
#include "patch/patch_tables.h"
#include "patch_fixture.h"
#include "reference_patcher.h"

namespace {

class Release : public PatchTest {
  protected:
    // Takes patch in against rom and expects it to load, in a process that
    // may take only `more` bytes beyond what it has, and to stream as the
    // reference patcher applies it.
    void expect_loaded_within(const byte_vector& rom, const byte_vector& patch, size_t more);
};

bool descriptor_open(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

TEST_F(Release, FreesTheTablesAndBlocksAndClosesTheFilesOfTheSlotsInUse) {
    byte_vector rom = native_rom(0x400);
    open_rom(rom);
    // The second patch's records overlap, so its table is rebuilt at load
    // time: the release must free the new table and the old one not again.
    load_patches({ips_builder().literal(0x10, {1}).run(0x20, 9, 2).build(),
                  aps_builder::for_rom(rom).literal(0x30, {3, 3}).literal(0x2F, {4, 4}).build()});
    int fds[2] = {fileno(job.patch_slots[0].file), fileno(job.patch_slots[1].file)};
    ASSERT_NE(job.patch_tables[1], nullptr);
    ASSERT_NE(job.patch_slots[1].block.bytes, nullptr);

    release_patch_tables();
    for (int slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(job.patch_tables[slot], nullptr);
        EXPECT_EQ(job.patch_slots[slot].block.bytes, nullptr);
        EXPECT_EQ(job.patch_slots[slot].file, nullptr);
        EXPECT_FALSE(descriptor_open(fds[slot]));
    }
}

TEST_F(Release, FreesTheBlockOfASlotRefusedBeforeItHadATable) {
    // As a refusal of the records leaves the slot: its block read, no table.
    const byte_vector cut = ips_builder().literal(0x10, {1, 2}).literal(0x20, {3}).build(false);
    take_in(native_rom(0x400), cut);
    int fd = fileno(job.patch_slots[0].file);
    patch_slot& s = job.patch_slots[0];
    ASSERT_EQ(read_patch_block(s.file, &s.block), PATCH_ACCEPTED);
    EXPECT_EQ(byte_vector(s.block.bytes, s.block.bytes + s.block.size),
              byte_vector(cut.begin() + 5, cut.end()))
        << "the block holds the file from its first record on";
    EXPECT_EQ(job.patch_tables[0], nullptr);
    release_patch_tables();
    EXPECT_EQ(s.block.bytes, nullptr);
    EXPECT_FALSE(descriptor_open(fd));
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool limits_memory = false; // the sanitizer reserves its own address space
#else
constexpr bool limits_memory = true;
#endif

// Lets this process take only a little more address space than it has.
void limit_address_space(size_t more) {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    rlimit limit = {};
    limit.rlim_cur = limit.rlim_max = pages * size_t(sysconf(_SC_PAGESIZE)) + more;
    setrlimit(RLIMIT_AS, &limit);
}

constexpr size_t MIB = size_t(1) << 20;

void Release::expect_loaded_within(const byte_vector& rom, const byte_vector& patch, size_t more) {
    byte_vector expected = rom;
    ASSERT_EQ(reference_apply(expected, patch), reference_outcome::applied);
    take_in(rom, patch, "big.ips");
    constexpr int SAME = 0, DIFFERENT = 4;
    EXPECT_EXIT(
        {
            limit_address_space(more);
            load_all_patches();
            std::_Exit(stream(rom) == expected ? SAME : DIFFERENT);
        },
        ::testing::ExitedWithCode(SAME), "");
}

TEST_F(Release, LoadsOverlappingRunsOf65535InLittleMoreMemoryThanTheirFile) {
    if (!limits_memory)
        GTEST_SKIP() << "address space limits do not work under the address sanitizer";
    // 4000 runs of 65535 bytes, each over the 4095 before it: 260 MB as
    // expanded bytes from a 32 kB file.
    ips_builder runs;
    for (uint32_t i = 0; i < 4000; ++i)
        runs.run(i * 16, 0xFFFF, uint8_t(i));
    expect_loaded_within(native_rom(0x20000), runs.build(), 8 * MIB);
}

struct memory_refusal_case {
    const char* name;
    size_t records;      // literals, one after another
    size_t literal_size; // bytes of each
    size_t more_memory;  // what the process may take beyond what it has
};

void PrintTo(const memory_refusal_case& c, std::ostream* os) {
    *os << c.name;
}

class ReleaseMemory : public PatchTest,
                      public ::testing::WithParamInterface<memory_refusal_case> {};

TEST_P(ReleaseMemory, ReportsMemoryThatCannotBeAllocatedNamingThePatch) {
    if (!limits_memory)
        GTEST_SKIP() << "address space limits do not work under the address sanitizer";
    const memory_refusal_case& c = GetParam();
    ips_builder records;
    for (size_t i = 0; i < c.records; ++i)
        records.literal(uint32_t(i * c.literal_size), byte_vector(c.literal_size, uint8_t(i)));
    take_in(native_rom(0x400), records.build(), "greedy.ips");
    std::string name = job.patch_slots[0].typed_name;
    size_t more = c.more_memory;
    expect_refusal(
        [more] {
            limit_address_space(more);
            load_all_patches();
        },
        "\nCould not allocate memory to load " + name + "!\n");
}

INSTANTIATE_TEST_SUITE_P(
    Allocations, ReleaseMemory,
    ::testing::Values(
        // 16 MB of records where 4 MB may be had: the file's block itself.
        memory_refusal_case{
            .name = "block", .records = 256, .literal_size = 0xFFFF, .more_memory = 4 * MIB},
        // A 6 MB block fits, its table of 16-byte entries (16 MB) does not.
        memory_refusal_case{
            .name = "table", .records = 1000000, .literal_size = 1, .more_memory = 12 * MIB}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

TEST_F(Release, LoadsShuffledRecordsWhereMemoryForASortThroughASecondTableIsRefused) {
    if (!limits_memory)
        GTEST_SKIP() << "address space limits do not work under the address sanitizer";
    // 400,000 one-byte literals, every fourth byte, in a shuffled order: a
    // 2.4 MB block and a 6.4 MB table fit in what the process may take, a
    // second table for the sort does not, and the sort is made in place.
    constexpr uint32_t RECORDS = 400000;
    std::vector<uint32_t> order(RECORDS);
    for (uint32_t i = 0; i < RECORDS; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(9));
    ips_builder records;
    for (uint32_t i : order)
        records.literal(i * 4, {uint8_t(i * 7)});
    expect_loaded_within(native_rom(RECORDS * 4), records.build(), 10 * MIB);
}

} // namespace

namespace {

TEST_F(Release, RefusesAPatchWhoseRestCannotBeMeasuredNamingIt) {
    // A pipe cannot be measured or read back: the block cannot be made.
    open_rom(native_rom(0x400));
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const byte_vector patch = ips_builder().literal(0x10, {1}).build();
    ASSERT_EQ(write(ends[1], patch.data(), patch.size()), ssize_t(patch.size()));
    close(ends[1]);
    patch_slot& s = job.patch_slots[0];
    s.file = fdopen(ends[0], "rb");
    ASSERT_NE(s.file, nullptr);
    s.typed_name = "piped.ips";
    detect_patch_kind(0);
    job.patch_count = 1;
    expect_refusal([] { load_all_patches(); }, "\nCould not read all of piped.ips!\n");
}

} // namespace
