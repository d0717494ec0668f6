// SPDX-License-Identifier: GPL-3.0-or-later
// cd64-rom verify, and the command line, run as a user would.

#include "rom/rom_command_line.h"
#include "rom/rom_facts.h"
#include "rom_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Drives the cd64-rom program from outside, on images built in memory, and compares its exit
// status and text. Small builders make a good image and damaged variants of it; each verify_case
// row pairs a builder with catalogue keys and the verdict they must give, and one parameterised
// test body writes the files, runs verify and compares the output. The remaining tests cover a run
// over two files, the help text against the command tables, the version and refused command lines.
// Builders run again wherever their bytes are needed, so the expected MD5s and CRCs rely on equal
// arguments giving equal bytes.
constexpr size_t mib = 1 << 20;

bytes good_image() {
    return make_rom_image(mib);
}

// The flip comes after the image is built, and 0x2345 lies past the header, so the header still
// holds the good image's CRCs while the bytes no longer agree with them. Rows that use this image
// can therefore expect crc_text in the verdict.
bytes one_byte_wrong() {
    bytes image = good_image();
    image[0x2345] ^= 0x10; // inside the checked area, as a dirty contact leaves it
    return image;
}

// Two whole copies end to end, 2 MiB in all, which is why the verdict without a catalogue says
// that the last 1048576 bytes repeat the first 1048576.
bytes overdumped() {
    bytes image = good_image();
    bytes dump = image;
    // The source is a second vector because inserting a vector's own range into itself is
    // undefined: growing it invalidates the iterators being read.
    dump.insert(dump.end(), image.begin(), image.end());
    return dump;
}

// As long as the good image but without an N64 header. The length matters: at this size the
// verdict still allows that it may be a dump and advises another one, while the short text file is
// told that it is no dump of a cartridge.
bytes not_an_image() {
    return pattern_bytes(mib, 4);
}

bytes text_bytes(const std::string& text) {
    return bytes(text.begin(), text.end());
}

// 0x800 is 2048 bytes, which ends before 0x1000, where the boot code's check starts, so there is
// nothing for the check to run over.
bytes too_short() {
    return make_rom_image(0x800);
}

