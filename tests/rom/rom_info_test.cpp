// SPDX-License-Identifier: GPL-3.0-or-later
// cd64-rom info, run as a user would.

#include "rom_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Runs the info command on synthetic images and looks for expected lines in its report, its JSON
// and its error messages. A test writes an image, and often a small catalogue keyed by that
// image's MD5, into a scratch folder, then runs the program through the info helper. Expected
// digests and header words are computed from the native image, while the file on disk may be in
// another order or longer. Tests that are not about the catalogue point the program at one that
// does not exist, so that a catalogue installed on the machine cannot change the result.
constexpr size_t mib = 1 << 20;

// What the run sees when no catalogue is there: the variable names a file
// that is not.
environment without_catalogue(const scratch_dir& dir) {
    // No test may create none.ini in its folder, or this would stop meaning "no catalogue".
    return {{"CD64_ROM_CATALOG", dir / "none.ini"}};
}

// Puts the subcommand in front of the arguments. env can stay empty when the catalogue is named by
// --catalog.
program_result info(const std::vector<std::string>& args, const environment& env = {}) {
    std::vector<std::string> all = {"info"};
    all.insert(all.end(), args.begin(), args.end());
    return run_program(cd64_rom_path(), all, env);
}

// line is the value expected after the "byte order:" label, without the newline; name becomes part
// of the test's name, so it must be unique and hold letters, digits and underscores alone.
struct order_case {
    const char* name;
    n64_byte_order order;
    std::string line;
};

// Lets GoogleTest show a failing row by its name; it is looked up in the namespace of order_case
// and must stay there.
void PrintTo(const order_case& row, std::ostream* out) {
    *out << row.name;
}

class InfoOfEachOrder : public ::testing::TestWithParam<order_case> {};

// The file is stored in the row's order, yet title, code, header words and MD5 must be those of
// the native image: the report describes the game, whatever order the dump is in.
TEST_P(InfoOfEachOrder, TellsTheOrderAndReadsTheNativeImage) {
    scratch_dir dir;
    bytes native = make_rom_image(mib);
    write_file(dir / "game", in_order(native, GetParam().order));
    program_result shown = info({dir / "game"}, without_catalogue(dir));
    ASSERT_EQ(shown.status, 0) << shown.err;
    // Values start at column 13, so the spaces after a label are part of what is tested. 1048576
    // bytes times 8 bits is 8 Mbit. The stored and computed header words are the same text because
    // the image was built with the right ones.
    const std::string expected_lines[] = {
        "byte order:  " + GetParam().line + "\n",
        "size:        1048576 bytes, 8 Mbit\n",
        "title:       TEST IMAGE\n",
        "game code:   NTIE (N cartridge, game TI, E North America)\n",
        "version:     1\n",
        "header CRCs: " + header_crc_text(native) + ", computed " + header_crc_text(native) +
            " (6102, found by trying every boot code): match\n",
        "MD5:         " + md5_hex(native) + "\n",
    };
    // The lines are looked for one by one, so their order and any other lines in the report are
    // left open.
    for (const auto& line : expected_lines)
        EXPECT_NE(shown.out.find(line), std::string::npos) << line << "in:\n" << shown.out;
    // The boot code is filler here and its CRC-32 is not worked out by the test, so the match
    // stops before the digits.
    EXPECT_NE(shown.out.find("boot code:   unknown (CRC-32 "), std::string::npos) << shown.out;
}

// One row for each order; the four bytes shown are the same header word as it lies in the file, 80
// 37 12 40 when native.
INSTANTIATE_TEST_SUITE_P(Orders, InfoOfEachOrder,
                         ::testing::Values(order_case{.name = "native",
                                                      .order = n64_byte_order::native,
                                                      .line = "native (80 37 12 40)"},
                                           order_case{.name = "byte_swapped",
                                                      .order = n64_byte_order::byte_swapped,
                                                      .line = "byte-swapped (37 80 40 12)"},
                                           order_case{.name = "little_endian",
                                                      .order = n64_byte_order::little_endian,
                                                      .line = "little-endian (40 12 37 80)"}),
                         [](const auto& row) { return std::string(row.param.name); });

