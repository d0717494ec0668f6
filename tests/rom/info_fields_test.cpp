// SPDX-License-Identifier: GPL-3.0-or-later
// info's table of fields: the manual page lists its JSON keys as the table
// has them, and the text's labels line up whatever their length.

#include "rom/info_report.h"
#include "rom_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The keys of the page's ".It Li" entries, in the page's order:
// ".It Li crc32 , md5 , sha1" lists three.
std::vector<std::string> keys_on_the_page() {
    std::vector<std::string> keys;
    std::istringstream lines(read_text(CD64_SOURCE_DIR "/man/cd64-rom.1.in"));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".It Li ", 0) != 0)
            continue;
        std::istringstream words(line.substr(7));
        for (std::string word; words >> word;)
            if (word != ",")
                keys.push_back(word);
    }
    return keys;
}

TEST(InfoFields, TheManualPageListsEveryJsonKeyInTheTablesOrder) {
    std::vector<std::string> table;
    for (const auto& row : info_fields)
        table.push_back(row.json_key);
    EXPECT_EQ(keys_on_the_page(), table);
    std::set<std::string> unique(table.begin(), table.end());
    EXPECT_EQ(unique.size(), table.size()) << "a JSON key is in the table twice";
}

// Every line of a report with every field puts its value in one column:
// the longest label's and two more.
TEST(InfoFields, EveryLabelIsPaddedToTheLongestOfTheTable) {
    scratch_dir dir;
    bytes native = make_rom_image(1 << 20);
    bytes dump = native;
    dump.insert(dump.end(), native.begin(), native.end());
    write_file(dir / "dump.z64", dump);
    write_text(
        dir / "cat.ini",
        catalogue_entry_text(md5_hex(native), {"GoodName=Test Image (U) [!]", "SaveType=Eeprom 4KB",
                                               "Mempak=Yes", "Rumble=Yes", "Players=4"}));
    program_result shown =
        run_program(cd64_rom_path(), {"info", "--catalog", dir / "cat.ini", dir / "dump.z64"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    size_t longest = 0;
    for (const auto& row : info_fields)
        longest = std::max(longest, std::strlen(row.label));
    size_t column = longest + 2;
    std::istringstream lines(shown.out);
    size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        ASSERT_GT(line.size(), column) << line;
        EXPECT_EQ(line[column - 1], ' ') << line;
        EXPECT_NE(line[column], ' ') << line;
        if (line[0] != ' ') {
            EXPECT_EQ(line.find_first_not_of(' ', line.find(':') + 1), column) << line;
        }
    }
    EXPECT_GE(count, 17u) << shown.out; // every field that applies, the save on two lines
}

} // namespace