struct verify_case {
    const char* name;
    // A function and not the bytes themselves: the image is built when the test body calls it, so
    // a row does not carry a megabyte around while the suite is listed and copied.
    std::function<bytes()> image;
    // The catalogue's entry for the good image's MD5 (as keys), or none; the
    // string NONE for no catalogue at all.
    std::vector<std::string> entry;
    // The exit status expected from the program: 0 for an OK verdict and 1 for a FAILED one.
    int status;
    // The first FILE in the text stands for the path of the dump, which is not known until the
    // scratch folder exists; the test body puts it in. IN and OUT are compared as they stand.
    std::string verdict; // the line after "FILE: "
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failing row would be shown as a dump of the struct's raw bytes.
void PrintTo(const verify_case& row, std::ostream* out) {
    *out << row.name;
}

class Verify : public ::testing::TestWithParam<verify_case> {};

// Compares the whole of standard output, so a row fails on an extra line or a changed word as well
// as on a wrong status. The rows thereby pin the exact wording that the program gives its user.
TEST_P(Verify, SaysWhichCheckFailedAndWhatToDo) {
    scratch_dir dir;
    write_file(dir / "dump.z64", GetParam().image());
    std::string catalogue = dir / "cat.ini";
    // Only a list that is exactly the one string NONE means no catalogue. An empty list would
    // still write a catalogue file.
    bool with_catalogue = GetParam().entry != std::vector<std::string>{"NONE"};
    // The first entry is keyed by the MD5 of the good image, not of the dump just written. A
    // byte-swapped dump is thus known only if verify hashes it in native order, and a damaged one
    // is not found by MD5. The second entry is the same for every row and names the doubled image
    // as [o1], which is what overdump_known gets back although its own key says [!].
    if (with_catalogue)
        write_text(catalogue, catalogue_entry_text(md5_hex(good_image()), GetParam().entry) +
                                  catalogue_entry_text(md5_hex(overdumped()),
                                                       {"GoodName=Test Image (U) [o1]"}));
    // Without a catalogue the variable still points at cat.ini, which was not written in that
    // case. That keeps a catalogue set up on the machine running the tests from changing the
    // verdict.
    program_result run =
        with_catalogue
            ? run_program(cd64_rom_path(), {"verify", "--catalog", catalogue, dir / "dump.z64"})
            : run_program(cd64_rom_path(), {"verify", dir / "dump.z64"},
                          {{"CD64_ROM_CATALOG", catalogue}});
    EXPECT_EQ(run.status, GetParam().status);
    std::string verdict = GetParam().verdict;
    // For example "--to z64 FILE OUT" becomes "--to z64 " + the dump's path + " OUT". FAILED does
    // not contain FILE, so the verdict's first word is not hit by the search.
    size_t at = verdict.find("FILE");
    // Most OK verdicts name no file, and replace would throw std::out_of_range if it were given
    // npos as its position.
    if (at != std::string::npos)
        verdict.replace(at, 4, dir / "dump.z64");
    EXPECT_EQ(run.out, dir / "dump.z64" + ": " + verdict + "\n");
}

const std::string dump_again = "clean the cartridge's contacts and dump it again";
// The CRC pair in the good image's header. Rows that flip a bit outside those fields or cut the
// file after them expect this same text, since the stored pair is unchanged.
const std::string crc_text = header_crc_text(good_image());

// Several rows fix which finding wins when more than one applies. A known dump in little-endian
// order still fails, because it will not start; a little-endian dump with a wrong byte is told
// about the bad dump first; a header mismatch fails although a catalogue is there. In
// known_boot_code_other_check the stored CRCs do not match the 6103 check, so the verdict shows
// both pairs, the second computed in the row. Row names become test names, so each must be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Dumps, Verify,
    ::testing::Values(
        verify_case{.name = "known_good",
                    .image = good_image,
                    .entry = {"GoodName=Test Image (U) [!]"},
                    .status = 0,
                    .verdict = "OK: header CRCs match (6102), a known dump: Test Image (U) [!]"},
        verify_case{.name = "known_good_byte_swapped",
                    .image = [] { return in_order(good_image(), n64_byte_order::byte_swapped); },
                    .entry = {"GoodName=Test Image (U) [!]"},
                    .status = 0,
                    .verdict = "OK: header CRCs match (6102), a known dump: Test Image (U) [!]"},
        verify_case{.name = "known_good_little_endian",
                    .image = [] { return in_order(good_image(), n64_byte_order::little_endian); },
                    .entry = {"GoodName=Test Image (U) [!]"},
                    .status = 1,
                    .verdict = "FAILED: a little-endian (.n64) image, which will not start: "
                               "cd64-rom convert --to z64 FILE OUT"},
        verify_case{.name = "little_endian_no_catalogue",
                    .image = [] { return in_order(good_image(), n64_byte_order::little_endian); },
                    .entry = {"NONE"},
                    .status = 1,
                    .verdict = "FAILED: a little-endian (.n64) image, which will not start: "
                               "cd64-rom convert --to z64 FILE OUT"},
        verify_case{
            .name = "little_endian_bad_dump_told_first",
            .image = [] { return in_order(one_byte_wrong(), n64_byte_order::little_endian); },
            .entry = {"NONE"},
            .status = 1,
            .verdict = "FAILED: the header CRCs " + crc_text +
                       " are no boot code's check of the bytes: a bad dump; " + dump_again},
        verify_case{.name = "no_catalogue",
                    .image = good_image,
                    .entry = {"NONE"},
                    .status = 0,
                    .verdict = "OK: header CRCs match (6102); only the header was checked, with no "
                               "catalogue to know the MD5 by"},
        verify_case{
            .name = "bad_dump_name",
            .image = good_image,
            .entry = {"GoodName=Test Image (U) [b1]"},
            .status = 1,
            .verdict = "FAILED: the catalogue knows it as Test Image (U) [b1] ([b] bad dump): " +
                       dump_again},
        verify_case{.name = "hack_name",
                    .image = good_image,
                    .entry = {"GoodName=Test Image (U) [h2C]"},
                    .status = 1,
                    .verdict = "FAILED: the catalogue knows it as Test Image (U) [h2C] ([h] hack): "
                               "a changed image, not the cartridge's own bytes"},
        verify_case{
            .name = "trainer_name",
            .image = good_image,
            .entry = {"GoodName=Test Image (U) [t1]"},
            .status = 1,
            .verdict = "FAILED: the catalogue knows it as Test Image (U) [t1] ([t] trainer): a "
                       "changed image with cheats, not the cartridge's own bytes"},
        verify_case{.name = "fixed_name",
                    .image = good_image,
                    .entry = {"GoodName=Test Image (U) [f1]"},
                    .status = 1,
                    .verdict = "FAILED: the catalogue knows it as Test Image (U) [f1] ([f] fixed): "
                               "a changed image, not the cartridge's own bytes"},
        verify_case{
            .name = "overdump_known",
            .image = overdumped,
            .entry = {"GoodName=Test Image (U) [!]"},
            .status = 1,
            .verdict = "FAILED: the catalogue knows it as Test Image (U) [o1] ([o] overdump): trim "
                       "the overdump: cd64-rom convert --trim --to z64 IN OUT"},
        verify_case{.name = "header_mismatch",
                    .image = one_byte_wrong,
                    .entry = {"GoodName=Test Image (U) [!]"},
                    .status = 1,
                    .verdict = "FAILED: the header CRCs " + crc_text +
                               " are no boot code's check of the bytes: a bad dump; " + dump_again},
        verify_case{
            .name = "known_boot_code_other_check",
            .image = [] { return make_rom_image(mib, 5, cic_chip::cic_6103, cic_chip::cic_6102); },
            .entry = {"NONE"},
            .status = 1,
            .verdict =
                "FAILED: the header CRCs " +
                header_crc_text(make_rom_image(mib, 5, cic_chip::cic_6103, cic_chip::cic_6102)) +
                " differ from the 6103 boot code's check of the bytes, " +
                crc_pair_text(n64_compute_header_crcs(make_rom_image(mib, 5, cic_chip::cic_6103,
                                                                     cic_chip::cic_6102),
                                                      cic_chip::cic_6103)) +
                ": a bad dump; " + dump_again},
        verify_case{.name = "unknown_md5_same_crcs",
                    .image =
                        [] {
                            bytes image = good_image();
                            // 0x30 is in the header, ahead of 0x1000 where the check starts, so
                            // the CRCs still match and only the MD5 changes. The entry's CRC key
                            // then lets verify name the dump that this one differs from.
                            image[0x30] ^= 1;
                            return image;
                        },
                    .entry = {"GoodName=Test Image (U) [!]", "CRC=" + crc_text},
                    .status = 1,
                    .verdict = "FAILED: its MD5 is not in the catalogue, and the bytes differ from "
                               "the known dump of Test Image (U) [!] with these header CRCs "
                               "(another revision, a hack or a bad dump); " +
                               dump_again},
        verify_case{.name = "unknown_image",
                    .image = [] { return make_rom_image(mib, 77); },
                    .entry = {"GoodName=Test Image (U) [!]"},
                    .status = 1,
                    .verdict = "FAILED: its MD5 is in no entry of the catalogue, nor are its "
                               "header CRCs: an unknown image; " +
                               dump_again + " to see whether the bytes stay the same"},
        verify_case{
            .name = "overdump_without_catalogue",
            .image = overdumped,
            .entry = {"NONE"},
            .status = 1,
            .verdict = "FAILED: an overdump: the last 1048576 bytes repeat the first 1048576; trim "
                       "the overdump: cd64-rom convert --trim --to z64 FILE OUT"},
        verify_case{.name = "not_an_image_as_long_as_a_cartridge",
                    .image = not_an_image,
                    .entry = {"NONE"},
                    .status = 1,
                    .verdict = "FAILED: not an N64 ROM image (its first bytes are no N64 "
                               "header's); if it is a dump, " +
                               dump_again},
        verify_case{.name = "text_file",
                    .image = [] { return text_bytes("GoodName=Not an image\n"); },
                    .entry = {"NONE"},
                    .status = 1,
                    .verdict = "FAILED: not an N64 ROM image (its first bytes are no N64 "
                               "header's): not a dump of a cartridge"},
        verify_case{.name = "too_short",
                    .image = too_short,
                    .entry = {"NONE"},
                    .status = 1,
                    .verdict = "FAILED: 2048 bytes, too short for an N64 image (the boot code's "
                               "check starts at 0x1000): a file cut short; copy it or dump the "
                               "cartridge again"},
        verify_case{.name = "cut_short_past_the_boot_code",
                    .image =
                        [] {
                            bytes image = good_image();
                            // 0x8000 is 32768 bytes: past the start of the check, so the CRCs are
                            // compared and fail, yet below the 1048576 of the smallest cartridge.
                            // That length turns the advice from a bad dump into a file cut short.
                            image.resize(0x8000);
                            return image;
                        },
                    .entry = {"GoodName=Test Image (U) [!]"},
                    .status = 1,
                    .verdict = "FAILED: the header CRCs " + crc_text +
                               " are no boot code's check of the bytes; 32768 bytes, shorter than "
                               "any cartridge (1048576): a file cut short; copy it or dump the "
                               "cartridge again"},
        verify_case{.name = "cut_short_in_the_header",
                    .image =
                        [] {
                            bytes image = good_image();
                            // 0x30 is 48 bytes, so not even the header is whole. The verdict must
                            // come from the length alone, with or without a catalogue.
                            image.resize(0x30);
                            return image;
                        },
                    .entry = {"GoodName=Test Image (U) [!]"},
                    .status = 1,
                    .verdict = "FAILED: 48 bytes, too short for an N64 image (the boot code's "
                               "check starts at 0x1000): a file cut short; copy it or dump the "
                               "cartridge again"}),
    [](const auto& row) { return std::string(row.param.name); });

