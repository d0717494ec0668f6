// SPDX-License-Identifier: GPL-3.0-or-later
// The header after the handshake: the run commands, and the acceptance the
// device gives or refuses.

#include "device_session.h"
#include "job/job_state.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Checks what the simulated device does with the command that follows the handshake. Each test
// opens a device_session, puts files into its folder or takes them out, shakes hands, sends one
// command through card_pc and shakes hands again to prove that the device is back at its start.
// The session is then closed and its log compared as a whole, so the one expected line must also
// be the only one. Run commands end after their code; the others go on through the flag and
// optional mempak number to an acceptance, which these tests expect to be refused.
struct run_case {
    const char* name;
    uint8_t code;
    const char* file_present; // null: the file is removed first
    const char* file_absent;
    const char* logged;
};

void PrintTo(const run_case& c, std::ostream* os) {
    *os << c.name;
}

class RunCommand : public ::testing::TestWithParam<run_case> {};

TEST_P(RunCommand, LogsTheStartAndReturnsToTheHandshake) {
    device_session session;
    // A null name means that this step is left out, so a row can add a file, remove one or leave
    // the folder as it is.
    if (GetParam().file_present)
        write_file(session.path(GetParam().file_present), pattern_bytes(64));
    if (GetParam().file_absent)
        std::filesystem::remove(session.path(GetParam().file_absent));
    card_pc& pc = session.pc();
    ASSERT_TRUE(pc.handshake_once());
    // A run command is a single exchange: no slow-mode flag and no acceptance request follow,
    // which is why card_pc::command is not used here.
    EXPECT_EQ(pc.exchange(GetParam().code), 0x00);
    // The next handshake has to work at once. If the device still waited for header bytes, it
    // would take this 'W' as one of them.
    EXPECT_TRUE(pc.handshake_once());
    session.close();
    EXPECT_EQ(session.log(), std::vector<std::string>{GetParam().logged});
}

// The device tells the cases apart by whether the file is there: 64 patterned bytes are enough for
// a plain "ROM started". Removing a rom.bin that does not exist is no error, so the first row
// works on a new device.
INSTANTIATE_TEST_SUITE_P(
    Commands, RunCommand,
    ::testing::Values(run_case{.name = "rom_never_loaded",
                               .code = CMD_RUN_ROM,
                               .file_present = nullptr,
                               .file_absent = "rom.bin",
                               .logged = "ROM started (no ROM loaded)"},
                      run_case{.name = "rom",
                               .code = CMD_RUN_ROM,
                               .file_present = "rom.bin",
                               .file_absent = nullptr,
                               .logged = "ROM started"},
                      run_case{.name = "cartridge",
                               .code = CMD_RUN_CART,
                               .file_present = nullptr,
                               .file_absent = nullptr,
                               .logged = "cartridge started"},
                      run_case{.name = "cartridge_unplugged",
                               .code = CMD_RUN_CART,
                               .file_present = nullptr,
                               .file_absent = "cartridge.bin",
                               .logged = "cartridge started (no cartridge plugged in)"}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty mempak means that no number is sent, which differs from sending 0x00, the number of pak
// 1.
struct refusal_case {
    const char* name;
    const char* faults;
    uint8_t code;
    std::optional<uint8_t> mempak;
    const char* removed; // a file taken out of the folder first
    const char* logged;
};

void PrintTo(const refusal_case& c, std::ostream* os) {
    *os << c.name;
}

class Refusal : public ::testing::TestWithParam<refusal_case> {};

TEST_P(Refusal, AnswersZeroLogsWhyAndReturnsToTheHandshake) {
    const refusal_case& c = GetParam();
    device_session session(c.faults);
    if (c.removed)
        std::filesystem::remove(session.path(c.removed));
    card_pc& pc = session.pc();
    ASSERT_TRUE(pc.handshake_once());
    // The result is the answer to the acceptance request that command() sends last, and 0x00 is
    // the refusal. The device therefore takes the whole header first, even for a code it does not
    // know.
    EXPECT_EQ(pc.command(c.code, 0, c.mempak), 0x00);
    EXPECT_TRUE(pc.handshake_once());
    session.close();
    EXPECT_EQ(session.log(), std::vector<std::string>{c.logged});
    // A refusal is a normal answer to a well-formed header. It must not count as a violation,
    // which would leave the device busy and make the second handshake fail.
    EXPECT_TRUE(session.violations().empty());
}

// Mempak numbers count from zero on the wire and from one in the log, so 0x02 is logged as mempak
// 3. The bad numbers sit at the edges of the valid ones: 0x04 is just past 0x03, and 0xFE just
// below 0xFF. In the scripted rows no file is removed, so the script alone causes the refusal; in
// the last two rows a missing file does.
INSTANTIATE_TEST_SUITE_P(
    Reasons, Refusal,
    ::testing::Values(
        refusal_case{.name = "scripted",
                     .faults = "refuse\n",
                     .code = CMD_SAVE_SRAM,
                     .mempak = {},
                     .removed = nullptr,
                     .logged = "refused SRAM save: the faults file says refuse"},
        refusal_case{.name = "scripted_mempak",
                     .faults = "refuse\n",
                     .code = CMD_LOAD_MEMPAK,
                     .mempak = 0x02,
                     .removed = nullptr,
                     .logged = "refused mempak 3 restore: the faults file says refuse"},
        refusal_case{
            .name = "mempak_number_4",
            .faults = "",
            .code = CMD_SAVE_MEMPAK,
            .mempak = 0x04,
            .removed = nullptr,
            .logged = "refused mempak save: mempak number 0x04 is none of 0x00 to 0x03 (paks 1 "
                      "to 4) or 0xFF"},
        refusal_case{.name = "mempak_number_fe",
                     .faults = "",
                     .code = CMD_LOAD_MEMPAK,
                     .mempak = 0xFE,
                     .removed = nullptr,
                     .logged = "refused mempak restore: mempak number 0xFE is none of 0x00 to 0x03 "
                               "(paks 1 to 4) or 0xFF"},
        refusal_case{.name = "code_4",
                     .faults = "",
                     .code = 4,
                     .mempak = {},
                     .removed = nullptr,
                     .logged = "refused command 4 (0x04): the device knows no such command"},
        refusal_case{.name = "unknown_code",
                     .faults = "",
                     .code = 0x20,
                     .mempak = {},
                     .removed = nullptr,
                     .logged = "refused command 32 (0x20): the device knows no such command"},
        refusal_case{.name = "dump_without_cartridge",
                     .faults = "",
                     .code = CMD_DUMP_CART,
                     .mempak = {},
                     .removed = "cartridge.bin",
                     .logged = "refused cartridge dump: no cartridge plugged in"},
        refusal_case{.name = "save_of_absent_memory",
                     .faults = "",
                     .code = CMD_SAVE_FLASH,
                     .mempak = {},
                     .removed = "flash.bin",
                     .logged = "refused flash save: flash.bin is absent"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
