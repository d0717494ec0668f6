// SPDX-License-Identifier: GPL-3.0-or-later
// Every list of drivers a user sees is made from the one table the program
// matches CD64_IO against: its messages, and the README's table.

#include <gtest/gtest.h>

#include <string>

#include "platform/port_driver.h"
#include "test_support.h"

namespace {

const std::string readme_heading = "| `CD64_IO` | what it reaches |";

// The rows of the README's table of drivers, as written there.
std::vector<std::string> readme_driver_rows() {
    return markdown_table_rows(CD64_SOURCE_DIR "/README.md", readme_heading);
}

TEST(DriverTable, TheReadmeListsEveryDriverAsTheProgramDoes) {
    std::vector<std::string> expected;
    port_driver_list list = all_port_drivers();
    for (int i = 0; i < list.count; ++i)
        expected.push_back(std::string("| `") + list.drivers[i]->form + "` | " +
                           list.drivers[i]->help + " |");
    EXPECT_EQ(readme_driver_rows(), expected)
        << "README.md's table under " << readme_heading << " must hold these rows";
}

TEST(DriverTable, EveryDriverIsFoundByItsNameWithTheArgumentItTakes) {
    port_driver_list list = all_port_drivers();
    for (int i = 0; i < list.count; ++i) {
        const port_driver* driver = list.drivers[i];
        std::string name = driver->prefix;
        const char* argument = nullptr;
        bool bare_accepted = driver->argument != ARGUMENT_REQUIRED;
        bool with_text_accepted = driver->argument != ARGUMENT_NONE;
        EXPECT_EQ(port_driver_for(name.c_str(), &argument), bare_accepted ? driver : nullptr)
            << name;
        if (bare_accepted) {
            EXPECT_STREQ(argument, "") << name;
        }
        // The argument points into the text it was found in, so the text outlives it.
        const std::string with_text = name + ":x";
        EXPECT_EQ(port_driver_for(with_text.c_str(), &argument),
                  with_text_accepted ? driver : nullptr)
            << with_text;
        if (with_text_accepted) {
            EXPECT_STREQ(argument, "x") << name;
        }
        EXPECT_EQ(port_driver_for((name + ":").c_str(), &argument), nullptr) << name << ":";
        EXPECT_EQ(port_driver_for((name + "x").c_str(), &argument), nullptr) << name << "x";
    }
    const char* argument = nullptr;
    EXPECT_EQ(port_driver_for(nullptr, &argument), &direct_port_driver);
    EXPECT_EQ(port_driver_for("", &argument), &direct_port_driver);
}

} // namespace
