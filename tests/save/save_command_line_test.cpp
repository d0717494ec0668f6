// SPDX-License-Identifier: GPL-3.0-or-later
// cd64-save's command line: what it refuses and why, and what a user sees
// of --help and --version.

#include "save/save_command_line.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Checks how cd64-save reads its arguments, at two levels. Most tests call parse_save_command_line
// directly: the refused_case rows expect the result bad with an exact reason in why, and a second
// test expects run with the request filled in. The last two start the program itself, to see which
// stream and exit status the help, the version, a bad command and a failed write end up with.
struct refused_case {
    const char* name;
    // The arguments after the program's name, as the parser takes them.
    std::vector<std::string> args;
    // The bare reason, compared in full. The program puts "cd64-save: " before it and the help
    // text after it, which the test that runs a bad command checks.
    std::string why;
};

void PrintTo(const refused_case& row, std::ostream* out) {
    *out << row.name;
}

class SaveCommandLineRefuses : public ::testing::TestWithParam<refused_case> {};

TEST_P(SaveCommandLineRefuses, SayingWhy) {
    save_request request;
    std::string why;
    EXPECT_EQ(parse_save_command_line(GetParam().args, request, why), save_parse::bad);
    EXPECT_EQ(why, GetParam().why);
}

// Some rows fix which reason is given: convert without --to is told about the option although its
// two files are right, and --force is refused for info because it belongs elsewhere. "ares" is a
// format but not a layout that merge accepts, and "eeprom" is too vague where two EEPROM sizes
// exist. The lists of formats, kinds and actions are spelled out, so adding one to the program
// means changing these strings too.
INSTANTIATE_TEST_SUITE_P(
    Lines, SaveCommandLineRefuses,
    ::testing::Values(
        refused_case{.name = "nothing", .args = {}, .why = "say what to do"},
        refused_case{.name = "no_command", .args = {"copy"}, .why = "'copy' is no command"},
        refused_case{
            .name = "info_without_files", .args = {"info"}, .why = "info needs at least one FILE"},
        refused_case{.name = "convert_without_to",
                     .args = {"convert", "a", "b"},
                     .why = "convert needs --to FORMAT (cart, mupen64plus, project64, ares, "
                            "retroarch, retroarch-parallel, dexdrive)"},
        refused_case{.name = "convert_one_file",
                     .args = {"convert", "--to", "cart", "a"},
                     .why = "convert takes two files, IN and OUT"},
        refused_case{.name = "unknown_kind",
                     .args = {"convert", "--to", "cart", "--kind", "eeprom", "a", "b"},
                     .why = "--kind takes eeprom4k, eeprom16k, sram, sram768, flash, pak, not "
                            "'eeprom'"},
        refused_case{.name = "option_without_value",
                     .args = {"convert", "a", "b", "--from"},
                     .why = "--from needs FORMAT"},
        refused_case{.name = "option_of_another_command",
                     .args = {"info", "--force", "a"},
                     .why = "info takes no option --force"},
        refused_case{.name = "layout_of_no_srm",
                     .args = {"merge", "--layout", "ares", "o"},
                     .why = "--layout takes retroarch or retroarch-parallel, not 'ares'"},
        refused_case{.name = "merge_without_layout",
                     .args = {"merge", "o"},
                     .why = "merge needs --layout retroarch or --layout retroarch-parallel"},
        refused_case{.name = "split_without_folder",
                     .args = {"split", "a.srm"},
                     .why = "split takes an .srm and a folder"},
        refused_case{.name = "pak_without_action",
                     .args = {"pak"},
                     .why = "pak needs an action: list, extract, insert, delete, check, format"},
        refused_case{.name = "pak_extract_without_target",
                     .args = {"pak", "extract", "p.mpk", "1"},
                     .why = "pak extract takes FILE NOTE OUT.note"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SaveCommandLine, ReadsEachOptionIntoTheRequest) {
    save_request request;
    std::string why;
    // An ASSERT, because the checks below read what this call stored in the request; on failure
    // the reason from why is printed.
    ASSERT_EQ(parse_save_command_line({"convert", "--from", "retroarch-parallel", "--to",
                                       "dexdrive", "--kind", "pak", "--force", "in", "out"},
                                      request, why),
              save_parse::run)
        << why;
    EXPECT_EQ(request.from, save_format::retroarch_parallel);
    EXPECT_EQ(request.to, save_format::dexdrive);
    EXPECT_EQ(request.kind, n64_save_kind::controller_pak);
    EXPECT_TRUE(request.force);
    // Operands keep their order, IN before OUT, with options and their values taken out. The extra
    // parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(request.operands, (std::vector<std::string>{"in", "out"}));
    ASSERT_EQ(
        parse_save_command_line(
            {"merge", "--layout", "retroarch", "--pak3", "p", "--flash", "f", "o"}, request, why),
        save_parse::run)
        << why;
    // Parts are indexed by the save_part value, so --pak3 must land in the slot of pak3, whatever
    // the order on the command line.
    EXPECT_EQ(request.parts[static_cast<size_t>(save_part::pak3)], "p");
    EXPECT_EQ(request.parts[static_cast<size_t>(save_part::flash)], "f");
    // A part that was not named has no value at all, which keeps it apart from one given with an
    // empty path.
    EXPECT_FALSE(request.parts[static_cast<size_t>(save_part::sram)].has_value());
    ASSERT_EQ(parse_save_command_line({"pak", "check", "--repair", "p"}, request, why),
              save_parse::run);
    EXPECT_EQ(request.action, pak_action::check);
    EXPECT_TRUE(request.repair);
}

TEST(SaveCommandLine, HelpAndVersionAnswerAndABadLineEndsWithStatusOne) {
    program_result help = run_program(cd64_save_path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, save_help_text());
    // The comparison above would hold whatever save_help_text returned, so the first line is also
    // pinned as a literal.
    EXPECT_EQ(help.out.rfind("usage: cd64-save info [--json] FILE...\n", 0), 0u) << help.out;
    program_result version = run_program(cd64_save_path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "cd64-save " CD64_VERSION "\n");
    program_result bad = run_program(cd64_save_path(), {"copy"});
    EXPECT_EQ(bad.status, 1);
    // Asked for with --help, the text goes to standard output; after a bad line the same text
    // follows the reason on standard error, and standard output stays empty for whatever reads it.
    EXPECT_EQ(bad.err, "cd64-save: 'copy' is no command\n" + save_help_text());
    EXPECT_EQ(bad.out, "");
}

TEST(SaveCommandLine, AnOutputThatCannotBeWrittenIsSaidAndFailsTheRun) {
    scratch_dir dir;
    // 512 bytes are 4096 bits, the size of a 4 Kbit EEPROM, so the input converts without --from
    // or --kind and the run gets as far as opening the output. That fails because the folder
    // "missing" is not created.
    write_file(dir / "in.eep", pattern_bytes(512));
    program_result run = run_program(
        cd64_save_path(), {"convert", "--to", "ares", dir / "in.eep", dir / "missing/out.eeprom"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "cd64-save: Could not open " + dir / "missing/out.eeprom" +
                           ": No such file or directory\n");
    EXPECT_EQ(run.out, "");
}

} // namespace
