// SPDX-License-Identifier: GPL-3.0-or-later
// The command table's rows against what the program does with them: each
// switch gives its row's job, the modifiers a row says apply are those the
// wire honours, and every size is one of the N64's memories.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogue/command_table.h"
#include "job/job_state.h"
#include "job/options.h"
#include "n64/save_kind.h"

// A row prints as its switch; beside the type, for the lookup to find it.
static void PrintTo(const command_row& row, std::ostream* os) {
    *os << row.switch_text;
}

namespace {

class CommandRow : public ::testing::TestWithParam<command_row> {};

// Reads argv as the program does, from a fresh job.
void read_line(std::vector<std::string> args) {
    args.insert(args.begin(), "cd64");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    job_state_reset();
    int file_index = 0;
    ASSERT_EQ(read_options(static_cast<int>(args.size()), argv.data(), &file_index), 0);
}

TEST_P(CommandRow, EachOfItsSwitchesGivesItsCodeAndMempak) {
    const command_row& row = GetParam();
    read_line({row.switch_text, "f"});
    EXPECT_EQ(job.command_code, row.code);
    EXPECT_EQ(job.mempak_number, MEMPAK_NUMBER_NONE);
    EXPECT_STREQ(command_switch(), row.switch_text);
    for (int pak = 0; pak < MEMPAK_SWITCHES; ++pak) {
        if (!row.mempak_switches[pak])
            continue;
        read_line({row.mempak_switches[pak], "f"});
        EXPECT_EQ(job.command_code, row.code) << row.mempak_switches[pak];
        EXPECT_EQ(job.mempak_number, pak) << row.mempak_switches[pak];
        // The number is the switch's own digit, one more than the pak's index.
        EXPECT_EQ(row.mempak_switches[pak], std::string(row.switch_text) + std::to_string(pak + 1));
    }
}

// -s is honoured by the downloads alone, -t by the ROM upload alone: a row
// that says otherwise would have the notice of ignored switches lie.
TEST_P(CommandRow, SaysThatTheModifiersApplyWhereTheWireHonoursThem) {
    const command_row& row = GetParam();
    EXPECT_EQ(row.slow_mode_applies, exchange_of(row.family) == EXCHANGE_DOWNLOAD);
    EXPECT_EQ(row.transfer_only_applies, exchange_of(row.family) == EXCHANGE_ROM_UPLOAD);
    EXPECT_EQ(command_reads_file(row.code), exchange_of(row.family) == EXCHANGE_UPLOAD ||
                                                exchange_of(row.family) == EXCHANGE_ROM_UPLOAD);
    EXPECT_EQ(command_writes_file(row.code), exchange_of(row.family) == EXCHANGE_DOWNLOAD);
    EXPECT_EQ(row.message == nullptr, exchange_of(row.family) == EXCHANGE_COMMAND_ONLY);
}

// The sizes are the N64's, from its one table: what a restore's memory holds,
// and the whole memory the parallel port's normal mode moves.
TEST_P(CommandRow, TakesItsSizesFromTheN64sMemories) {
    const command_row& row = GetParam();
    auto is_a_memory_size = [](int32_t bytes) {
        for (const n64_save_kind_row& kind : n64_save_kinds)
            if (kind.bytes == static_cast<size_t>(bytes))
                return true;
        return false;
    };
    if (row.most_bytes != NO_UPPER_BOUND) {
        EXPECT_TRUE(is_a_memory_size(row.most_bytes)) << row.most_bytes;
        EXPECT_TRUE(row.family == FAMILY_RESTORE || row.family == FAMILY_SAVE);
    }
    if (row.family == FAMILY_RESTORE) {
        EXPECT_NE(row.most_bytes, NO_UPPER_BOUND) << "a save memory has a size";
    }
    if (row.lpt_normal_length != AS_ANNOUNCED) {
        EXPECT_EQ(exchange_of(row.family), EXCHANGE_DOWNLOAD);
        EXPECT_TRUE(is_a_memory_size(row.lpt_normal_length)) << row.lpt_normal_length;
        EXPECT_LE(row.lpt_normal_length, row.most_bytes);
    }
    if (names_mempak(row)) {
        EXPECT_EQ(row.most_bytes, int32_t(n64_save_kind_info(n64_save_kind::controller_pak).bytes));
    }
}

TEST_P(CommandRow, IsTheRowItsCodeFinds) {
    const command_row& row = GetParam();
    const command_row* found = find_command(row.code);
    ASSERT_NE(found, nullptr);
    // Rows of one code tell the dialogue one thing: the first speaks for all.
    EXPECT_EQ(found->family, row.family);
    EXPECT_STREQ(found->memory, row.memory);
    EXPECT_EQ(found->most_bytes, row.most_bytes);
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandRow, ::testing::ValuesIn(command_rows),
                         [](const auto& info) { return std::string(info.param.switch_text + 1); });

TEST(CommandTable, ACodeNoSwitchYieldsHasNoRowAndOpensNoFile) {
    for (int code = 0; code < 256; ++code) {
        bool yielded = false;
        for (const command_row& row : command_rows)
            yielded = yielded || row.code == code;
        if (yielded)
            continue;
        EXPECT_EQ(find_command(static_cast<uint8_t>(code)), nullptr) << code;
        EXPECT_FALSE(command_reads_file(static_cast<uint8_t>(code))) << code;
        EXPECT_FALSE(command_writes_file(static_cast<uint8_t>(code))) << code;
    }
}

TEST(CommandTable, NamesNoCommandForAModifierOrANearMiss) {
    uint8_t pak = 0;
    for (const char* text : {"-s", "-t", "-p310", "-loadmem0", "-loadmem5", "-LOADROM", "-load",
                             "-loadrom ", "loadrom", ""})
        EXPECT_EQ(find_command_switch(text, &pak), nullptr) << text;
}

} // namespace