// A boot code the table names: its chip's check, not a guess.
TEST(Info, AKnownBootCodeNamesItsChipAndItsCheck) {
    scratch_dir dir;
    for (cic_chip chip : {cic_chip::cic_6103, cic_chip::cic_6105, cic_chip::cic_6106}) {
        const cic_row& row = cic_info(chip);
        // The chip is passed twice: first to give the image that chip's boot code, then to compute
        // the header words with its check. Were the two different, the check named by the boot
        // code would not match the words.
        bytes native = make_rom_image(mib, 5, chip, chip);
        write_file(dir / "game.z64", native);
        program_result shown = info({dir / "game.z64"}, without_catalogue(dir));
        char boot[64];
        std::snprintf(boot, sizeof boot, "boot code:   %s (CRC-32 %08X)\n", row.name,
                      row.boot_code_crc);
        EXPECT_NE(shown.out.find(boot), std::string::npos) << boot << "in:\n" << shown.out;
        // The brackets hold the chip's name alone. The words "found by trying every boot code"
        // belong to images whose boot code is unknown, as in the test above.
        std::string check = "header CRCs: " + header_crc_text(native) + ", computed " +
                            header_crc_text(native) + " (" + row.name + "): match\n";
        EXPECT_NE(shown.out.find(check), std::string::npos) << check << "in:\n" << shown.out;
    }
}

// The status is 1, but the report is still printed: a caller gets the size and digests of any
// readable file, and can tell from the status that one was no image.
TEST(Info, ANonImageStillGetsItsSizeAndDigestsAndFailsTheRun) {
    scratch_dir dir;
    bytes content = pattern_bytes(5000, 3);
    write_file(dir / "notes.txt", content);
    program_result shown = info({dir / "notes.txt"}, without_catalogue(dir));
    EXPECT_EQ(shown.status, 1) << shown.err;
    EXPECT_NE(shown.err.find("cd64-rom: " + dir / "notes.txt" + " is not an N64 ROM image\n"),
              std::string::npos)
        << shown.err;
    EXPECT_NE(shown.out.find("byte order:  not an N64 ROM image"), std::string::npos) << shown.out;
    // 5000 times 8 is 40000 bits; divided by 1048576 that is 0.038, shown as 0.04.
    EXPECT_NE(shown.out.find("size:        5000 bytes, 0.04 Mbit\n"), std::string::npos);
    // With no known order there is no native form to hash, so the digest is of the file's own
    // bytes and the line says so.
    EXPECT_NE(shown.out.find("MD5:         " + md5_hex(content) + " (of the bytes as they are)"),
              std::string::npos)
        << shown.out;
    // Header fields are left out, not filled with whatever lies at their offsets.
    EXPECT_EQ(shown.out.find("title:"), std::string::npos);
}

TEST(Info, AnImageShorterThanTheCheckedAreaHasNothingToCheck) {
    scratch_dir dir;
    // 0x800 is 2048 bytes: room for the header and title, but half of the 0x1000 the message
    // names.
    write_file(dir / "tiny.z64", make_rom_image(0x800));
    program_result shown = info({dir / "tiny.z64"}, without_catalogue(dir));
    // Being too short to check is not a failure: the file still counts as an image.
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.out.find("nothing to check: the image is shorter than 0x1000 bytes"),
              std::string::npos)
        << shown.out;
}

// One row of save advice: the catalogue keys given to the image and the lines the report must draw
// from them.
struct save_case {
    const char* name;
    std::vector<std::string> keys;
    std::vector<std::string> lines; // what follows "save:", one line each
    std::string restore;            // what follows "restore:"; empty for no such line
};

void PrintTo(const save_case& row, std::ostream* out) {
    *out << row.name;
}

// Carries no state of its own; the image, the catalogue and the folder are made anew for each row.
class SaveAdvice : public ::testing::TestWithParam<save_case> {};

