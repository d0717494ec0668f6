// SPDX-License-Identifier: GPL-3.0-or-later
// The names of game folders end to end, through cd64 and the simulated
// CD64: a DAT's name (the Logiqx layout, built here) preferred to the
// catalogue's while the save type still comes from the catalogue, a DAT that
// cannot be read, and two cartridges whose names come out the same.

#include "backup/library_store.h"
#include "backup_program.h"
#include "n64/save_kind.h"
#include "rom_image.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <cstdio>
#include <filesystem>

namespace {

using json = nlohmann::json;

constexpr const char* catalogue_name = "Backup Test (E) [!]";
constexpr const char* dat_name = "Backup Test (Europe) (En,Fr,De)";

// The buffer holds eight hex digits and the closing null, and the format pads with zeros on the
// left, so a CRC-32 of 0x1A2B comes out as 00001A2B and the text keeps one width for each image.
std::string crc32_hex(const bytes& data) {
    char text[9];
    std::snprintf(text, sizeof text, "%08lX",
                  ::crc32(0L, data.data(), static_cast<uInt>(data.size())));
    return text;
}

// A DAT as No-Intro writes it, a game with one verified rom line for each
// image, its size, CRC-32 and MD5 as the image has them.
std::string dat_of_images(const std::vector<std::pair<std::string, bytes>>& games) {
    std::vector<game_lines> lines;
    for (const auto& [name, image] : games)
        lines.push_back(
            {.name = name,
             .roms = {{.name = name + ".z64",
                       .attributes = "size=\"" + std::to_string(image.size()) + "\" crc=\"" +
                                     crc32_hex(image) + "\" md5=\"" + md5_hex(image) +
                                     "\" sha1=\"" + std::string(40, '0') +
                                     "\" status=\"verified\""}}});
    return dat_text(lines);
}

// Each test gets a scratch directory of its own, with a simulated CD64 holding one cartridge and
// its SRAM, and a catalogue whose one entry is keyed by that cartridge's MD5. SetUp makes no
// library, so a test may check that a refused run left none behind.
class GameNames : public ::testing::Test {
  protected:
    void SetUp() override {
        rom = make_rom_image(1 << 20, 71);
        device = make_device(dir, rom);
        write_file(device + "/sram.bin", pattern_bytes(N64_SRAM_BYTES, 72));
        write_text(dir / "catalog.ini",
                   catalogue_entry_text(
                       md5_hex(rom), {std::string("GoodName=") + catalogue_name, "SaveType=SRAM"}));
    }
    // Both parameters are taken by value, so the library and the simulated device are added to
    // copies and a test can use its own lists again. A test therefore names just what differs
    // between runs: the subcommand, the catalogues and the switches.
    program_result backup(std::vector<std::string> args, environment env = {}) {
        args.insert(args.end(), {"--library", dir / "N64"});
        env.push_back({"CD64_IO", "sim:" + device});
        return run_backup(dir, args, env);
    }
    std::string library() const { return dir / "N64"; }

