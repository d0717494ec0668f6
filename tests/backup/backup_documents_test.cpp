// SPDX-License-Identifier: GPL-3.0-or-later
// The lists users see of cd64-backup, each a copy of the program's one
// table: the README's tables, the manual page's entries and what the bash
// completion offers.

#include "backup/backup_command_line.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

namespace {

using word_set = std::set<std::string>;

// Gives an option as the documents print it: the name alone when value is null, as for --json,
// else the name, a space and the word that stands for the value, as in --library DIR.
std::string usage_form(const backup_option_row& row) {
    return std::string(row.name) + (row.value ? std::string(" ") + row.value : "");
}

// Compares lists, not sets: the README must hold the same rows in the same order as the program's
// tables, and a row too many fails as well as one too few. Each table is picked out by its header
// row.
TEST(BackupReadme, TheTablesAreTheProgramsOwn) {
    std::vector<std::string> subcommands, options;
    // A subcommand without operands has an empty string there, not null, since its first character
    // is read to decide whether a space is needed.
    for (const auto& row : backup_subcommands)
        subcommands.push_back(std::string("| `") + row.name + (*row.operands ? " " : "") +
                              row.operands + "` | " + row.help + " |");
    for (const auto& row : backup_options)
        options.push_back("| `" + usage_form(row) + "` | " + row.help + " |");
    EXPECT_EQ(markdown_table_rows(CD64_SOURCE_DIR "/README.md", "| subcommand | what it does |"),
              subcommands);
    EXPECT_EQ(markdown_table_rows(CD64_SOURCE_DIR "/README.md", "| option | what it does |"),
              options);
}

// The first word after ".It Cm " or ".It Fl " of every entry of the page.
word_set entries(const std::string& page, const std::string& macro) {
    word_set found;
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        std::string opening = ".It " + macro + " ";
        // Searching backwards from position 0 can match only at the start of the line, so this
        // keeps just the lines that open with the macro.
        if (line.rfind(opening, 0) != 0)
            continue;
        std::istringstream words(line.substr(opening.size()));
        std::string word;
        words >> word;
        // The mdoc macro Fl prints one dash itself, so the page writes "-library" for --library.
        // The dash is put back here to match the name in the table.
        found.insert(macro == "Fl" ? "-" + word : word);
    }
    return found;
}

// Sets are compared, so a missing entry and a stale one both fail, while the page may order its
// entries as it likes.
TEST(BackupManPage, HasAnEntryForEverySubcommandAndOptionAndNoOther) {
    std::string page = read_text(CD64_SOURCE_DIR "/man/cd64-backup.1.in");
    word_set subcommands, options;
    for (const auto& row : backup_subcommands)
        subcommands.insert(row.name);
    for (const auto& row : backup_options)
        options.insert(row.name);
    EXPECT_EQ(entries(page, "Cm"), subcommands);
    EXPECT_EQ(entries(page, "Fl"), options);
    for (const auto& name : save_choice_names())
        EXPECT_NE(page.find(name), std::string::npos) << name;
}

// Runs the built completion in a real bash and collects what it offers, one word on each line. A
// skip in SetUp also skips the test's body, so a machine without bash-completion reports no
// failure.
class BackupCompletion : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists("/usr/share/bash-completion/bash_completion"))
            GTEST_SKIP() << "Debian's bash-completion is not installed";
    }
    // The last word of line is the one being completed: an empty string asks for all that may
    // stand there, and "--" for the options. The line is taken by value because the command's name
    // is put in front of it.
    word_set complete(std::vector<std::string> line) const {
        std::vector<std::string> args = {CD64_SOURCE_DIR "/tests/install/complete_line.bash",
                                         CD64_BUILD_DIR "/completion/cd64-backup", dir.path()};
        line.insert(line.begin(), "cd64-backup");
        args.insert(args.end(), line.begin(), line.end());
        program_result completed = run_program("/bin/bash", args);
        // Not an ASSERT, which can only be used in a function that returns nothing.
        EXPECT_EQ(completed.status, 0) << completed.err;
        word_set offered;
        std::istringstream lines(completed.out);
        for (std::string word; std::getline(lines, word);)
            offered.insert(word);
        return offered;
    }
    scratch_dir dir;
};

TEST_F(BackupCompletion, OffersTheTablesSubcommandsOptionsAndValues) {
    word_set subcommands = {"--help", "--version"};
    for (const auto& row : backup_subcommands)
        subcommands.insert(row.name);
    EXPECT_EQ(complete({""}), subcommands);
    const std::pair<const char*, unsigned> bits[] = {
        {"save", for_save}, {"restore", for_restore}, {"list", for_list}, {"check", for_check}};
    // Each option carries a set of bits for the subcommands that take it, so the expected offer is
    // filtered from the table and a new option needs no change here.
    for (const auto& [name, bit] : bits) {
        word_set options;
        for (const auto& row : backup_options)
            if (row.taken_by & bit)
                options.insert(row.name);
        std::vector<std::string> line = {name};
        // restore takes a game, so a name stands before the options, as on a real command line.
        if (std::string(name) == "restore")
            line.push_back("Game");
        line.push_back("--");
        EXPECT_EQ(complete(line), options) << name;
    }
    auto names = save_choice_names();
    EXPECT_EQ(complete({"save", "--save", ""}), word_set(names.begin(), names.end()));
    // The parentheses keep the macro from taking the comma between the braces as one between its
    // own arguments.
    EXPECT_EQ(complete({"save", "--link", ""}), (word_set{"card", "lpt"}));
    EXPECT_EQ(complete({"save", "--port", ""}), (word_set{"0x300", "0x310", "0x320", "0x330"}));
    EXPECT_EQ(complete({"restore", "G", "--pak", ""}), (word_set{"1", "2", "3", "4"}));
}

} // namespace
