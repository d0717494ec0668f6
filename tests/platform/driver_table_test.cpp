// Every list of drivers a user sees is made from the one table the program
// matches CD64_IO against: its messages, and the README's table.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/port_driver.h"
#include "test_support.h"

namespace {

const std::string readme_heading = "| `CD64_IO` | what it reaches |";

// The rows of the README's table of drivers, as written there.
std::vector<std::string> readme_driver_rows() {
    std::istringstream readme(read_text(CD64_SOURCE_DIR "/README.md"));
    std::vector<std::string> rows;
    bool in_table = false;
    for (std::string line; std::getline(readme, line);) {
        if (line == readme_heading) {
            in_table = true;
            continue;
        }
        if (!in_table || line == "|---|---|")
            continue;
        if (line.empty() || line[0] != '|')
            break;
        rows.push_back(line);
    }
    return rows;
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

TEST(DriverTable, EveryDriverIsFoundByItsOwnForm) {
    port_driver_list list = all_port_drivers();
    for (int i = 0; i < list.count; ++i) {
        const port_driver* driver = list.drivers[i];
        std::string cd64_io = driver->prefix;
        if (driver->takes_argument)
            cd64_io += "x";
        const char* argument = nullptr;
        EXPECT_EQ(port_driver_for(cd64_io.c_str(), &argument), driver) << cd64_io;
        EXPECT_STREQ(argument, driver->takes_argument ? "x" : "") << cd64_io;
    }
    const char* argument = nullptr;
    EXPECT_EQ(port_driver_for(nullptr, &argument), &direct_port_driver);
    EXPECT_EQ(port_driver_for("", &argument), &direct_port_driver);
}

} // namespace
