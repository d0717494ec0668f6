// SPDX-License-Identifier: GPL-3.0-or-later
// The workflow a cartridge owner follows: the cartridge in the simulated
// CD64, dumped with the real cd64 over CD64_IO=sim:DIR, then verified.

#include "rom_image.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Runs whole programs one after another, with a folder on disk as the only link between them. The
// simulator's init creates the device folder, cd64 dumps from it, and cd64-rom verifies the dump
// and reports on it. Each step needs the files of the one before, so a failed init or dump ends
// the test at once. The cases differ in the byte order of the plugged image, and the dump has to
// be the same native image for all of them.
struct cartridge_case {
    const char* name;
    std::optional<n64_byte_order> plugged; // null: the sample cartridge
};

void PrintTo(const cartridge_case& row, std::ostream* out) {
    *out << row.name;
}

class DumpWorkflow : public ::testing::TestWithParam<cartridge_case> {};

TEST_P(DumpWorkflow, ADumpOfTheCartridgeVerifies) {
    scratch_dir dir;
    std::string device = dir / "cd64";
    bytes native = make_rom_image(1 << 20);
    std::vector<std::string> init = {"init", device};
    // Without --cart the simulator supplies its own sample cartridge, whose bytes this test does
    // not know beforehand.
    if (GetParam().plugged) {
        write_file(dir / "plugged", in_order(native, *GetParam().plugged));
        init.insert(init.end(), {"--cart", dir / "plugged"});
    }
    program_result made = run_program(cd64_sim_path(), init);
    ASSERT_EQ(made.status, 0) << made.err;
    if (GetParam().plugged) {
        // The device keeps the cartridge in native order, whichever order the plugged file was
        // stored in.
        EXPECT_EQ(read_file(device + "/cartridge.bin"), native);
    }

    program_result dumped =
        run_program(cd64_path(), {"-dumpcart", dir / "dump.z64"}, {{"CD64_IO", "sim:" + device}});
    ASSERT_EQ(dumped.status, 0) << dumped.out;
    bytes dump = read_file(dir / "dump.z64");
    // The comparison is with the device's file rather than native, so that it holds for the sample
    // cartridge too.
    EXPECT_EQ(dump, read_file(device + "/cartridge.bin"));

    // With no catalogue file at that path, matching header CRCs are enough for status 0, but the
    // message has to say that nothing more was checked.
    program_result header_only = run_program(cd64_rom_path(), {"verify", dir / "dump.z64"},
                                             {{"CD64_ROM_CATALOG", dir / "none.ini"}});
    EXPECT_EQ(header_only.status, 0) << header_only.out;
    EXPECT_EQ(header_only.out, dir / "dump.z64" +
                                   ": OK: header CRCs match (6102); only the header was "
                                   "checked, with no catalogue to know the MD5 by\n");

    // Keyed by the MD5 of the dump just made, so the entry fits the sample and the plugged
    // cartridges alike. "Eeprom 16KB" is read as 16 Kbit: 16384 bits, or 2048 bytes.
    write_text(dir / "cat.ini", catalogue_entry_text(md5_hex(dump), {"GoodName=Plugged (U) [!]",
                                                                     "SaveType=Eeprom 16KB"}));
    program_result known =
        run_program(cd64_rom_path(), {"verify", "--catalog", dir / "cat.ini", dir / "dump.z64"});
    EXPECT_EQ(known.status, 0) << known.out;
    EXPECT_EQ(known.out, dir / "dump.z64" + ": OK: header CRCs match (6102), a known dump: "
                                            "Plugged (U) [!]\n");
    program_result shown =
        run_program(cd64_rom_path(), {"info", "--catalog", dir / "cat.ini", dir / "dump.z64"});
    EXPECT_NE(shown.out.find("save:        EEPROM 16 Kbit, 2048 bytes: cd64 -saveeep FILE\n"),
              std::string::npos)
        << shown.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cartridges, DumpWorkflow,
    ::testing::Values(
        cartridge_case{.name = "sample", .plugged = std::nullopt},
        cartridge_case{.name = "plugged_z64", .plugged = n64_byte_order::native},
        cartridge_case{.name = "plugged_v64", .plugged = n64_byte_order::byte_swapped},
        cartridge_case{.name = "plugged_n64", .plugged = n64_byte_order::little_endian}),
    [](const auto& row) { return std::string(row.param.name); });

// A plain TEST may share this name, since the parameterised suite is registered as
// Cartridges/DumpWorkflow.
TEST(DumpWorkflow, ACartridgeThatIsNoImageIsRefused) {
    scratch_dir dir;
    write_file(dir / "notes", pattern_bytes(4096, 1));
    program_result made =
        run_program(cd64_sim_path(), {"init", dir / "cd64", "--cart", dir / "notes"});
    EXPECT_EQ(made.status, 1);
    EXPECT_EQ(made.err, "cd64-sim: " + dir / "notes" +
                            " is not an N64 image (its first bytes are no N64 header's)\n");
    // A refused init must leave no device folder behind, or a later step could take it for a
    // usable one.
    EXPECT_FALSE(file_exists(dir / "cd64"));
}

} // namespace
