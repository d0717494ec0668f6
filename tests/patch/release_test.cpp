// What the exit handler gives back: every entry's data, every table and
// every patch file of the slots in use, whatever state loading left them in.

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "job/job_state.h"
#include "patch/patch_intake.h"
#include "patch/patch_release.h"
#include "patch/patch_tables.h"
#include "patch_fixture.h"

namespace {

class release : public patch_test {};

bool descriptor_open(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

TEST_F(release, frees_the_tables_and_closes_the_files_of_the_slots_in_use) {
    byte_vector rom = native_rom(0x400);
    open_rom(rom);
    // The second patch's records overlap, so its table is rebuilt at load
    // time: the release must free the new table and the old one not again.
    load_patches({ips_builder().literal(0x10, {1}).run(0x20, 9, 2).build(),
                  aps_builder::for_rom(rom).literal(0x30, {3, 3}).literal(0x2F, {4, 4}).build()});
    int fds[2] = {fileno(job.patch_slots[0].file), fileno(job.patch_slots[1].file)};
    ASSERT_NE(job.patch_tables[1], nullptr);

    release_patch_tables();
    for (int slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(job.patch_tables[slot], nullptr);
        EXPECT_EQ(job.patch_slots[slot].file, nullptr);
        EXPECT_FALSE(descriptor_open(fds[slot]));
    }
}

TEST_F(release, handles_a_table_filled_part_of_the_way) {
    take_in(native_rom(0x400), ips_builder().literal(0x10, {1, 2}).literal(0x20, {3}).build());
    int fd = fileno(job.patch_slots[0].file);
    // As an allocation failure at the third entry leaves it: two entries
    // with data, the rest empty.
    create_patch_table(0, 4);
    add_patch_entry(0, 0, 0x10, 0, FORM_LITERAL);
    std::fseek(job.patch_slots[0].file, 10, SEEK_SET);
    add_patch_entry(0, 1, 0x10, 2, FORM_LITERAL);
    EXPECT_EQ(table_of(0)[1], (entry_view{0x10, {1, 2}}));
    release_patch_tables();
    EXPECT_EQ(job.patch_tables[0], nullptr);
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

TEST_F(release, reports_memory_that_cannot_be_allocated_naming_the_patch) {
    if (!limits_memory)
        GTEST_SKIP() << "address space limits do not work under the address sanitizer";
    // 4000 runs of 65535 bytes: about 260 MB from a 32 kB file.
    ips_builder runs;
    for (uint32_t i = 0; i < 4000; ++i)
        runs.run(i * 16, 0xFFFF, uint8_t(i));
    take_in(native_rom(0x400), runs.build(), "greedy.ips");
    std::string name = job.patch_slots[0].typed_name;
    expect_refusal(
        [] {
            limit_address_space(64u << 20);
            load_all_patches();
        },
        "\nCould not allocate memory to load " + name + "!\n");
}

} // namespace