// The catalogue entry is filed under the image's own MD5, so the lookup succeeds and the row's
// keys alone decide the advice.
TEST_P(SaveAdvice, NamesTheMemoryItsSizeAndTheSwitch) {
    scratch_dir dir;
    bytes native = make_rom_image(mib);
    write_file(dir / "game.z64", native);
    // The name is set for every row, so that the entry is seen to be found even when a row adds no
    // keys.
    std::vector<std::string> keys = {"GoodName=Test Image (U) [!]"};
    keys.insert(keys.end(), GetParam().keys.begin(), GetParam().keys.end());
    write_text(dir / "cat.ini", catalogue_entry_text(md5_hex(native), keys));
    program_result shown = info({"--catalog", dir / "cat.ini", dir / "game.z64"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(
        shown.out.find("catalogue:   Test Image (U) [!]\ntags:        [!] verified good dump\n"),
        std::string::npos)
        << shown.out;
    std::string expected;
    // The first line gets the label, later ones 13 spaces to reach the same column. For
    // eeprom_and_mempak this gives "save:" with the EEPROM line, then an indented mempak line.
    for (size_t i = 0; i < GetParam().lines.size(); ++i)
        expected += std::string(i ? "             " : "save:        ") + GetParam().lines[i] + "\n";
    EXPECT_NE(shown.out.find(expected), std::string::npos) << expected << "in:\n" << shown.out;
    // With no restore text expected, the label must be absent from the whole report, not just from
    // the line after the save.
    if (GetParam().restore.empty()) {
        EXPECT_EQ(shown.out.find("restore:"), std::string::npos) << shown.out;
    } else {
        // Joined to the save lines in one search, so the restore line must come straight after
        // them.
        EXPECT_NE(shown.out.find(expected + "restore:     " + GetParam().restore + "\n"),
                  std::string::npos)
            << shown.out;
    }
}

// The catalogue writes "4KB" where the report says 4 Kbit: 4096 bits are 512 bytes, and 16 Kbit
// are 2048 in the same way. The flash row is the one with a restore line. "none" and "unsaid" must
// stay apart: keys that say there is no save give "nothing to back up", while missing keys give no
// such promise.
INSTANTIATE_TEST_SUITE_P(
    SaveTypes, SaveAdvice,
    ::testing::Values(
        save_case{.name = "eeprom_4kbit",
                  .keys = {"SaveType=Eeprom 4KB"},
                  .lines = {"EEPROM 4 Kbit, 512 bytes: cd64 -saveeep FILE"},
                  .restore = {}},
        save_case{.name = "eeprom_16kbit",
                  .keys = {"SaveType=Eeprom 16KB"},
                  .lines = {"EEPROM 16 Kbit, 2048 bytes: cd64 -saveeep FILE"},
                  .restore = {}},
        save_case{.name = "sram",
                  .keys = {"SaveType=SRAM"},
                  .lines = {"SRAM 256 Kbit, 32768 bytes: cd64 -savesram FILE"},
                  .restore = {}},
        save_case{.name = "flash",
                  .keys = {"SaveType=Flash RAM"},
                  .lines = {"flash 1 Mbit, 131072 bytes: cd64 -saveflash FILE"},
                  .restore = "cd64 -loadflash FILE restores it into the CD64's SRAM, which "
                             "emulates flash for a ROM the CD64 runs; it never writes the "
                             "cartridge's flash chip"},
        save_case{.name = "mempak_only",
                  .keys = {"SaveType=None", "Mempak=Yes"},
                  .lines = {"mempak in controller 1 to 4, 32768 bytes: cd64 -savemem1 FILE "
                            "(-savemem2 to -savemem4 for controllers 2 to 4)"},
                  .restore = {}},
        save_case{.name = "eeprom_and_mempak",
                  .keys = {"SaveType=Eeprom 4KB", "Mempak=Yes"},
                  .lines = {"EEPROM 4 Kbit, 512 bytes: cd64 -saveeep FILE",
                            "mempak in controller 1 to 4, 32768 bytes: cd64 -savemem1 FILE "
                            "(-savemem2 to -savemem4 for controllers 2 to 4)"},
                  .restore = {}},
        save_case{.name = "none",
                  .keys = {"SaveType=None", "Mempak=No"},
                  .lines = {"nothing to back up"},
                  .restore = {}},
        save_case{
            .name = "unsaid", .keys = {}, .lines = {"the catalogue does not say"}, .restore = {}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(InfoCatalogue, AnEntryTakesWhatItDoesNotSetFromItsRefMd5) {
    scratch_dir dir;
    bytes native = make_rom_image(mib);
    write_file(dir / "game.z64", native);
    // 32 digits, the length of an MD5; it serves as a key for the second entry, and no file in the
    // test needs to have it.
    std::string base(32, 'A');
    // The first entry sets its name and the reference; save type, rumble and players stand in the
    // second alone.
    write_text(
        dir / "cat.ini",
        catalogue_entry_text(md5_hex(native), {"GoodName=Test Image (U) [t1]", "RefMD5=" + base}) +
            catalogue_entry_text(
                base, {"GoodName=Test Image (U) [!]", "SaveType=SRAM", "Rumble=Yes", "Players=2"}));
    program_result shown = info({"--catalog", dir / "cat.ini", dir / "game.z64"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    // The name and its tag come from the image's own entry, [t1] and not [!], so what an entry
    // sets wins over what it refers to. The last three lines can come only from the referenced
    // entry.
    for (const char* line : {"catalogue:   Test Image (U) [t1]\n", "tags:        [t] trainer\n",
                             "save:        SRAM 256 Kbit, 32768 bytes: cd64 -savesram FILE\n",
                             "accessories: rumble pak\n", "players:     2\n"})
        EXPECT_NE(shown.out.find(line), std::string::npos) << line << "in:\n" << shown.out;
}

// The catalogue knows the MD5 of one copy, while the file holds four, so a lookup by the whole
// file's MD5 finds nothing. The report must name both the overdump and the part that matched.
TEST(InfoCatalogue, AnOverdumpIsFoundByItsTrimmedMd5) {
    scratch_dir dir;
    bytes cartridge = make_rom_image(mib);
    bytes dump;
    for (int copy = 0; copy < 4; ++copy)
        dump.insert(dump.end(), cartridge.begin(), cartridge.end());
    write_file(dir / "dump.z64", dump);
    write_text(dir / "cat.ini",
               catalogue_entry_text(md5_hex(cartridge), {"GoodName=Test Image (U) [!]"}));
    program_result shown = info({"--catalog", dir / "cat.ini", dir / "dump.z64"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    // Four copies are 4194304 bytes; less the first 1048576, that leaves 3145728.
    EXPECT_NE(shown.out.find("overdump:    the last 3145728 bytes repeat the first 1048576\n"),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find(
                  "catalogue:   Test Image (U) [!] (the first 1048576 bytes: an overdump of it)\n"),
              std::string::npos)
        << shown.out;
}

TEST(InfoCatalogue, AnEntryWithTheHeaderCrcsButAnotherMd5IsNamed) {
    scratch_dir dir;
    bytes native = make_rom_image(mib);
    write_file(dir / "game.z64", native);
    // The entry's MD5 is made up and cannot be expected to match, but its CRC key holds the
    // image's real header words. That leaves the header words as the way to the entry.
    write_text(dir / "cat.ini",
               catalogue_entry_text(std::string(32, 'B'), {"GoodName=Test Image (E) [!]",
                                                           "CRC=" + header_crc_text(native)}));
    program_result shown = info({"--catalog", dir / "cat.ini", dir / "game.z64"});
    // The entry is named as a near match, and the text says outright that the bytes differ, so it
    // cannot be taken for an identification.
    EXPECT_NE(shown.out.find("catalogue:   no entry has this MD5; Test Image (E) [!] has these "
                             "header CRCs, and the bytes differ from its known dump (another "
                             "revision, a hack or a bad dump)\n"),
              std::string::npos)
        << shown.out;
}

TEST(InfoCatalogue, AMissingOneIsSaidOnceAndTheWorkGoesOn) {
    scratch_dir dir;
    // Different seeds give the two files different filler, so they are two distinct images.
    write_file(dir / "a.z64", make_rom_image(mib, 1));
    write_file(dir / "b.z64", make_rom_image(mib, 2));
    program_result shown =
        info({dir / "a.z64", dir / "b.z64"}, {{"CD64_ROM_CATALOG", dir / "none.ini"}});
    EXPECT_EQ(shown.status, 0);
    // Standard error is compared whole: with two files in the run, a notice for each would fail
    // here.
    EXPECT_EQ(shown.err, "cd64-rom: no catalogue at " + dir / "none.ini" +
                             " (install mupen64plus-data, or name one with --catalog FILE or "
                             "$CD64_ROM_CATALOG): going on without it\n");
    EXPECT_NE(shown.out.find("file:        " + dir / "a.z64"), std::string::npos);
    // The two line breaks are the blank line that parts one file's report from the next.
    EXPECT_NE(shown.out.find("\n\nfile:        " + dir / "b.z64"), std::string::npos);
    // Without a catalogue the label is left out altogether.
    EXPECT_EQ(shown.out.find("catalogue:"), std::string::npos);
}

// One named by --catalog is what the user asked for: without it the run
// stops before any file. Found through the variable or at Debian's path, it
// is said once and the work goes on.
TEST(InfoCatalogue, OneThatIsNoIniIsAnErrorWhenNamedAndANoticeOtherwise) {
    scratch_dir dir;
    write_file(dir / "a.z64", make_rom_image(mib, 1));
    // The section and the name are well formed; the third line has no "=" and is the one the
    // messages must point to.
    write_text(dir / "cat.ini", "[" + std::string(32, 'C') + "]\nGoodName=x\nno equals sign\n");
    program_result named = info({"--catalog", dir / "cat.ini", dir / "a.z64"});
    EXPECT_EQ(named.status, 1);
    // Empty output shows that the run stopped before it reported on a.z64, which is itself a good
    // image.
    EXPECT_EQ(named.out, "");
    EXPECT_EQ(named.err, "cd64-rom: the catalogue " + dir / "cat.ini" +
                             " cannot be used, line 3 is not INI\n");
    // The same broken file, now found through the variable: status 0, the same reason with "going
    // on without it" added, and the report still follows.
    program_result found = info({dir / "a.z64"}, {{"CD64_ROM_CATALOG", dir / "cat.ini"}});
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.err, "cd64-rom: the catalogue " + dir / "cat.ini" +
                             " cannot be used, line 3 is not INI: going on without it\n");
    EXPECT_NE(found.out.find("title:       TEST IMAGE"), std::string::npos);
}

TEST(InfoCatalogue, AMissingOneNamedByTheOptionIsAnError) {
    scratch_dir dir;
    write_file(dir / "a.z64", make_rom_image(mib, 1));
    // Both commands take --catalog and must answer alike. run_program is called directly because
    // the info helper fixes the subcommand.
    for (const char* command : {"info", "verify"}) {
        program_result run =
            run_program(cd64_rom_path(), {command, "--catalog", dir / "none.ini", dir / "a.z64"});
        EXPECT_EQ(run.status, 1) << command;
        EXPECT_EQ(run.out, "") << command;
        EXPECT_EQ(run.err,
                  "cd64-rom: no catalogue at " + dir / "none.ini" + " (named by --catalog)\n")
            << command;
    }
}

// One image and one file that is none, so both shapes of the object are seen in a single run.
TEST(InfoJson, IsOneObjectALineWithTheSameFacts) {
    scratch_dir dir;
    bytes native = make_rom_image(mib);
    write_file(dir / "a.v64", in_order(native, n64_byte_order::byte_swapped));
    // Three bytes, fewer than the four of a header's first word: the report must show those it has
    // and read no further.
    write_file(dir / "b.bin", bytes{1, 2, 3});
    program_result shown = info({"--json", dir / "a.v64", dir / "b.bin"}, without_catalogue(dir));
    EXPECT_EQ(shown.status, 1); // b.bin is no image
    // The first line break ends the first object; what follows it is the second, with its own line
    // break still on, which the last check relies on.
    size_t newline = shown.out.find('\n');
    ASSERT_NE(newline, std::string::npos);
    std::string first = shown.out.substr(0, newline);
    std::string second = shown.out.substr(newline + 1);
    EXPECT_EQ(first.front(), '{');
    EXPECT_EQ(first.back(), '}');
    // The image is stored as v64, so the order and first bytes are those of the file, while MD5
    // and header words are the native image's. Sizes are bare numbers and match is a bare true,
    // not quoted text.
    for (const std::string& part :
         {std::string("\"byte_order\":{\"order\":\"v64\",\"first_bytes\":\"37 80 40 12\"}"),
          std::string("\"size\":1048576"), std::string("\"title\":\"TEST IMAGE\""),
          "\"md5\":\"" + md5_hex(native) + "\"",
          "\"header_crcs\":{\"stored\":\"" + header_crc_text(native) + "\",\"computed\":\"" +
              header_crc_text(native) + "\",\"chip\":\"6102\",\"match\":true}"})
        EXPECT_NE(first.find(part), std::string::npos) << part << " in " << first;
    // An unknown order is null, not a left-out key, so a reader finds byte_order in both objects.
    EXPECT_NE(second.find("\"byte_order\":{\"order\":null,\"first_bytes\":\"01 02 03\"}"),
              std::string::npos)
        << second;
    EXPECT_EQ(second.back(), '\n');
}

// The folder and the missing file come before the good image, so its report proves that the run
// went on past both failures. The status is still 1, as one unreadable argument is enough for
// that.
TEST(Info, AFileThatCannotBeReadIsNamedAndTheOthersStillShown) {
    scratch_dir dir;
    write_file(dir / "a.z64", make_rom_image(mib));
    program_result shown =
        info({dir.path(), dir / "missing", dir / "a.z64"}, without_catalogue(dir));
    EXPECT_EQ(shown.status, 1);
    // The messages are searched for one at a time, so the order in which they appear is left open.
    EXPECT_NE(shown.err.find("cd64-rom: " + dir.path() +
                             " cannot be read: it is not a regular file (a folder, FIFO, device "
                             "or socket)\n"),
              std::string::npos)
        << shown.err;
    EXPECT_NE(shown.err.find("cd64-rom: " + dir / "missing" +
                             " cannot be read: it cannot be opened: No such file or directory\n"),
              std::string::npos)
        << shown.err;
    EXPECT_NE(shown.out.find("title:       TEST IMAGE"), std::string::npos);
}

} // namespace
