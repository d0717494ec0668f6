// SPDX-License-Identifier: GPL-3.0-or-later
// What the README and cd64(1) say of each command is the command table's
// row, in the table's order: the switches that name it, its family, the
// memory it reaches as the messages name it, what that memory holds, what
// the parallel port's normal mode moves, and whether -s and -t apply.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "dialogue/command_table.h"
#include "job/options.h"
#include "test_support.h"

namespace {

// Builds from each row of the command table the text that the README and the manual page must hold
// for it, then compares whole lists, so that a missing, changed or misplaced row fails. The values
// of the cells are settled once for both documents, and two row builders add the Markdown or mdoc
// around them. Two other tests look up the first switch of each README row or manual entry in the
// program's own table, to pick the commands out from the other switches. The README is read from
// the source tree, the page from the build.
const std::string readme = CD64_SOURCE_DIR "/README.md";
const std::string card_page = CD64_MAN_BUILD_DIR "/cd64.1";
const std::string readme_switch_heading = "| switch | what it does |";
const std::string readme_command_heading =
    "| command | family | reaches | holds | `cd64-lpt` without `-s` moves | `-s` | `-t` |";

// 32768 as the README writes it: "32,768".
std::string with_thousands(int32_t number) {
    // The number must not be negative: a minus sign would be counted as a digit.
    const std::string digits = std::to_string(number);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left, this one included, are a multiple of
        // three: in 32768 that is at i = 2, with 768 left. The test of i keeps 262144 from
        // starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

// "`-loadmem`, `-loadmem1` … `-loadmem4`", or the one switch of a command
// without numbered ones.
std::string readme_switches(const command_row& row) {
    std::string cell = std::string("`") + row.switch_text + "`";
    // Only the first and last numbered switches are spelled out, so the switch test takes those
    // between as named when it finds this whole cell.
    if (names_mempak(row))
        cell += std::string(", `") + row.mempak_switches[0] + "` … `" +
                row.mempak_switches[MEMPAK_SWITCHES - 1] + "`";
    return cell;
}

// The last four cells of a row as finished text, in the order both tables put them.
struct fact_cells {
    std::string holds, lpt, slow, transfer_only;
};

// The flag thousands picks the README's whole wording, not just its commas: true gives "32,768
// bytes" and "slow mode", false gives "32768" and "yes". The text in none fills a cell that has no
// value, in the markup of its document.
fact_cells facts(const command_row& row, const std::string& none, bool thousands) {
    auto bytes = [&](int32_t n) {
        return thousands ? with_thousands(n) + " bytes" : std::to_string(n);
    };
    // NO_UPPER_BOUND and AS_ANNOUNCED are markers, not lengths, so they are caught before anything
    // is formatted as a number.
    return {.holds = row.most_bytes == NO_UPPER_BOUND ? none : bytes(row.most_bytes),
            .lpt = row.lpt_normal_length == AS_ANNOUNCED ? none : bytes(row.lpt_normal_length),
            .slow = row.slow_mode_applies ? (thousands ? "slow mode" : "yes") : none,
            .transfer_only =
                row.transfer_only_applies ? (thousands ? "transfer only" : "yes") : none};
}

std::string readme_command_row(const command_row& row) {
    fact_cells cells = facts(row, "—", true);
    return "| " + readme_switches(row) + " | " + family_name(row.family) + " | " + row.memory +
           " | " + cells.holds + " | " + cells.lpt + " | " + cells.slow + " | " +
           cells.transfer_only + " |";
}

std::string man_command_row(const command_row& row) {
    fact_cells cells = facts(row, "\\(em", false);
    // The switch text brings its own dash, and the backslash before it makes roff's \- of it, a
    // minus sign.
    std::string name = std::string("Cm \\") + row.switch_text;
    // Renders as the switch with an optional number joined to it, as in -loadmem[N]: Ns drops the
    // space, Oo and Oc draw the brackets.
    if (names_mempak(row))
        name += " Ns Oo Ar N Oc";
    return ".It " + name + " Ta " + family_name(row.family) + " Ta " + row.memory + " Ta " +
           cells.holds + " Ta " + cells.lpt + " Ta " + cells.slow + " Ta " + cells.transfer_only;
}

std::string first_cell(const std::string& row) {
    // Skips the opening "| " and stops at the next " |": "| `-s` | text |" gives "`-s`". A row
    // without a second bar gives all the rest; one shorter than two characters makes substr throw.
    size_t end = row.find(" |", 2);
    return row.substr(2, end == std::string::npos ? std::string::npos : end - 2);
}

TEST(CommandDocs, TheReadmesTableOfWhatEachCommandReachesIsTheCommandTable) {
    std::vector<std::string> expected;
    for (const command_row& row : command_rows)
        expected.push_back(readme_command_row(row));
    EXPECT_EQ(markdown_table_rows(readme, readme_command_heading), expected)
        << "README.md's table under " << readme_command_heading << " must hold these rows";
}

// The README describes each command in a row of its own, in the table's
// order, and names every switch the program takes.
TEST(CommandDocs, TheReadmesSwitchTableHasARowForEachCommandAndNamesEverySwitch) {
    std::vector<std::string> rows = markdown_table_rows(readme, readme_switch_heading);
    std::vector<std::string> command_cells, expected;
    for (const std::string& row : rows) {
        std::string cell = first_cell(row);
        uint8_t pak = 0;
        size_t end = cell.find('`', 1);
        // Only the first switch of the cell is looked up: "`-loadmem`, `-loadmem1` …" asks for
        // -loadmem. Rows whose first switch is no command are passed over here. The call needs
        // pak, but its value is not used.
        if (cell.rfind("`-", 0) == 0 && end != std::string::npos &&
            find_command_switch(cell.substr(1, end - 1).c_str(), &pak))
            command_cells.push_back(cell);
    }
    for (const command_row& row : command_rows)
        expected.push_back(readme_switches(row));
    EXPECT_EQ(command_cells, expected);

    std::string first_cells;
    for (const std::string& row : rows)
        first_cells += first_cell(row) + "\n";
    for (int i = 0; i < option_count(); ++i) {
        const std::string option = option_text(i);
        // The backquotes on both sides make the match exact, so that -s is not found inside
        // `-savesram`.
        bool named = first_cells.find("`" + option + "`") != std::string::npos;
        // The numbered mempak switches stand between the first and the last.
        for (const command_row& row : command_rows)
            if (names_mempak(row))
                for (const char* numbered : row.mempak_switches)
                    named = named || (option == numbered &&
                                      first_cells.find(readme_switches(row)) != std::string::npos);
        EXPECT_TRUE(named) << "README.md's table under " << readme_switch_heading << " names no "
                           << option;
    }
}

// The page's mdoc source, not what man renders, so the tests below match macros and spacing to the
// letter.
std::vector<std::string> page_lines() {
    std::istringstream text(read_text(card_page));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

TEST(CommandDocs, TheManualPagesTableOfWhatEachCommandReachesIsTheCommandTable) {
    std::vector<std::string> lines = page_lines(), rows;
    bool in_table = false;
    for (const std::string& line : lines) {
        // The heading line starts the table without being kept, and the first .El after it ends
        // it. Every line between counts as a row, even a roff comment. Without the heading rows
        // stays empty and the comparison fails.
        if (line.rfind(".It Sy command Ta ", 0) == 0) {
            in_table = true;
        } else if (in_table && line == ".El") {
            break;
        } else if (in_table) {
            rows.push_back(line);
        }
    }
    std::vector<std::string> expected;
    for (const command_row& row : command_rows)
        expected.push_back(man_command_row(row));
    EXPECT_EQ(rows, expected) << "cd64(1)'s table of the commands must hold these rows";
}

// The entries of the commands: one for each command's switch, then one for
// its numbered switches, in the table's order.
TEST(CommandDocs, TheManualPageDescribesEachCommandInTheTablesOrder) {
    std::vector<std::string> entries, expected;
    for (const std::string& line : page_lines()) {
        if (line.rfind(".It Fl ", 0) != 0)
            continue;
        uint8_t pak = 0;
        std::string first(1, '-');
        // 7 is the length of ".It Fl ". Fl prints the dash itself, so it is put back for the
        // lookup: ".It Fl loadmem1 , loadmem2" gives "-loadmem1". With no further space the count
        // runs past the end and append takes the rest of the line.
        first.append(line, 7, line.find(' ', 7) - 7);
        if (find_command_switch(first.c_str(), &pak))
            entries.push_back(line);
    }
    for (const command_row& row : command_rows) {
        // The + 1 drops the dash, which Fl prints.
        expected.push_back(std::string(".It Fl ") + (row.switch_text + 1));
        if (!names_mempak(row))
            continue;
        std::string numbered = ".It Fl ";
        for (int pak = 0; pak < MEMPAK_SWITCHES; ++pak)
            numbered += std::string(pak ? " , " : "") + (row.mempak_switches[pak] + 1);
        expected.push_back(numbered);
    }
    EXPECT_EQ(entries, expected);
}

} // namespace