    scratch_dir dir;
    bytes rom;
    std::string device;
};

struct dat_case {
    const char* name;
    bool by_variable;    // $CD64_ROM_DAT, else --catalog FILE.dat
    // When this is false the DAT still lists another game, so the file reads without error and the
    // lookup by MD5 is what misses.
    bool knows_the_dump; // the DAT lists the cartridge's MD5
    // The name expected of the folder on disk and of "game" in the summary: the DAT's when it
    // lists the dump, else the catalogue's.
    const char* folder;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// dat_case; a failure then shows the row's name instead of its raw bytes.
void PrintTo(const dat_case& row, std::ostream* out) {
    *out << row.name;
}

class DatNames : public GameNames, public ::testing::WithParamInterface<dat_case> {};

TEST_P(DatNames, TheDatsNameIsTheFoldersAndTheSaveTypeTheCataloguesd) {
    const dat_case& row = GetParam();
    bytes other = make_rom_image(1 << 20, 73);
    std::vector<std::pair<std::string, bytes>> games = {{"Another Game (USA)", other}};
    if (row.knows_the_dump)
        games.push_back({dat_name, rom});
    write_text(dir / "names.dat", dat_of_images(games));
    // The catalogue is given in each row, and a DAT given by a second --catalog joins it rather
    // than taking its place: the by_catalog row needs the folder name from one and the save type
    // from the other.
    std::vector<std::string> args = {"save", "--json", "--catalog", dir / "catalog.ini"};
    environment env;
    if (row.by_variable)
        env.push_back({"CD64_ROM_DAT", dir / "names.dat"});
    else
        args.insert(args.end(), {"--catalog", dir / "names.dat"});
    program_result run = backup(args, env);
    // A fatal check, because json::parse below throws on output that is not JSON, which would hide
    // what the run said.
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(game_folders_in(library()), std::vector<std::string>{row.folder});
    json summary = json::parse(run.out);
    EXPECT_EQ(summary["game"], row.folder);
    EXPECT_EQ(summary["save"], "sram") << "the catalogue's SaveType";
    EXPECT_EQ(summary["saves"][0]["kind"], "sram");
    EXPECT_EQ(summary.contains("dat_name"), row.knows_the_dump);
    game_manifest manifest;
    std::string why;
    ASSERT_TRUE(read_manifest(library() + "/" + row.folder, manifest, why)) << why;
    EXPECT_EQ(manifest.dat_name, row.knows_the_dump ? dat_name : "");
    EXPECT_EQ(manifest.crcs, header_crc_text(rom));
    // This list is passed neither the DAT nor the variable that names it, so a dat_name in its
    // answer has to come from what the save wrote into the library.
    program_result listed = backup({"list", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    json game = json::parse(listed.out)["games"][0];
    EXPECT_EQ(game.contains("dat_name"), row.knows_the_dump);
}

INSTANTIATE_TEST_SUITE_P(Dats, DatNames,
                         ::testing::Values(dat_case{.name = "by_catalog",
                                                    .by_variable = false,
                                                    .knows_the_dump = true,
                                                    .folder = dat_name},
                                           dat_case{.name = "by_variable",
                                                    .by_variable = true,
                                                    .knows_the_dump = true,
                                                    .folder = dat_name},
                                           dat_case{.name = "dump_not_in_dat",
                                                    .by_variable = false,
                                                    .knows_the_dump = false,
                                                    .folder = catalogue_name}),
                         [](const auto& row) { return std::string(row.param.name); });

// A DAT named by --catalog is a demand, so a broken or absent one ends the run with status 1. One
// named by the environment is a default, so the same broken file costs a message and the name
// falls back to the catalogue's.
TEST_F(GameNames, ADatThatCannotBeReadStopsTheRunBeforeTheDeviceIsAsked) {
    // The second game's element is never closed: the parser names where.
    std::string text = dat_of_images({{dat_name, rom}});
    // The new opening tag goes in front of the first closing tag, which then closes Broken and
    // leaves the game around it open: two opening tags, one closing tag.
    text.insert(text.find("\t</game>"), "\t<game name=\"Broken\">\n");
    write_text(dir / "broken.dat", text);
    bytes log = read_file(device + "/device.log");
    program_result refused =
        backup({"save", "--catalog", dir / "catalog.ini", "--catalog", dir / "broken.dat"});
    EXPECT_EQ(refused.status, 1);
    // Searching backwards from position 0 can match at the very start or nowhere, so this is a
    // test of how the message begins; the parser's own words follow it and are checked apart.
    EXPECT_EQ(
        refused.err.rfind("cd64-backup: the DAT " + dir / "broken.dat" + " cannot be used, ", 0),
        0u)
        << refused.err;
    EXPECT_NE(refused.err.find("line"), std::string::npos) << refused.err;
    EXPECT_EQ(read_file(device + "/device.log"), log) << "no session with the CD64";
    EXPECT_FALSE(file_exists(library()));

    program_result missing = backup({"save", "--catalog", dir / "none.dat"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "cd64-backup: no DAT at " + dir / "none.dat" + " (named by --catalog)\n");

    // One the environment names is said, and the run goes on without it.
    program_result going_on =
        backup({"save", "--catalog", dir / "catalog.ini"}, {{"CD64_ROM_DAT", dir / "broken.dat"}});
    ASSERT_EQ(going_on.status, 0) << going_on.out << going_on.err;
    EXPECT_NE(going_on.err.find(": going on without it\n"), std::string::npos) << going_on.err;
    EXPECT_EQ(game_folders_in(library()), std::vector<std::string>{catalogue_name});
}

// The folder is chosen by the header's CRCs and not by the name alone. The first cartridge stored
// takes the plain name, the second gets its CRCs added, and each later run has to find its own
// folder again even when a catalogue now offers another name.
TEST_F(GameNames, TwoCartridgesOfOneNameKeepFoldersOfTheirOwnAndEachIsFound) {
    // The same header title and game code: without a catalogue both are
    // "TEST IMAGE (NTIE)".
    bytes second = make_rom_image(1 << 20, 74);
    // The rest of the test tells the cartridges apart by these CRCs, so equal ones would make it
    // meaningless.
    ASSERT_NE(header_crc_text(second), header_crc_text(rom));
    std::string first_folder = "TEST IMAGE (NTIE)";
    std::string second_folder = "TEST IMAGE (NTIE) (CRC " + header_crc_text(second) + ")";

    // No catalogue is passed here, so the save type has to be given by the switch.
    ASSERT_EQ(backup({"save", "--save", "sram"}).status, 0);
    write_file(device + "/cartridge.bin", second);
    write_file(device + "/sram.bin", pattern_bytes(N64_SRAM_BYTES, 75));
    program_result other = backup({"save", "--save", "sram", "--json"});
    ASSERT_EQ(other.status, 0) << other.out << other.err;
    EXPECT_EQ(json::parse(other.out)["folder"], library() + "/" + second_folder);
    EXPECT_EQ(game_folders_in(library()), (std::vector<std::string>{first_folder, second_folder}));

    // Each cartridge goes on into its own folder, whatever it is named now:
    // the first, which a catalogue now names, back in the CD64.
    write_file(device + "/cartridge.bin", rom);
    write_file(device + "/sram.bin", pattern_bytes(N64_SRAM_BYTES, 76));
    // Versions are named by the second in which they were read; waiting gives the next one a time
    // of its own.
    wait_for_next_second();
    program_result again = backup({"save", "--catalog", dir / "catalog.ini"});
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(game_folders_in(library()), (std::vector<std::string>{first_folder, second_folder}));
    EXPECT_EQ(files_in(library() + "/" + first_folder + "/saves").size(), 2u);
    EXPECT_EQ(files_in(library() + "/" + second_folder + "/saves").size(), 1u);

    program_result both = backup({"list", "TEST"});
    ASSERT_EQ(both.status, 0) << both.out;
    // The first folder's name is also the start of the second's, so without the line end the
    // second's line alone would satisfy this search.
    EXPECT_NE(both.out.find(first_folder + "\n"), std::string::npos) << both.out;
    EXPECT_NE(both.out.find(second_folder + "\n"), std::string::npos) << both.out;
    // The whole name of one folder wins over its being the start of another: first_folder begins
    // both names, yet one game is listed. Without that rule the first cartridge could not be
    // singled out by name.
    program_result exact = backup({"list", first_folder, "--json"});
    ASSERT_EQ(exact.status, 0) << exact.out;
    json games = json::parse(exact.out)["games"];
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0]["folder"], first_folder);

    program_result unclear = backup({"restore", "TEST"});
    EXPECT_EQ(unclear.status, 1);
    EXPECT_EQ(unclear.out, "cd64-backup: TEST names 2 games; say more of the name:\n  " +
                               first_folder + "\n  " + second_folder + "\n");
    // The second cartridge back in: its version restored by its folder's name.
    write_file(device + "/cartridge.bin", second);
    write_file(device + "/sram.bin", pattern_bytes(N64_SRAM_BYTES, 77));
    wait_for_next_second();
    // This beginning fits the second folder alone. The save in the device, seed 77, is kept first
    // and is then the newest, but the version written is the one of seed 75, the newest from
    // before the run.
    program_result restored = backup({"restore", "TEST IMAGE (NTIE) (CRC"});
    ASSERT_EQ(restored.status, 0) << restored.out << restored.err;
    EXPECT_EQ(read_file(device + "/sram.bin"), pattern_bytes(N64_SRAM_BYTES, 75));
}

TEST_F(GameNames, AFolderWhoseManifestNamesNoCrcsIsKnownByItsRom) {
    ASSERT_EQ(backup({"save", "--save", "sram"}).status, 0);
    // A folder kept before the manifest named the header's CRCs.
    std::string manifest_path = library() + "/TEST IMAGE (NTIE)/manifest.json";
    json manifest = json::parse(read_text(manifest_path));
    // Erasing a key that is absent does nothing, so without this check the test could pass on a
    // manifest that never had CRCs to lose.
    ASSERT_TRUE(manifest.contains("crcs"));
    manifest.erase("crcs");
    write_text(manifest_path, manifest.dump(2) + "\n");
    bytes second = make_rom_image(1 << 20, 78);
    write_file(device + "/cartridge.bin", second);
    ASSERT_EQ(backup({"save", "--save", "sram"}).status, 0);
    // With no CRCs to compare, the folder still must not take in another cartridge of the same
    // title: the second one gets a folder of its own, not a further ROM and save in the first's.
    EXPECT_EQ(game_folders_in(library()),
              (std::vector<std::string>{"TEST IMAGE (NTIE)", "TEST IMAGE (NTIE) (CRC " +
                                                                 header_crc_text(second) + ")"}));
}

} // namespace
