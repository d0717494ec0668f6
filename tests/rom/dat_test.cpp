// SPDX-License-Identifier: GPL-3.0-or-later
// DAT files of dump names (the Logiqx XML layout No-Intro writes), built
// here from the layout: what is read of them, what is refused and where,
// and how info and verify use their names beside the emulator catalogue.

#include "rom/rom_dat.h"
#include "rom_image.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Tests the reader of DAT files at two levels. The first half calls parse_dat, find_in_dat,
// names_a_dat and load_dat directly, on text built in memory or paths in a scratch folder. The
// second half, on the DatRun fixture, runs the cd64-rom program and compares its exit status and
// output. There a DAT and an emulator catalogue describe the same image under different names, so
// the printed name shows which one was used. Line numbers in the expected messages follow the
// layout dat_text writes, so a change to that layout changes them too.
constexpr size_t mib = 1 << 20;

// The attributes of an image's rom line, its digests as it has them.
std::string rom_attributes(const bytes& native, const std::string& extra = "") {
    // Size and MD5 are the image's own, while crc and sha1 are the same for any image. A match in
    // the program tests therefore cannot rest on those two. The text in extra goes straight after
    // the closing quote of sha1, so it has to begin with a space.
    return "size=\"" + std::to_string(native.size()) + "\" crc=\"0A1B2C3D\" md5=\"" +
           md5_hex(native) + "\" sha1=\"" + std::string(40, 'e') + "\"" + extra;
}

// One is in lower case and the other in upper case, so that a lookup in the opposite case shows
// that case does not matter on either side.
const std::string md5_a(32, 'a'), md5_b(32, 'B');

// Three roms cover three shapes: one with every attribute, one with an MD5 alone and one with a
// CRC alone. An absent attribute is no error, and the absent size reads as null rather than 0.
TEST(Dat, EachGameAndRomIsKeptAndFoundByItsMd5) {
    rom_dat dat;
    std::string why;
    ASSERT_TRUE(
        parse_dat(dat_text({{.name = "Game A (USA)",
                             .roms = {{.name = "Game A (USA).z64",
                                       .attributes = "size=\"8388608\" crc=\"3ce60709\" md5=\"" +
                                                     md5_a + "\" sha1=\"" + std::string(40, 'f') +
                                                     "\" status=\"verified\""}}},
                            {.name = "Game B (Europe) (En,Fr,De)",
                             .roms = {{.name = "b.z64", .attributes = "md5=\"" + md5_b + "\""}}},
                            {.name = "Game C (Japan)",
                             .roms = {{.name = "c.z64", .attributes = "crc=\"12345678\""}}}}),
                  dat, why))
        << why;
    EXPECT_EQ(dat.name, "Nintendo - Nintendo 64");
    ASSERT_EQ(dat.games.size(), 3u);
    EXPECT_EQ(dat.games[0].line, 8u); // after the prologue and header
    const dat_rom& a = dat.games[0].roms.at(0);
    EXPECT_EQ(a.name, "Game A (USA).z64");
    EXPECT_EQ(a.size, 8388608u);
    // Digests are kept in upper case however the file writes them: 3ce60709 becomes 3CE60709. The
    // MD5 and SHA-1 below follow the same rule.
    EXPECT_EQ(a.crc, "3CE60709");
    EXPECT_EQ(a.md5, std::string(32, 'A'));
    EXPECT_EQ(a.sha1, std::string(40, 'F'));
    EXPECT_EQ(a.status, "verified");
    auto found = find_in_dat(dat, md5_a);
    ASSERT_TRUE(found);
    // Addresses are compared, not contents: a find points into dat.games and dat.games[0].roms, so
    // it is good only while dat lives and its vectors are left alone.
    EXPECT_EQ(found->game, &dat.games[0]);
    EXPECT_EQ(found->rom, &a);
    // The file has this MD5 as 32 capital B, and it is asked for in lower case.
    ASSERT_TRUE(find_in_dat(dat, std::string(32, 'b')));
    EXPECT_EQ(find_in_dat(dat, std::string(32, 'b'))->game->name, "Game B (Europe) (En,Fr,De)");
    EXPECT_FALSE(dat.games[1].roms[0].size);
    EXPECT_FALSE(find_in_dat(dat, std::string(32, 'C')));
    EXPECT_EQ(dat.by_md5.size(), 2u); // the rom without an MD5 is kept, and found by none
}

