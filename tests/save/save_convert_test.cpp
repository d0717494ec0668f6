// SPDX-License-Identifier: GPL-3.0-or-later
// cd64-save convert and info, run as a user would, on files built from the
// documented layouts: every pair of formats round-trips for every kind
// both hold, and a conversion that would drop something is refused.

#include "n64/save_format.h"
#include "save_fixtures.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Runs cd64-save convert and info on files made by the fixtures and compares the files written,
// the exit status and the messages. every_pair derives a matrix of conversions from the program's
// own tables, and ConvertRoundTrip takes each one there and back. The refusal_case rows hold
// inputs that convert must turn down with the output untouched, and the tests after them cover
// --force and the plain and JSON reports of info. Each run of the program goes through this
// helper.
program_result save(const std::vector<std::string>& args) {
    return run_program(cd64_save_path(), args);
}

struct pair_case {
    n64_save_kind kind;
    save_format from;
    save_format to;
};

// GoogleTest does not accept a dash in a test name, so SRAM from cart to retroarch-parallel
// becomes sram_cart_to_retroarch_parallel. Names stay distinct because kind, source and target are
// all part of them.
std::string case_name(const pair_case& row) {
    std::string name = std::string(n64_save_kind_info(row.kind).name) + "_" +
                       save_format_info(row.from).name + "_to_" + save_format_info(row.to).name;
    for (char& c : name)
        if (c == '-')
            c = '_';
    return name;
}

void PrintTo(const pair_case& row, std::ostream* out) {
    *out << case_name(row);
}

// Takes every ordered pair of different formats that both hold a kind, so each two formats are
// tested starting from either side. save_file_bytes gives nothing usable for a kind that a format
// cannot keep, which leaves out, for example, SRAM 768 Kbit with mupen64plus. A format or kind
// added to the tables joins the matrix by itself, and the fixtures must then be able to build it.
std::vector<pair_case> every_pair() {
    std::vector<pair_case> rows;
    for (const auto& kind : n64_save_kinds)
        for (const auto& from : save_formats)
            for (const auto& to : save_formats)
                if (from.format != to.format && save_file_bytes(from.format, kind.kind) &&
                    save_file_bytes(to.format, kind.kind))
                    rows.push_back({kind.kind, from.format, to.format});
    return rows;
}

class ConvertRoundTrip : public ::testing::TestWithParam<pair_case> {};

