// SPDX-License-Identifier: GPL-3.0-or-later
// Restores and the bootemu load: the device takes a length, the bytes and
// the PC's checksum, and keeps the bytes only when the checksum matches.

#include "device_session.h"
#include "job/job_state.h"
#include "transfer_sum.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// The PC's side of an upload after the acceptance; the read-backs of the
// length word, and every other answer the device gave.
struct upload_answers {
    // Four bytes, most significant first: the length itself from an echoing device, its complement
    // under no-echo.
    std::vector<uint8_t> length_echoes;
    // One answer for each data byte, then two for the checksum bytes.
    std::vector<uint8_t> others;
};

// Sends length, data and checksum exactly as given, without making them agree, so a test can
// announce a length that does not fit the data or send a wrong sum. The command must have been
// accepted first, or the device would not take these bytes as an upload.
upload_answers upload(card_pc& pc, uint32_t length, const bytes& data, uint16_t checksum) {
    upload_answers answers;
    answers.length_echoes = pc.send_word(length);
    for (uint8_t byte : data)
        answers.others.push_back(pc.exchange(byte));
    // High byte first; the casts keep the low eight bits, so 0x0A12 goes out as 0A, then 12.
    answers.others.push_back(pc.exchange(static_cast<uint8_t>(checksum >> 8)));
    answers.others.push_back(pc.exchange(static_cast<uint8_t>(checksum)));
    return answers;
}

// One restore or load command, the file its bytes must end up in, and the log lines it must leave.
struct upload_case {
    const char* name;
    uint8_t code;
    // The mempak number sent with the command, counted from 0 while files and log count from 1:
    // 0x03 goes to mempak4.bin. Empty for commands that take no number.
    std::optional<uint8_t> mempak;
    const char* file;
    size_t size;
    // Lines the log must hold after the checksum line, in order; only the bootemu load has one.
    std::vector<std::string> logged_after_checksum;
    // Opens the expected checksum line, so it must match the device's wording letter for letter.
    const char* action;
};

void PrintTo(const upload_case& c, std::ostream* os) {
    *os << c.name;
}

class UploadCommand : public ::testing::TestWithParam<upload_case> {};

// Takes one command through handshake, acceptance, upload and a second handshake, then compares
// the memory file and the whole log. As the log must match exactly, an extra line fails the test
// as much as a missing one.
TEST_P(UploadCommand, StoresTheBytesInItsMemoryFile) {
    const upload_case& c = GetParam();
    device_session session;
    card_pc& pc = session.pc();
    bytes data = pattern_bytes(c.size, c.code);
    ASSERT_TRUE(pc.handshake_once());
    // Fatal on purpose: without the acceptance byte 0x01 the upload that follows would mean
    // nothing.
    ASSERT_EQ(pc.command(c.code, 0, c.mempak), 0x01);
    upload_answers answers =
        upload(pc, static_cast<uint32_t>(data.size()), data, transfer_sum(data));
    // The upper two bytes are fixed at 0, so a case's size must stay below 65536. A size of 3000
    // is 0x0BB8 and reads back as 00 00 0B B8.
    EXPECT_EQ(answers.length_echoes,
              (std::vector<uint8_t>{0, 0, uint8_t(c.size >> 8), uint8_t(c.size)}));
    // Unlike the length word, data and checksum bytes are not echoed: each is answered with 0x00.
    // The 2 stands for the checksum's two bytes, so the 512-byte EEPROM restore gives 514 answers.
    EXPECT_EQ(answers.others, std::vector<uint8_t>(data.size() + 2, 0x00));
    EXPECT_TRUE(pc.handshake_once());
    session.close();
    EXPECT_EQ(read_file(session.path(c.file)), data);
    // Room for "0x", up to four hex digits and the terminator, 7 characters in all.
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "0x%03X", transfer_sum(data));
    std::vector<std::string> expected{std::string(c.action) + ": " + std::to_string(c.size) +
                                      " bytes, checksum " + checksum + " ok, stored in " + c.file};
    expected.insert(expected.end(), c.logged_after_checksum.begin(), c.logged_after_checksum.end());
    EXPECT_EQ(session.log(), expected);
    EXPECT_TRUE(session.violations().empty());
}