TEST(Dat, NothingOfTheDtdIsFetchedOrExpanded) {
    rom_dat dat;
    std::string why;
    // Expanded, c would be 16 times b, which is 16 times a, which is 16 letters: 4096 characters
    // from one reference. The file entity would read a file of the machine running the test.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n"
                         "<!ENTITY a \"aaaaaaaaaaaaaaaa\">\n"
                         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
                         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
                         "<!ENTITY file SYSTEM \"file:///etc/passwd\">\n]>\n"
                         "<datafile><game name=\"&c;&file; &amp; &#233;\"/></datafile>\n";
    ASSERT_TRUE(parse_dat(laughs, dat, why)) << why;
    ASSERT_EQ(dat.games.size(), 1u);
    // References to entities the DTD declares stay as the text they were written as. The
    // predefined &amp; and the character reference &#233; are still decoded, the latter to the two
    // UTF-8 bytes C3 A9.
    EXPECT_EQ(dat.games[0].name, "&c;&file; & \xC3\xA9");
}

// The name becomes part of the test's name, text is the whole DAT handed to the parser, and why is
// the exact message expected, line number included.
struct dat_refusal_case {
    const char* name;
    std::string text;
    std::string why;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing row would be printed as raw bytes.
void PrintTo(const dat_refusal_case& row, std::ostream* out) {
    *out << row.name;
}

class DatRefusal : public ::testing::TestWithParam<dat_refusal_case> {};

TEST_P(DatRefusal, NamesTheLineThatBrokeItAndKeepsNothing) {
    rom_dat dat;
    std::string why;
    EXPECT_FALSE(parse_dat(GetParam().text, dat, why));
    EXPECT_EQ(why, GetParam().why);
    EXPECT_TRUE(dat.games.empty());
    EXPECT_TRUE(dat.by_md5.empty());
}

std::string one_rom(const std::string& attributes) {
    return dat_text(
        {{.name = "Game A (USA)", .roms = {{.name = "a.z64", .attributes = attributes}}},
         {.name = "Game B (USA)",
          .roms = {{.name = "b.z64", .attributes = "md5=\"" + md5_b + "\""}}}});
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DatRefusal,
    ::testing::Values(
        dat_refusal_case{.name = "tags_mismatch",
                         .text = "<datafile>\n<game name=\"A\">\n<rom name=\"a\"/>\n</datafile>\n",
                         .why = "line 4 is not XML (Start-end tags mismatch)"},
        dat_refusal_case{.name = "cut_short",
                         .text = "<datafile>\n<game name=\"A\">\n<rom name=\"a",
                         .why = "line 3 is not XML (Error parsing element attribute)"},
        dat_refusal_case{
            .name = "empty", .text = "", .why = "line 1 is not XML (No document element found)"},
        dat_refusal_case{
            .name = "nul_byte",
            .text = std::string("<datafile>\n<game name=\"A\0B\"/>\n</datafile>\n", 39),
            .why = "line 2 holds a NUL byte, which no XML file does"},
        dat_refusal_case{.name = "other_root",
                         .text = "<?xml version=\"1.0\"?>\n\n<softwarelist name=\"n64\"/>\n",
                         .why = "line 3: its root is <softwarelist>, where a DAT has <datafile>"},
        dat_refusal_case{.name = "nameless_game",
                         .text = "<datafile>\n<game name=\"A\"/>\n<game>\n</game>\n</datafile>\n",
                         .why = "line 3: a <game> without a name"},
        dat_refusal_case{.name = "size_not_a_number",
                         .text = one_rom("size=\"8M\" md5=\"" + md5_a + "\""),
                         .why = "line 10: the size of a <rom> is \"8M\", not a number of bytes"},
        dat_refusal_case{.name = "size_negative",
                         .text = one_rom("size=\"-1\""),
                         .why = "line 10: the size of a <rom> is \"-1\", not a number of bytes"},
        dat_refusal_case{.name = "md5_short",
                         .text = one_rom("md5=\"" + std::string(31, 'a') + "\""),
                         .why = "line 10: the md5 of a <rom> is \"" + std::string(31, 'a') +
                                "\", not 32 hex digits"},
        dat_refusal_case{.name = "crc_not_hex",
                         .text = one_rom("crc=\"0000000G\""),
                         .why = "line 10: the crc of a <rom> is \"0000000G\", not 8 hex digits"},
        dat_refusal_case{.name = "sha1_long",
                         .text = one_rom("sha1=\"" + std::string(41, '0') + "\""),
                         .why = "line 10: the sha1 of a <rom> is \"" + std::string(41, '0') +
                                "\", not 40 hex digits"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Dat, IsNamedByItsEnding) {
    // The ending is compared without regard to case, and it is that of the last path component:
    // the .ini of the folder in dir.ini/names.xml does not count.
    for (const char* name : {"n64.dat", "No-Intro.DAT", "dir.ini/names.xml"})
        EXPECT_TRUE(names_a_dat(name)) << name;
    // An ending needs a name before it, which rules out ".dat" and "dat", and the last ending
    // decides, so x.dat.ini is no DAT.
    for (const char* name : {"mupen64plus.ini", ".dat", "dat", "x.dat.ini"})
        EXPECT_FALSE(names_a_dat(name)) << name;
}

// A DAT that is not there, or not a file, is said in the words the
// catalogue's loader uses for the same refusal.
TEST(Dat, OneThatIsNoneOrNoFileIsSaidAsTheCatalogueSaysIt) {
    rom_dat dat;
    std::string why;
    scratch_dir dir;
    // Missing and unusable are separate results, and the program words them differently: "no DAT
    // at" for one, "cannot be used" for the other.
    EXPECT_EQ(load_dat(dir / "none.dat", dat, why), dat_load::missing);
    EXPECT_EQ(why, "there is none");
    // The scratch folder itself is the path here. The same why is passed again, so the check below
    // also shows that the message is replaced, not added to.
    EXPECT_EQ(load_dat(dir.path(), dat, why), dat_load::unusable);
    EXPECT_EQ(why, "it is not a regular file (a folder, FIFO, device or socket)");
}

// The program: the DAT's name is preferred, the save still comes from the
// emulator catalogue by the MD5.
class DatRun : public ::testing::Test {
  protected:
    // GoogleTest makes a new fixture object for each test, so files written by one test are not
    // seen by the next.
    scratch_dir dir;
    bytes native = make_rom_image(mib);

    // The catalogue entry is keyed by the MD5 of the image just written. No DAT is written here,
    // because tests choose its rom attributes through write_dat or do without one.
    void SetUp() override {
        write_file(dir / "game.z64", native);
        write_text(dir / "cat.ini",
                   catalogue_entry_text(md5_hex(native),
                                        {"GoodName=Test Image (U) [!]", "SaveType=Eeprom 4KB"}));
    }

    void write_dat(const std::string& extra = "") {
        write_text(dir / "names.dat",
                   dat_text({{.name = "Test Image (USA)",
                              .roms = {{.name = "Test Image (USA).z64",
                                        .attributes = rom_attributes(native, extra)}}}}));
    }

    program_result rom(const std::vector<std::string>& args, const environment& env = {}) {
        return run_program(cd64_rom_path(), args, env);
    }
};

// Both files are given with the same option and told apart by their endings. The save shows how
// the catalogue's size is read: "Eeprom 4KB" means 4 Kbit, and 4096 bits are 512 bytes.
TEST_F(DatRun, InfoGivesTheDatsNameAndTheCataloguesSave) {
    write_dat();
    program_result shown = rom(
        {"info", "--catalog", dir / "names.dat", "--catalog", dir / "cat.ini", dir / "game.z64"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    // One search string spans both lines, so their order and their being adjacent are checked too.
    EXPECT_NE(shown.out.find("name:        Test Image (USA)\ncatalogue:   Test Image (U) [!]\n"),
              std::string::npos)
        << shown.out;
    EXPECT_NE(shown.out.find("save:        EEPROM 4 Kbit, 512 bytes: cd64 -saveeep FILE\n"),
              std::string::npos)
        << shown.out;
    // The same pair named by environment variables instead of options.
    program_result json =
        rom({"info", "--json", dir / "game.z64"},
            {{"CD64_ROM_DAT", dir / "names.dat"}, {"CD64_ROM_CATALOG", dir / "cat.ini"}});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(
        json.out.find("\"dat_name\":\"Test Image (USA)\",\"catalogue\":\"Test Image (U) [!]\""),
        std::string::npos)
        << json.out;
}

TEST_F(DatRun, VerifyNamesAKnownDumpAsTheDatDoes) {
    write_dat();
    // The variable points at a file that was never written, so the DAT alone can make this a known
    // dump. An absent catalogue named this way does not fail the run.
    program_result run = rom({"verify", "--catalog", dir / "names.dat", dir / "game.z64"},
                             {{"CD64_ROM_CATALOG", dir / "none.ini"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, dir / "game.z64" +
                           ": OK: header CRCs match (6102), a known dump: Test Image (USA)\n");
    // The emulator catalogue comes first on the command line here, yet the output must equal the
    // run above: the DAT's name wins whatever the order.
    program_result both = rom(
        {"verify", "--catalog", dir / "cat.ini", "--catalog", dir / "names.dat", dir / "game.z64"});
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out, run.out);
}

// Being found in the DAT is not enough to pass: a rom with the status baddump gives exit status 1
// although its MD5 matches.
TEST_F(DatRun, VerifyFailsWhatTheDatCallsABadDumpAndWhatItDoesNotKnow) {
    write_dat(" status=\"baddump\"");
    program_result bad = rom({"verify", "--catalog", dir / "names.dat", dir / "game.z64"},
                             {{"CD64_ROM_CATALOG", dir / "none.ini"}});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, dir / "game.z64" +
                           ": FAILED: the DAT knows it as Test Image (USA), a bad dump: clean the "
                           "cartridge's contacts and dump it again\n");
    // The second argument gives an image with other bytes, hence an MD5 the DAT does not hold.
    write_file(dir / "other.z64", make_rom_image(mib, 9));
    program_result unknown = rom({"verify", "--catalog", dir / "names.dat", dir / "other.z64"},
                                 {{"CD64_ROM_CATALOG", dir / "none.ini"}});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out,
              dir / "other.z64" +
                  ": FAILED: its MD5 is in no game of the DAT: an unknown image; clean "
                  "the cartridge's contacts and dump it again to see whether the "
                  "bytes stay the same\n");
    program_result shown = rom({"info", "--catalog", dir / "names.dat", dir / "other.z64"},
                               {{"CD64_ROM_CATALOG", dir / "none.ini"}});
    EXPECT_NE(shown.out.find("name:        no game of the DAT has this MD5\n"), std::string::npos)
        << shown.out;
}

TEST_F(DatRun, AnOverdumpIsFoundByItsTrimmedMd5) {
    write_dat();
    bytes dump = native;
    // The bytes come from native rather than from dump itself, since vector::insert may not be
    // given iterators into the vector it grows. The result is 2 MiB, the image twice over.
    dump.insert(dump.end(), native.begin(), native.end());
    write_file(dir / "dump.z64", dump);
    program_result run = rom({"verify", "--catalog", dir / "names.dat", dir / "dump.z64"},
                             {{"CD64_ROM_CATALOG", dir / "none.ini"}});
    // The MD5 of all 2 MiB is in no game. The name is found through the MD5 of the first 1048576
    // bytes, which are the original image, and the status is still 1 because the file needs
    // trimming.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              dir / "dump.z64" +
                  ": FAILED: an overdump: the last 1048576 bytes repeat the first 1048576, "
                  "and the first 1048576 are Test Image (USA); trim the overdump: cd64-rom "
                  "convert --trim --to z64 " +
                  dir / "dump.z64" + " OUT\n");
}

TEST_F(DatRun, OneNamedByTheOptionMustBeReadOneNamedByTheVariableIsANotice) {
    write_text(dir / "broken.dat", "<datafile>\n<game name=\"A\">\n</datafile>\n");
    // A usable catalogue stands in the variable, so the failure can come only from the DAT the
    // option names.
    program_result named = rom({"info", "--catalog", dir / "broken.dat", dir / "game.z64"},
                               {{"CD64_ROM_CATALOG", dir / "cat.ini"}});
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.out, "");
    EXPECT_EQ(named.err, "cd64-rom: the DAT " + dir / "broken.dat" +
                             " cannot be used, line 3 is not XML (Start-end tags mismatch)\n");
    program_result missing = rom({"verify", "--catalog", dir / "none.dat", dir / "game.z64"},
                                 {{"CD64_ROM_CATALOG", dir / "cat.ini"}});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "cd64-rom: no DAT at " + dir / "none.dat" + " (named by --catalog)\n");
    // The same broken DAT, named by the variable: the message gains "going on without it", goes to
    // the error stream, and the dump is then known by the catalogue's name.
    program_result variable =
        rom({"verify", dir / "game.z64"},
            {{"CD64_ROM_CATALOG", dir / "cat.ini"}, {"CD64_ROM_DAT", dir / "broken.dat"}});
    EXPECT_EQ(variable.status, 0);
    EXPECT_EQ(variable.err, "cd64-rom: the DAT " + dir / "broken.dat" +
                                " cannot be used, line 3 is not XML (Start-end tags mismatch): "
                                "going on without it\n");
    EXPECT_EQ(variable.out,
              dir / "game.z64" +
                  ": OK: header CRCs match (6102), a known dump: Test Image (U) [!]\n");
}

TEST_F(DatRun, TheOptionNamesOneCatalogueOfEachKind) {
    // Neither file exists, and the complaint must be about the pair, not about a missing file.
    program_result run =
        rom({"info", "--catalog", "a.dat", "--catalog", "b.xml", dir / "game.z64"});
    EXPECT_EQ(run.status, 1);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves room for further text after it.
    EXPECT_EQ(run.err.rfind("cd64-rom: --catalog names one catalogue of each kind: a.dat and b.xml "
                            "are both DAT files\n",
                            0),
              0u)
        << run.err;
}

} // namespace