TEST_P(ConvertRoundTrip, ThereAndBackGivesTheSameFile) {
    scratch_dir dir;
    const pair_case& row = GetParam();
    // The save as the cartridge holds it. Both the input and the expected middle file are built
    // from these same bytes.
    bytes cart = fixture_save(row.kind);
    bytes original = fixture_file(row.from, row.kind, cart);
    write_file(dir / "in", original);
    const char* kind = n64_save_kind_info(row.kind).name;
    const char* from = save_format_info(row.from).name;
    const char* to = save_format_info(row.to).name;
    // Format and kind are given outright because the content cannot always tell them: SRAM in cart
    // and in mupen64plus order looks alike. The file names have no extension, so they give no hint
    // either.
    program_result there =
        save({"convert", "--from", from, "--to", to, "--kind", kind, dir / "in", dir / "mid"});
    ASSERT_EQ(there.status, 0) << there.err;
    // Compared with a file that the fixtures built, not just with the way back. Two mistakes that
    // undo each other would pass a round trip but fail here.
    EXPECT_EQ(read_file(dir / "mid"), fixture_file(row.to, row.kind, cart));
    program_result back =
        save({"convert", "--from", to, "--to", from, "--kind", kind, dir / "mid", dir / "out"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(read_file(dir / "out"), original);
    EXPECT_EQ(back.err, "");
}

INSTANTIATE_TEST_SUITE_P(Formats, ConvertRoundTrip, ::testing::ValuesIn(every_pair()),
                         [](const auto& info) { return case_name(info.param); });

TEST(Convert, WritesWhatCdSixtyFourWritesAndSaysSo) {
    scratch_dir dir;
    bytes cart = fixture_save(n64_save_kind::sram_256k);
    write_file(dir / "game.sra", cart);
    // 32768 bytes are 262144 bits, the 256 Kbit of the message. The whole of standard output is
    // compared, so the size, the kind and both formats must be named exactly so.
    program_result run =
        save({"convert", "--from", "cart", "--to", "mupen64plus", dir / "game.sra", dir / "m.sra"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "cd64-save: wrote " + dir / "m.sra" +
                           ": 32768 bytes, SRAM 256 Kbit, cart to mupen64plus\n");
    EXPECT_EQ(read_file(dir / "m.sra"), reversed_words(cart));
}

// Input and output are the same path. This would fail if the output were truncated before all of
// the input had been read.
TEST(Convert, InAndOutMayBeOneFile) {
    scratch_dir dir;
    bytes cart = fixture_save(n64_save_kind::flash_1m);
    write_file(dir / "game.fla", cart);
    program_result run = save(
        {"convert", "--from", "cart", "--to", "project64", dir / "game.fla", dir / "game.fla"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir / "game.fla"), reversed_words(cart));
}

TEST(Convert, LeavesOutFormatWhereInfoIsSure) {
    scratch_dir dir;
    bytes pak = fixture_pak(two_notes());
    write_file(dir / "pak.n64",
               fixture_file(save_format::dexdrive, n64_save_kind::controller_pak, pak));
    // No --from: a DexDrive file can be told by its content. The expected result is the bare pak,
    // so the header in front of it has to be gone.
    program_result run = save({"convert", "--to", "ares", dir / "pak.n64", dir / "pak.pak"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir / "pak.pak"), pak);
    bytes eeprom = fixture_save(n64_save_kind::eeprom_4k);
    // The only save in this file is the EEPROM, so neither the format nor the kind has to be
    // given, unlike the file with two saves in the refusals below.
    write_file(dir / "game.srm",
               fixture_srm(save_format::retroarch_parallel, {{save_part::eeprom, eeprom}}));
    run = save({"convert", "--to", "cart", dir / "game.srm", dir / "game.eep"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir / "game.eep"), eeprom);
}

struct refusal_case {
    const char* name;
    // The bytes themselves, not a function as a builder would be, so the lambdas in the rows are
    // called on the spot with a trailing ().
    bytes in;
    // Placed between "convert" and the two file names, which the test body adds.
    std::vector<std::string> options;
    std::string message; // part of what it says on standard error
};

void PrintTo(const refusal_case& row, std::ostream* out) {
    *out << row.name;
}

class ConvertRefuses : public ::testing::TestWithParam<refusal_case> {};

TEST_P(ConvertRefuses, WritingNothingAndSayingWhatSettlesIt) {
    scratch_dir dir;
    write_file(dir / "in", GetParam().in);
    // The output exists beforehand with known text. Reading it back at the end shows that a
    // refused run neither truncated nor replaced it.
    write_text(dir / "out", "kept");
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    args.insert(args.end(), {dir / "in", dir / "out"});
    program_result run = save(args);
    EXPECT_EQ(run.status, 1);
    // Only a part of the message is looked for, the part that tells the user what stands in the
    // way or which option settles it.
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(read_text(dir / "out"), "kept");
}

// Holds two saves of different kinds, so a format that keeps one save cannot take it without a
// choice. The pak sits in the second slot, so the messages have to name the slot, pak2, and not
// just the kind.
bytes two_section_srm() {
    return fixture_srm(save_format::retroarch,
                       {{save_part::sram, fixture_save(n64_save_kind::sram_256k)},
                        {save_part::pak2, fixture_pak(two_notes())}});
}

// The rows go from input that is ambiguous, through data that would be lost, to sizes and names
// that fit nothing. For the EEPROM row, a 4 Kbit EEPROM uses 512 of the 2048 bytes, and the
// pattern leaves something in bytes 512 to 2047. In the banked row 98304 bytes are three times
// 32768, that is 768 Kbit, which mupen64plus does not keep.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertRefuses,
    ::testing::Values(
        refusal_case{.name = "sram_order_unknown",
                     .in = pattern_bytes(32768),
                     .options = {"--to", "ares"},
                     .message = "--from cart (cd64, ares) or --from mupen64plus"},
        refusal_case{.name = "srm_of_two_saves",
                     .in = two_section_srm(),
                     .options = {"--to", "cart"},
                     .message = "may hold pak, sram: --kind settles which"},
        refusal_case{.name = "srm_section_left_behind",
                     .in = two_section_srm(),
                     .options = {"--to", "cart", "--kind", "sram"},
                     .message = "would drop what it cannot hold:\n  pak2 (controller pak), which "
                                "holds something\nnothing written; --force drops them"},
        refusal_case{.name = "eeprom_tail_that_holds_something",
                     .in = pattern_bytes(2048),
                     .options = {"--from", "mupen64plus", "--kind", "eeprom4k", "--to", "cart"},
                     .message = "the EEPROM's bytes 512-2047, which hold something"},
        refusal_case{.name = "paks_two_to_four_of_an_mpk",
                     .in =
                         [] {
                             bytes mpk = fixture_pak(two_notes());
                             bytes other = fixture_pak(two_notes());
                             // Three more copies make four paks in one file. The target keeps the
                             // first, so paks two to four are what would be lost; the row looks
                             // for the message about the second.
                             for (int n = 0; n < 3; ++n)
                                 mpk.insert(mpk.end(), other.begin(), other.end());
                             return mpk;
                         }(),
                     .options = {"--to", "cart"},
                     .message = "pak2 (controller pak), which holds something"},
        refusal_case{.name = "dexdrive_comment",
                     .in =
                         [] {
                             bytes file =
                                 fixture_file(save_format::dexdrive, n64_save_kind::controller_pak,
                                              fixture_pak(two_notes()));
                             std::string comment = "Mario 120 stars";
                             // The comments start at 0x40 and take 256 bytes each, so 0x40 + 256 =
                             // 0x140 is the second one, and the message must count it as comment
                             // 2. The copy keeps the file's length and overwrites 15 bytes.
                             std::copy(comment.begin(), comment.end(), file.begin() + 0x40 + 256);
                             return file;
                         }(),
                     .options = {"--to", "cart"},
                     .message = "DexDrive comment 2 \"Mario 120 stars\""},
        refusal_case{.name = "banked_sram_into_mupen",
                     .in = pattern_bytes(98304),
                     .options = {"--from", "cart", "--to", "mupen64plus"},
                     .message = "mupen64plus keeps no SRAM 768 Kbit"},
        refusal_case{.name = "wrong_size_for_the_format",
                     .in = pattern_bytes(4096),
                     .options = {"--from", "ares", "--kind", "sram", "--to", "cart"},
                     .message = "it is 4096 bytes, and a SRAM 256 Kbit in ares is 32768"},
        refusal_case{.name = "no_save_size",
                     .in = pattern_bytes(1000),
                     .options = {"--to", "cart"},
                     .message = "1000 bytes is the size of no save file"},
        refusal_case{.name = "unknown_format",
                     .in = pattern_bytes(512),
                     .options = {"--to", "pj64"},
                     .message = "--to takes cart, mupen64plus, project64, ares, retroarch, "
                                "retroarch-parallel, dexdrive, not 'pj64'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Convert, ForceDropsWhatTheTargetCannotHoldAndSaysWhat) {
    scratch_dir dir;
    write_file(dir / "in.srm", two_section_srm());
    program_result run =
        save({"convert", "--to", "cart", "--kind", "sram", "--force", dir / "in.srm", dir / "s"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Compares the first line with its newline, so the notice about what was dropped has to come
    // before the line about the file written. If there were no newline, npos + 1 would wrap to 0
    // and the empty string would fail the comparison.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1),
              "cd64-save: dropped pak2 (controller pak), which holds something\n");
    // The section that was asked for arrives unchanged although another one was dropped.
    EXPECT_EQ(read_file(dir / "s"), fixture_save(n64_save_kind::sram_256k));
}

TEST(Info, NamesKindFormatSectionsAndNotes) {
    scratch_dir dir;
    write_file(dir / "a.srm", two_section_srm());
    program_result run = save({"info", dir / "a.srm"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Both kinds are listed on one line, and the format is found from the content, as no option
    // names it.
    EXPECT_NE(run.out.find("  kind: controller pak, SRAM 256 Kbit\n  format: retroarch\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("  sections holding something: pak2, sram\n"), std::string::npos)
        << run.out;
    // The four letters of the game code are taken apart: N is the cartridge, SM the game and E the
    // region. The second note starts with C, which tests another value of the first letter.
    EXPECT_NE(run.out.find("    note 1: NSME (N cartridge, game SM, E North America), "
                           "publisher 01, \"SUPER MARIO 64\", 3 pages from page 5\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("    note 2: CZLE (C cartridge with a 64DD expansion, game ZL, E North "
                           "America), publisher 01, \"ZELDA.A\", 2 pages from page 12\n"),
              std::string::npos)
        << run.out;
}

TEST(Info, ShowsADexDriveFilesComments) {
    scratch_dir dir;
    bytes file = fixture_file(save_format::dexdrive, n64_save_kind::controller_pak,
                              fixture_pak(two_notes()));
    std::string comment = "Mario 120 stars";
    // 0x40 + 2 * 256 = 0x240 is the third comment, so the report has to say comment 3 and not
    // renumber it as the first one in use.
    std::copy(comment.begin(), comment.end(), file.begin() + 0x40 + 2 * 256);
    write_file(dir / "p.n64", file);
    program_result run = save({"info", dir / "p.n64"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("  format: dexdrive\n"), std::string::npos) << run.out;
    // The pak follows directly after this comment in the expected text, so the empty comments that
    // come later must not print lines of their own.
    EXPECT_NE(run.out.find("  DexDrive comment 3: Mario 120 stars\n  pak 1:\n"), std::string::npos)
        << run.out;
}

TEST(Info, JsonIsOneObjectALinePerFile) {
    scratch_dir dir;
    write_file(dir / "a.sra", pattern_bytes(32768));
    write_file(dir / "b.mpk", fixture_pak(two_notes()));
    program_result run = save({"info", "--json", dir / "a.sra", dir / "b.mpk"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string first = run.out.substr(0, run.out.find('\n'));
    // The first object is compared in full, so the order of its keys counts as well. Its 32768
    // bytes fit both cart and mupen64plus, which is why two formats are listed and "unsure" says
    // what settles it.
    EXPECT_EQ(first, "{\"file\":\"" + dir / "a.sra" +
                         "\",\"bytes\":32768,\"kinds\":[\"sram\"],\"formats\":[\"cart\","
                         "\"mupen64plus\"],\"unsure\":\"the content cannot tell the byte order "
                         "of SRAM or flash: --from cart (cd64, ares) or --from mupen64plus "
                         "(Mupen64Plus, Project64, word-reversed) settles it\",\"sections\":[],"
                         "\"paks\":[]}");
    // Skips the first object and its newline. If the output held only the first object with no
    // newline, this position would be past the end and substr would throw.
    std::string second = run.out.substr(first.size() + 1);
    // 118 free pages follow from the notes: a pak of 32768 bytes has 128 pages of 256 bytes, the
    // first 5 are its own tables, and the two notes take 3 and 2, so 123 - 5 = 118.
    EXPECT_NE(second.find("\"paks\":[{\"pak\":1,\"sound\":true,\"free_pages\":118,\"notes\":[{"
                          "\"number\":1,\"game_code\":\"NSME\",\"publisher\":\"01\",\"name\":"
                          "\"SUPER MARIO 64\",\"pages\":3,\"first_page\":5,\"whole\":true}"),
              std::string::npos)
        << second;
}

TEST(Info, AFileThatCannotBeReadFailsTheRunButNotTheOthers) {
    scratch_dir dir;
    write_file(dir / "a.eep", pattern_bytes(512));
    // The missing file comes first on purpose: the report on the second one shows that the run
    // went on after the failure, while the status still ends as 1.
    program_result run = save({"info", dir / "missing", dir / "a.eep"});
    EXPECT_EQ(run.status, 1);
    // Compares all of standard error, so the file that could be read must add nothing to it.
    EXPECT_EQ(run.err, "cd64-save: " + dir / "missing" +
                           " cannot be read: it cannot be opened: No such file or directory\n");
    EXPECT_NE(run.out.find("  kind: EEPROM 4 Kbit\n"), std::string::npos) << run.out;
}

} // namespace
