// SPDX-License-Identifier: GPL-3.0-or-later
// The manual pages as a user's man renders them: without a warning from man
// or groff, and saying what the programs do: every switch they take and none
// they do not, every way CD64_IO reaches the ports.

#include <gtest/gtest.h>

#include <clocale>
#include <set>
#include <sstream>

#include "job/options.h"
#include "man_command.h"
#include "platform/port_driver.h"
#include "test_support.h"

namespace {

const std::string card_page = CD64_MAN_BUILD_DIR "/cd64.1";

struct page_case {
    const char* name;
    const char* page; // under the build's man folder
    const char* locale;
};

void PrintTo(const page_case& c, std::ostream* os) {
    *os << c.name;
}

class ManPage : public ::testing::TestWithParam<page_case> {};

// man at a terminal's 80 columns is what users see: it fails a line it
// cannot break or adjust there. groff with every warning on (-ww) also
// reports what man's default set leaves out, such as a misused macro.
TEST_P(ManPage, RendersWithoutWarnings) {
    const std::string page = std::string(CD64_MAN_BUILD_DIR) + "/" + GetParam().page;
    const std::string locale = GetParam().locale;
    if (!std::setlocale(LC_ALL, locale.c_str()))
        GTEST_SKIP() << "this machine has no locale " << locale;
    std::setlocale(LC_ALL, "C");
    program_result shown = run_man({"--warnings", "-l", page}, locale);
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.err, "");
    EXPECT_NE(shown.out.find("\nNAME\n"), std::string::npos) << shown.out;

    program_result checked =
        run_program("/usr/bin/env", {"groff", "-mandoc", "-ww", "-z", page}, {{"LC_ALL", locale}});
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    EveryPage, ManPage,
    ::testing::Values(
        page_case{.name = "cd64_in_c", .page = "cd64.1", .locale = "C"},
        page_case{.name = "cd64_in_utf8", .page = "cd64.1", .locale = "C.UTF-8"},
        page_case{.name = "cd64_lpt_in_c", .page = "cd64-lpt.1", .locale = "C"},
        page_case{.name = "cd64_sim_in_c", .page = "cd64-sim.1", .locale = "C"},
        page_case{.name = "cd64_sim_in_utf8", .page = "cd64-sim.1", .locale = "C.UTF-8"},
        page_case{.name = "cd64_rom_in_c", .page = "cd64-rom.1", .locale = "C"},
        page_case{.name = "cd64_rom_in_utf8", .page = "cd64-rom.1", .locale = "C.UTF-8"},
        page_case{.name = "cd64_save_in_c", .page = "cd64-save.1", .locale = "C"},
        page_case{.name = "cd64_save_in_utf8", .page = "cd64-save.1", .locale = "C.UTF-8"},
        page_case{.name = "cd64_backup_in_c", .page = "cd64-backup.1", .locale = "C"},
        page_case{.name = "cd64_backup_in_utf8", .page = "cd64-backup.1", .locale = "C.UTF-8"}),
    [](const auto& info) { return std::string(info.param.name); });

// The switches the page gives an entry of its own: ".It Fl loadmem1 , loadmem2"
// documents -loadmem1 and -loadmem2.
std::set<std::string> switches_with_an_entry(const std::string& page_text) {
    std::set<std::string> switches;
    std::istringstream lines(page_text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".It Fl ", 0) != 0)
            continue;
        std::istringstream words(line.substr(7));
        for (std::string word; words >> word;)
            if (word != "," && word != "Fl")
                switches.insert("-" + word);
    }
    return switches;
}

TEST(CardPage, HasAnEntryForEverySwitchTheProgramTakesAndNoOther) {
    std::set<std::string> taken = {"--help", "--version"};
    for (int i = 0; i < option_count(); ++i)
        taken.insert(option_text(i));
    EXPECT_EQ(switches_with_an_entry(read_text(card_page)), taken);
}

TEST(CardPage, NamesEveryWayToThePortsAsItIsWritten) {
    program_result shown = run_man({"-l", card_page});
    ASSERT_EQ(shown.status, 0) << shown.err;
    std::set<std::string> entries;
    std::istringstream lines(shown.out);
    for (std::string line; std::getline(lines, line);) {
        size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos)
            entries.insert(line.substr(start, line.find(' ', start) - start));
    }
    port_driver_list list = all_port_drivers();
    for (int i = 0; i < list.count; ++i)
        EXPECT_TRUE(entries.count(list.drivers[i]->form))
            << "cd64(1) has no entry for CD64_IO=" << list.drivers[i]->form;
}

} // namespace
