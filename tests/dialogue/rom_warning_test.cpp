// SPDX-License-Identifier: GPL-3.0-or-later
// A -loadrom of a file the CD64 will not start (a little-endian .n64 image,
// or no N64 image at all) is still sent whole, with status 0, after one
// warning line before the wait that says so and, for .n64, what to do.
// Images in the cartridge's own order and byte-swapped ones go without a word.

#include <gtest/gtest.h>

#include <algorithm>

#include "patch_builders.h"
#include "program_session.h"

namespace {

enum class rom_kind { native, byte_swapped, little_endian, not_an_image };

struct warning_case {
    const char* name;
    rom_kind kind;
};

void PrintTo(const warning_case& c, std::ostream* os) {
    *os << c.name;
}

bytes rom_of_kind(rom_kind kind) {
    constexpr size_t length = 65536;
    bytes rom = native_rom(length);
    switch (kind) {
    case rom_kind::native:
        return rom;
    case rom_kind::byte_swapped:
        return byte_swapped(rom);
    case rom_kind::little_endian:
        for (size_t i = 0; i + 3 < rom.size(); i += 4)
            std::reverse(rom.begin() + static_cast<long>(i),
                         rom.begin() + static_cast<long>(i) + 4);
        return rom;
    case rom_kind::not_an_image:
        return pattern_bytes(length, 99);
    }
    return {};
}

class RomWarning : public ::testing::TestWithParam<std::tuple<cd64_build, warning_case>> {};

TEST_P(RomWarning, IsOneLineBeforeTheWaitAndTheRomIsStillSent) {
    const auto& [build, c] = GetParam();
    program_session sim(build);
    std::string file = sim.file("game.rom");
    bytes rom = rom_of_kind(c.kind);
    write_file(file, rom);
    program_result r = sim.run({"-loadrom", file});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::string warning = c.kind == rom_kind::little_endian  ? little_endian_warning(file)
                          : c.kind == rom_kind::not_an_image ? not_an_image_warning(file)
                                                             : "";
    std::string head = build.banner + warning + waiting + "Sending ROM to CD64:\n";
    EXPECT_EQ(r.out.rfind(head, 0), 0u) << r.out;
    EXPECT_TRUE(r.out.ends_with("Done!\n")) << r.out;
    EXPECT_EQ(read_file(sim.device_file("rom.bin")), rom) << "sent whole, as it is";
}

INSTANTIATE_TEST_SUITE_P(
    EveryBuild, RomWarning,
    ::testing::Combine(
        ::testing::ValuesIn(all_builds()),
        ::testing::Values(warning_case{.name = "native", .kind = rom_kind::native},
                          warning_case{.name = "byte_swapped", .kind = rom_kind::byte_swapped},
                          warning_case{.name = "little_endian", .kind = rom_kind::little_endian},
                          warning_case{.name = "not_an_image", .kind = rom_kind::not_an_image})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// With -t the ROM is only transferred, and the warning still stands (the
// CD64 cannot start it later either); it comes after the notices of the
// patches, last before the wait.
TEST(RomWarningWithPatches, ComesAfterThePatchNoticesAndBeforeTheWait) {
    program_session sim;
    std::string file = sim.file("game.n64");
    write_file(file, rom_of_kind(rom_kind::little_endian));
    write_file(sim.file("fix.ips"), ips_builder().literal(65536, {1, 2, 3, 4}).build());
    program_result r = sim.run({"-t", "-loadrom", file, sim.file("fix.ips")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    size_t patch_notice = r.out.find(sim.file("fix.ips") + ": 4 of its bytes fall past the end");
    size_t warning = r.out.find(little_endian_warning(file) + waiting);
    ASSERT_NE(patch_notice, std::string::npos) << r.out;
    ASSERT_NE(warning, std::string::npos) << r.out;
    EXPECT_LT(patch_notice, warning) << r.out;
}

} // namespace
