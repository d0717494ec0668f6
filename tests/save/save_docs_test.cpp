// SPDX-License-Identifier: GPL-3.0-or-later
// What users read of cd64-save beside its --help: the README's table of
// formats and the manual page, each against the program's own tables.

#include "n64/save_format.h"
#include "save/save_command_line.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Holds the README and the manual page against the tables that the program itself uses, so that
// the documents and the program fail a test when they part. The README's rows are rebuilt from
// save_formats and compared as text. For the manual page, macro_words gathers the words after one
// macro into a set, and the names from the tables are looked up in it.
const std::string readme = CD64_SOURCE_DIR "/README.md";
const std::string page_source = CD64_SOURCE_DIR "/man/cd64-save.1.in";

TEST(SaveDocs, TheReadmeTableOfFormatsIsTheProgramsTable) {
    std::vector<std::string> expected;
    for (const auto& row : save_formats)
        expected.push_back(std::string("| `") + row.name + "` | " + row.help + " |");
    // Whole vectors are compared, so a missing, extra or reordered row fails as well as a reworded
    // one.
    EXPECT_EQ(markdown_table_rows(readme, "| format | what it holds |"), expected);
}

// The words of the page's mdoc lines that follow macro, ".Cm list | extract"
// giving list and extract.
std::set<std::string> macro_words(const std::string& text, const std::string& macro) {
    std::set<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        // Starts false on each line, since a macro's arguments do not run on to the next line.
        bool after = false;
        while (words >> word) {
            // Without its dot, a macro that opens a line compares equal to the same macro called
            // further along it.
            if (word[0] == '.')
                word.erase(0, 1);
            // Tested before the general rule for macros below, which Cm and Fl would match too and
            // so clear after again.
            if (word == macro) {
                after = true;
                continue;
            }
            // Two or three characters with a capital first count as a macro. In ".It Cm list |
            // extract", It leaves after false, Cm sets it, and list and extract are kept.
            if (word.size() > 1 && word[0] >= 'A' && word[0] <= 'Z' && word.size() <= 3)
                after = false; // the next macro
            else if (after && word != "|" && word != ",")
                found.insert(word);
        }
    }
    return found;
}

TEST(SaveDocs, TheManualPageNamesEveryCommandActionFormatKindAndOption) {
    std::string text = read_text(page_source);
    std::set<std::string> commands = macro_words(text, "Cm");
    for (const auto& row : save_commands)
        EXPECT_TRUE(commands.count(row.name)) << row.name;
    for (const auto& row : pak_actions)
        EXPECT_TRUE(commands.count(row.name)) << row.name;
    for (const auto& row : save_formats) {
        EXPECT_TRUE(commands.count(row.name)) << row.name;
        // The newline ends the match, so an entry for a longer name that begins with this one does
        // not count.
        EXPECT_NE(text.find(std::string(".It Cm ") + row.name + "\n"), std::string::npos)
            << row.name << " has no entry under FORMATS";
    }
    for (const auto& row : n64_save_kinds)
        EXPECT_TRUE(commands.count(row.name)) << row.name;
    std::set<std::string> flags = macro_words(text, "Fl");
    // Fl supplies one dash itself, so an option --all is looked up as -all.
    for (const auto& row : save_options())
        EXPECT_TRUE(flags.count(row.name.substr(1))) << row.name;
    std::set<std::string> known;
    for (const auto& row : save_options())
        known.insert(row.name.substr(1));
    // The other direction: an option that stays on the page after the program has dropped it fails
    // here.
    for (const std::string& flag : flags)
        EXPECT_TRUE(known.count(flag)) << "the page names -" << flag << ", no option of cd64-save";
}

} // namespace