// mempak_unnamed sends MEMPAK_NUMBER_NONE and must land in mempak1.bin, just like number 0x00.
INSTANTIATE_TEST_SUITE_P(Commands, UploadCommand,
                         ::testing::Values(upload_case{.name = "mempak_1",
                                                       .code = CMD_LOAD_MEMPAK,
                                                       .mempak = 0x00,
                                                       .file = "mempak1.bin",
                                                       .size = 32768,
                                                       .logged_after_checksum = {},
                                                       .action = "mempak 1 restore"},
                                           upload_case{.name = "mempak_4",
                                                       .code = CMD_LOAD_MEMPAK,
                                                       .mempak = 0x03,
                                                       .file = "mempak4.bin",
                                                       .size = 32768,
                                                       .logged_after_checksum = {},
                                                       .action = "mempak 4 restore"},
                                           upload_case{.name = "mempak_unnamed",
                                                       .code = CMD_LOAD_MEMPAK,
                                                       .mempak = MEMPAK_NUMBER_NONE,
                                                       .file = "mempak1.bin",
                                                       .size = 32768,
                                                       .logged_after_checksum = {},
                                                       .action = "mempak 1 restore"},
                                           upload_case{.name = "eeprom",
                                                       .code = CMD_LOAD_EEPROM,
                                                       .mempak = {},
                                                       .file = "eeprom.bin",
                                                       .size = 512,
                                                       .logged_after_checksum = {},
                                                       .action = "EEPROM restore"},
                                           upload_case{.name = "sram",
                                                       .code = CMD_LOAD_SRAM,
                                                       .mempak = {},
                                                       .file = "sram.bin",
                                                       .size = 32768,
                                                       .logged_after_checksum = {},
                                                       .action = "SRAM restore"},
                                           upload_case{.name = "bootemu",
                                                       .code = CMD_LOAD_BOOT,
                                                       .mempak = {},
                                                       .file = "bootemu.bin",
                                                       .size = 3000,
                                                       .logged_after_checksum = {"bootemu started"},
                                                       .action = "bootemu load"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The PC's sum is put off by 1 while the bytes arrive intact, so only the checksum can make the
// device refuse them.
TEST(UploadChecksum, MismatchKeepsTheOldMemoryAndLogsBothSums) {
    device_session session;
    card_pc& pc = session.pc();
    // Taken before the upload, as the file must still hold these bytes afterwards.
    bytes old_sram = read_file(session.path("sram.bin"));
    bytes data = pattern_bytes(100, 7);
    uint16_t sum = transfer_sum(data);
    ASSERT_TRUE(pc.handshake_once());
    ASSERT_EQ(pc.command(3, 1, {}), 0x01);
    upload(pc, 100, data, transfer_sum(data, 1));
    session.close();
    EXPECT_EQ(read_file(session.path("sram.bin")), old_sram);
    char expected[96];
    std::snprintf(expected, sizeof expected,
                  "SRAM restore: 100 bytes, checksum 0x%03X but the PC sent 0x%03X; nothing stored",
                  sum, transfer_sum(data, 1));
    EXPECT_EQ(session.log(), std::vector<std::string>{expected});
}

// The low bits of 0x80000010 would ask for 16 bytes, but none are sent. The device must take the
// next two bytes as the checksum; if it waited for data, they and the handshake would be swallowed
// as data. The empty sum 0 matches, so an empty EEPROM is stored.
TEST(UploadLength, WithItsTopBitSetMeansNoBytes) {
    device_session session;
    card_pc& pc = session.pc();
    ASSERT_TRUE(pc.handshake_once());
    ASSERT_EQ(pc.command(2, 0, {}), 0x01);
    upload(pc, 0x80000010, {}, 0);
    EXPECT_TRUE(pc.handshake_once());
    session.close();
    EXPECT_TRUE(read_file(session.path("eeprom.bin")).empty());
    EXPECT_TRUE(session.violations().empty());
}

// The length 0x0102 goes out as 00 00 01 02 and reads back inverted as FF FF FE FD. The device
// still received it correctly: all 258 bytes are stored, so the fault touches only what the PC
// reads back.
TEST(UploadLength, NoEchoReadsBackTheComplement) {
    device_session session("no-echo\n");
    card_pc& pc = session.pc();
    ASSERT_TRUE(pc.handshake_once());
    ASSERT_EQ(pc.command(2, 0, {}), 0x01);
    bytes data = pattern_bytes(0x0102, 3);
    upload_answers answers = upload(pc, 0x0102, data, transfer_sum(data));
    EXPECT_EQ(answers.length_echoes, (std::vector<uint8_t>{0xFF, 0xFF, 0xFE, 0xFD}));
    session.close();
    EXPECT_EQ(read_file(session.path("eeprom.bin")), data);
}

} // namespace
