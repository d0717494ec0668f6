// SPDX-License-Identifier: GPL-3.0-or-later
// The ROM upload: the device echoes the start byte, the load address, the
// length and every ROM byte, trades checksum bytes, answers two status
// bytes, and keeps what it received in rom.bin.

#include "device_session.h"
#include "transfer_sum.h"

#include <gtest/gtest.h>

namespace {

// The device's replies to one upload, split by how the tests judge them: the echoes must equal
// what was sent, the checksum is the device's own sum, and the status bytes carry its verdict.
struct rom_answers {
    std::vector<uint8_t> echoes; // start byte, address, length, ROM bytes
    uint16_t device_checksum = 0;
    uint8_t status1 = 0;
    uint8_t status2 = 0;
};

// Plays the PC's side of one upload from the start byte to the status bytes, and checks nothing
// itself. The caller must have done the handshake. pc_checksum is sent as given, so a caller can
// pass a wrong sum to provoke a mismatch.
rom_answers upload_rom(card_pc& pc, uint8_t start, const bytes& rom, uint16_t pc_checksum) {
    rom_answers answers;
    answers.echoes.push_back(pc.send(start));
    for (uint8_t echo : pc.send_word(0xB4000000))
        answers.echoes.push_back(echo);
    for (uint8_t echo : pc.send_word(static_cast<uint32_t>(rom.size())))
        answers.echoes.push_back(echo);
    for (uint8_t byte : rom)
        answers.echoes.push_back(pc.send(byte));
    // The two sums cross in the same two exchanges, high byte first: as the PC's high byte goes
    // out, the device's comes back. For a device sum of 0x0A12 the first answer 0x0A is shifted to
    // 0x0A00, and the second adds 0x12.
    answers.device_checksum = static_cast<uint16_t>(pc.exchange(pc_checksum >> 8) << 8);
    answers.device_checksum |= pc.exchange(pc_checksum & 0xFF);
    // The PC has nothing left to say here; the zeros are written only to fetch the two status
    // bytes, first one first.
    answers.status1 = pc.exchange(0);
    answers.status2 = pc.exchange(0);
    return answers;
}

// Builds what a device that echoes faithfully sends back. The address bytes must match the
// 0xB4000000 in upload_rom. The length goes most significant byte first: 20000 is 0x4E20, so its
// echoes are 00 00 4E 20.
bytes expected_echoes(uint8_t start, const bytes& rom) {
    bytes echoes{start, 0xB4, 0, 0, 0};
    for (int shift = 24; shift >= 0; shift -= 8)
        echoes.push_back(static_cast<uint8_t>(rom.size() >> shift));
    echoes.insert(echoes.end(), rom.begin(), rom.end());
    return echoes;
}

// One upload and what the device must answer and log for it. The expected values are written out
// for each case, so a change to a case's faults or to its sum error needs its status bytes and
// started looked at again.
struct rom_case {
    const char* name;
    const char* faults;
    uint8_t start;
    uint16_t pc_checksum_added; // what the PC gets wrong in its own sum
    // Must agree with the number in the case's rom-checksum-add directive, and be 0 without one,
    // since the expected answer is worked out from it.
    uint16_t device_checksum_added;
    uint8_t status1;
    uint8_t status2;
    // Whether "ROM started" must follow the load line in the log. In the cases below that takes
    // both the start byte 'X' and a matching PC sum; overridden status bytes make no difference.
    bool started;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so a failure
// shows the case's name rather than the bytes of the struct.
void PrintTo(const rom_case& c, std::ostream* os) {
    *os << c.name;
}

class RomUpload : public ::testing::TestWithParam<rom_case> {};

// Every case expects the whole ROM in rom.bin, even after a checksum mismatch: the verdict decides
// the status bytes and the start, not whether the bytes are kept.
TEST_P(RomUpload, AnswersAndKeepsTheRom) {
    const rom_case& c = GetParam();
    device_session session(c.faults);
    bytes rom = pattern_bytes(20000, 11);
    uint16_t sum = transfer_sum(rom);
    // The sum the PC will send, with the case's error in it. The true sum stays apart in sum,
    // because the log line must show both.
    uint16_t pc_sum = transfer_sum(rom, c.pc_checksum_added);
    card_pc& pc = session.pc();
    ASSERT_TRUE(pc.handshake_once());
    rom_answers answers = upload_rom(pc, c.start, rom, pc_sum);
    // Compares 20009 bytes: 1 start byte, 4 of address, 4 of length and 20000 of ROM.
    EXPECT_EQ(answers.echoes, expected_echoes(c.start, rom));
    EXPECT_EQ(answers.device_checksum, transfer_sum(rom, c.device_checksum_added));
    EXPECT_EQ(answers.status1, c.status1);
    EXPECT_EQ(answers.status2, c.status2);
    // A second handshake shows that the device has left the upload and listens again, whatever its
    // verdict was.
    EXPECT_TRUE(pc.handshake_once());
    session.close();
    EXPECT_EQ(read_file(session.path("rom.bin")), rom);
    // The longest line is 67 characters, with "mismatch" and two sums of four hex digits, so it
    // fits with its terminator.
    char loaded[96];
    std::snprintf(loaded, sizeof loaded,
                  "ROM loaded: 20000 bytes, checksum 0x%03X (%s, PC sent 0x%03X)", sum,
                  pc_sum == sum ? "ok" : "mismatch", pc_sum);
    std::vector<std::string> expected{loaded};
    if (c.started)
        expected.push_back("ROM started");
    EXPECT_EQ(session.log(), expected);
    EXPECT_TRUE(session.violations().empty());
}

// The cases part the device's true verdict from what it answers. In status_overrides it answers
// 0x00 and 0x58 but still starts the ROM, as the sums match. In status1_ok_despite_mismatch only
// the first byte is forced, to 4F, which is 'O', so the second still shows the mismatch as 0x00.
// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Uploads, RomUpload,
                         ::testing::Values(rom_case{.name = "load_and_start",
                                                    .faults = "",
                                                    .start = 'X',
                                                    .pc_checksum_added = 0,
                                                    .device_checksum_added = 0,
                                                    .status1 = 'O',
                                                    .status2 = 'K',
                                                    .started = true},
                                           rom_case{.name = "load_only",
                                                    .faults = "",
                                                    .start = 'T',
                                                    .pc_checksum_added = 0,
                                                    .device_checksum_added = 0,
                                                    .status1 = 'O',
                                                    .status2 = 'K',
                                                    .started = false},
                                           rom_case{.name = "pc_sum_wrong",
                                                    .faults = "",
                                                    .start = 'X',
                                                    .pc_checksum_added = 1,
                                                    .device_checksum_added = 0,
                                                    .status1 = 0x00,
                                                    .status2 = 0x00,
                                                    .started = false},
                                           // The answered checksum is off, the verdict is not.
                                           rom_case{.name = "checksum_answer_fault",
                                                    .faults = "rom-checksum-add 4095\n",
                                                    .start = 'X',
                                                    .pc_checksum_added = 0,
                                                    .device_checksum_added = 4095,
                                                    .status1 = 'O',
                                                    .status2 = 'K',
                                                    .started = true},
                                           rom_case{.name = "status_overrides",
                                                    .faults = "rom-status1 00\nrom-status2 0x58\n",
                                                    .start = 'X',
                                                    .pc_checksum_added = 0,
                                                    .device_checksum_added = 0,
                                                    .status1 = 0x00,
                                                    .status2 = 0x58,
                                                    .started = true},
                                           rom_case{.name = "status1_ok_despite_mismatch",
                                                    .faults = "rom-status1 4F\n",
                                                    .start = 'T',
                                                    .pc_checksum_added = 7,
                                                    .device_checksum_added = 0,
                                                    .status1 = 'O',
                                                    .status2 = 0x00,
                                                    .started = false}),
                         [](const auto& info) { return std::string(info.param.name); });

// With a length of 0 the device must take the next byte as the checksum's high byte, not as ROM
// data. The sum of no bytes is 0, so the PC's 0 matches and the verdict is 'O', 'K'.
TEST(RomUploadEmpty, SendsStraightToTheChecksums) {
    device_session session;
    card_pc& pc = session.pc();
    ASSERT_TRUE(pc.handshake_once());
    rom_answers answers = upload_rom(pc, 'T', {}, 0);
    EXPECT_EQ(answers.device_checksum, 0);
    EXPECT_EQ(answers.status1, 'O');
    EXPECT_EQ(answers.status2, 'K');
    session.close();
    EXPECT_TRUE(read_file(session.path("rom.bin")).empty());
}

// Announces 1000 bytes, sends 300 and closes the session, so the device gets neither the rest nor
// a checksum. It must leave no partial rom.bin behind.
TEST(RomUploadBrokenOff, KeepsNoRomAndSaysWhereItStopped) {
    device_session session;
    card_pc& pc = session.pc();
    ASSERT_TRUE(pc.handshake_once());
    pc.send('X');
    pc.send_word(0xB4000000);
    pc.send_word(1000);
    for (uint8_t byte : pattern_bytes(300))
        pc.send(byte);
    session.close();
    EXPECT_FALSE(file_exists(session.path("rom.bin")));
    // The two literals join into one string, so exactly one log line is expected; a comma between
    // them would ask for two.
    EXPECT_EQ(session.log(), std::vector<std::string>{
                                 "session ended during ROM upload (300 of 1000 bytes received); "
                                 "nothing stored"});
}

} // namespace