// The good file comes first and the bad one second, and both lines are looked for, so a run that
// stopped early or reported only failures would not pass.
TEST(VerifyFiles, OneFailedFileFailsTheRunAndEachGetsItsLine) {
    scratch_dir dir;
    write_file(dir / "good.z64", good_image());
    write_file(dir / "bad.z64", one_byte_wrong());
    // none.ini is not written, which makes the program report the missing catalogue on standard
    // error while the verdicts stay on standard output.
    program_result run = run_program(cd64_rom_path(), {"verify", dir / "good.z64", dir / "bad.z64"},
                                     {{"CD64_ROM_CATALOG", dir / "none.ini"}});
    EXPECT_EQ(run.status, 1);
    // Only the start of each line is looked for here; the full wording is held by the rows of
    // Verify.
    EXPECT_NE(run.out.find(dir / "good.z64: OK: "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(dir / "bad.z64: FAILED: "), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("no catalogue at"), std::string::npos);
}

// Every subcommand and option on a line of its own, starting with it, from
// the tables: what shell completion reads.
TEST(Cd64RomHelp, ListsEveryCommandAndOptionFromTheirTables) {
    program_result help = run_program(cd64_rom_path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    std::vector<std::string> starts;
    std::istringstream lines(help.out);
    // Keeps the first word of each line. On a line without a space find gives npos, and substr
    // then takes the whole line.
    for (std::string line; std::getline(lines, line);)
        starts.push_back(line.substr(0, line.find(' ')));
    auto listed = [&](const std::string& word) {
        return std::find(starts.begin(), starts.end(), word) != starts.end();
    };
    // Looping over the program's own tables means that a command or option added there must also
    // start a line of the help, without a change to this test.
    for (const auto& row : rom_subcommands)
        EXPECT_TRUE(listed(row.name)) << row.name << " in:\n" << help.out;
    for (const auto& row : rom_options)
        EXPECT_TRUE(listed(row.name)) << row.name << " in:\n" << help.out;
    // The leading newline ties each match to the start of a line, and the closing space shows that
    // the value's name ends there.
    for (const char* line : {"\n--catalog FILE ", "\n--to z64|v64|n64 "})
        EXPECT_NE(help.out.find(line), std::string::npos) << line;
}

TEST(Cd64RomHelp, VersionIsTheProjectsVersion) {
    program_result version = run_program(cd64_rom_path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    // The literals are joined at compile time, so CD64_VERSION has to be a macro that expands to a
    // string literal.
    EXPECT_EQ(version.out, "cd64-rom " CD64_VERSION "\n");
}

TEST(Cd64RomHelp, BadCommandLinesSayWhyAndFail) {
    // Each entry holds the arguments after the program's name and the first line that must appear
    // on standard error. Several pin a more helpful reason than "unknown": --json is a real option
    // in the wrong place, and --to a real option of another command.
    const std::pair<std::vector<std::string>, std::string> bad[] = {
        {{}, "cd64-rom: say what to do: info, verify or convert\n"},
        {{"show", "x"}, "cd64-rom: 'show' is not a command: say info, verify or convert\n"},
        {{"-h"}, "cd64-rom: there is no option -h: say info, verify or convert, or --help\n"},
        {{"--json", "info", "x"},
         "cd64-rom: --json comes after the command (info, verify or convert)\n"},
        {{"info"}, "cd64-rom: info needs at least one FILE\n"},
        {{"info", "--to", "z64", "x"}, "cd64-rom: info does not take --to, which is for convert\n"},
        {{"verify", "--json", "x"}, "cd64-rom: verify does not take --json, which is for info\n"},
        {{"convert", "--catalog", "c", "a", "b"},
         "cd64-rom: convert does not take --catalog, which is for info and verify\n"},
        {{"info", "--colour", "x"}, "cd64-rom: there is no option --colour\n"},
        {{"convert", "a", "b"}, "cd64-rom: convert needs --to z64, v64 or n64\n"},
        {{"convert", "--to", "rom", "a", "b"}, "cd64-rom: --to takes z64, v64 or n64, not 'rom'\n"},
        {{"convert", "--to", "z64", "a"}, "cd64-rom: convert takes two files, IN and OUT\n"},
        {{"info", "--catalog"}, "cd64-rom: --catalog needs FILE after it\n"},
        {{"--version", "info"}, "cd64-rom: --version stands alone, with nothing after it\n"},
    };
    // All entries run in one test, and EXPECT carries on after a failure, so the message is added
    // to the status check to tell which entry failed.
    for (const auto& [args, message] : bad) {
        program_result run = run_program(cd64_rom_path(), args);
        EXPECT_EQ(run.status, 1) << message;
        // rfind with position 0 can match only at the very start, so this tests for a prefix: more
        // text may follow the message, but nothing may come before it.
        EXPECT_EQ(run.err.rfind(message, 0), 0u) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

} // namespace
