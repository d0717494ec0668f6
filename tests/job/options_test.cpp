// SPDX-License-Identifier: GPL-3.0-or-later
// The command line into the job state: which argument vectors give which job.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/job_state.h"
#include "job/options.h"

namespace {

// The card's address unless -p says otherwise.
constexpr uint32_t CARD_PORT = 0x310;

// A row gives the fields it is about; the rest keep what job_state_reset
// leaves.
struct options_case {
    // Serves both as the suffix of the test's name and as what PrintTo shows, so it must be unique
    // in the table and hold nothing but letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::vector<std::string> args; // after the program's name
    int result = 0;
    // A row that leaves this out expects that no command was set, as in
    // "switches_without_a_command", which still gives result 0: read_options does not itself
    // refuse a missing command.
    uint8_t command = CMD_NONE;
    // Counted from zero, while the switch counts from one: -loadmem1 gives 0 and -savemem4 gives
    // 3. Plain -loadmem or -savemem leaves the field alone, so it stays MEMPAK_NUMBER_NONE unless
    // an earlier numbered switch set it.
    uint8_t mempak = MEMPAK_NUMBER_NONE;
    uint32_t port = CARD_PORT;
    uint8_t slow = 0;
    uint8_t transfer = 0;
    // The place in argv of the first argument that is no switch, with the program's name at 0:
    // {"-loadmem", "f"} gives 2. When no file follows it equals the argument count, so {"-runrom"}
    // also gives 2.
    int file_index = 0; // looked at only when result is 0
    // Compared as a whole, so a row without it demands that nothing at all is printed.
    std::string out{}; // printed
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// options_case. Without it a failing row would be shown as raw bytes.
void PrintTo(const options_case& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state of its own: what the cases share is the global job, which the test body resets.
class ReadOptions : public ::testing::TestWithParam<options_case> {};

TEST_P(ReadOptions, GivesTheJob) {
    const options_case& c = GetParam();
    // Owns writable copies of the arguments, since the row is const and argv needs char*.
    std::vector<std::string> storage{"cd64"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // Taken by reference so that data() points into storage itself; a copy would be gone after
    // each turn of the loop. For the same reason storage must not grow or change from here on.
    for (auto& s : storage)
        argv.push_back(s.data());
    // Ends the vector as main's argv ends. It is not counted, because the argument count comes
    // from storage: {"-p"} gives a count of 2 and three pointers.
    argv.push_back(nullptr);

    // The job is global, so without this a port or switch set by one row would still stand in the
    // next when both run in one process.
    job_state_reset();
    // No row expects -1, so a successful call that fails to set the index is caught.
    int file_index = -1;
    ::testing::internal::CaptureStdout();
    int result = read_options(static_cast<int>(storage.size()), argv.data(), &file_index);
    // Fetching the text also ends the capture, so this comes ahead of the other checks and their
    // messages reach the real output.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out);
    EXPECT_EQ(result, c.result);
    // The job's fields are checked after a refusal too. For {"-p320", "-LOADROM", "f"} the result
    // is 1, yet the port must already be 0x320 while the command is still CMD_NONE.
    EXPECT_EQ(job.command_code, c.command);
    EXPECT_EQ(job.mempak_number, c.mempak);
    EXPECT_EQ(job.port_base, c.port);
    EXPECT_EQ(job.slow_mode, c.slow);
    EXPECT_EQ(job.transfer_only, c.transfer);
    if (c.result == 0) {
        EXPECT_EQ(file_index, c.file_index);
    }
}

// Rows name just the fields that differ from the defaults, in the order options_case declares
// them, as designated initializers require. In "port_slow_and_transfer_only_with_loadrom" the file
// "r" is argv[5], and the -s behind it is not what sets slow, since an earlier -s already did;
// "nothing_after_the_file_name_is_read" is the row that shows a late -s has no effect.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadOptions,
    ::testing::Values(
        options_case{.name = "loadmem",
                     .args = {"-loadmem", "f"},
                     .command = CMD_LOAD_MEMPAK,
                     .file_index = 2},
        options_case{.name = "loadmem1",
                     .args = {"-loadmem1", "f"},
                     .command = CMD_LOAD_MEMPAK,
                     .mempak = 0,
                     .file_index = 2},
        options_case{.name = "savemem4",
                     .args = {"-savemem4", "f"},
                     .command = CMD_SAVE_MEMPAK,
                     .mempak = 3,
                     .file_index = 2},
        options_case{.name = "loadmem_keeps_the_number_of_loadmem3",
                     .args = {"-loadmem3", "-loadmem", "f"},
                     .command = CMD_LOAD_MEMPAK,
                     .mempak = 2,
                     .file_index = 3},
        options_case{.name = "savemem_keeps_the_number_of_loadmem2",
                     .args = {"-loadmem2", "-savemem", "f"},
                     .command = CMD_SAVE_MEMPAK,
                     .mempak = 1,
                     .file_index = 3},
        options_case{.name = "loadeep",
                     .args = {"-loadeep", "f"},
                     .command = CMD_LOAD_EEPROM,
                     .file_index = 2},
        options_case{.name = "saveeep",
                     .args = {"-saveeep", "f"},
                     .command = CMD_SAVE_EEPROM,
                     .file_index = 2},
        options_case{.name = "loadsram",
                     .args = {"-loadsram", "f"},
                     .command = CMD_LOAD_SRAM,
                     .file_index = 2},
        options_case{.name = "loadflash_is_loadsram",
                     .args = {"-loadflash", "f"},
                     .command = CMD_LOAD_SRAM,
                     .file_index = 2},
        options_case{.name = "savesram",
                     .args = {"-savesram", "f"},
                     .command = CMD_SAVE_SRAM,
                     .file_index = 2},
        options_case{.name = "saveflash",
                     .args = {"-saveflash", "f"},
                     .command = CMD_SAVE_FLASH,
                     .file_index = 2},
        options_case{.name = "loadboot",
                     .args = {"-loadboot", "f"},
                     .command = CMD_LOAD_BOOT,
                     .file_index = 2},
        options_case{.name = "dumpcart",
                     .args = {"-dumpcart", "f"},
                     .command = CMD_DUMP_CART,
                     .file_index = 2},
        options_case{
            .name = "runrom", .args = {"-runrom"}, .command = CMD_RUN_ROM, .file_index = 2},
        options_case{
            .name = "runcart", .args = {"-runcart"}, .command = CMD_RUN_CART, .file_index = 2},
        options_case{.name = "a_later_command_wins",
                     .args = {"-loadrom", "-loadeep", "f"},
                     .command = CMD_LOAD_EEPROM,
                     .file_index = 3},
        options_case{.name = "the_last_port_wins",
                     .args = {"-p320", "-p330", "-runcart"},
                     .command = CMD_RUN_CART,
                     .port = 0x330,
                     .file_index = 4},
        options_case{.name = "port_slow_and_transfer_only_with_loadrom",
                     .args = {"-p300", "-s", "-t", "-loadrom", "r", "-s"},
                     .command = CMD_LOAD_ROM,
                     .port = 0x300,
                     .slow = 1,
                     .transfer = 1,
                     .file_index = 5},
        options_case{.name = "nothing_after_the_file_name_is_read",
                     .args = {"-dumpcart", "f", "-s"},
                     .command = CMD_DUMP_CART,
                     .file_index = 2},
        options_case{.name = "switches_without_a_command",
                     .args = {"-p320", "-s"},
                     .port = 0x320,
                     .slow = 1,
                     .file_index = 3},
        // Refusals: the options before the bad one have been applied.
        options_case{.name = "upper_case_switch",
                     .args = {"-p320", "-LOADROM", "f"},
                     .result = 1,
                     .port = 0x320,
                     .out = "\nInvalid switch: -LOADROM\n"},
        options_case{.name = "port_without_digits",
                     .args = {"-p"},
                     .result = 1,
                     .out = "\nInvalid switch: -p\n"},
        options_case{.name = "port_of_four_digits",
                     .args = {"-p3100"},
                     .result = 1,
                     .out = "\nInvalid switch: -p3100\n"},
        options_case{.name = "mempak_number_5",
                     .args = {"-s", "-loadmem5", "f"},
                     .result = 1,
                     .slow = 1,
                     .out = "\nInvalid switch: -loadmem5\n"},
        options_case{.name = "mempak_number_0",
                     .args = {"-savemem0"},
                     .result = 1,
                     .out = "\nInvalid switch: -savemem0\n"},
        options_case{
            .name = "lone_dash", .args = {"-"}, .result = 1, .out = "\nInvalid switch: -\n"},
        options_case{.name = "file_name_beginning_with_a_dash",
                     .args = {"-saveeep", "-game.eep"},
                     .result = 1,
                     .command = CMD_SAVE_EEPROM,
                     .out = "\nInvalid switch: -game.eep\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
