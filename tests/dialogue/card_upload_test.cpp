// SPDX-License-Identifier: GPL-3.0-or-later
// Restores and the bootemu load, end to end against the simulated CD64.

#include <gtest/gtest.h>

#include <cstring>

#include "program_session.h"

namespace {

// Builds the exchanges expected for a restore: handshake, command, slow byte, the mempak byte if
// the command has one, a 0x00 answered by 0x01, then length, data and sum. Unlike the ROM upload,
// the device does not return a sum of its own here; both sum bytes are answered with 0x00.
chat upload_chat(uint8_t command, int mempak, const bytes& data, uint8_t slow = 0) {
    chat c;
    c.handshake().x(command, 0x00).x(slow, 0x00);
    // The parameter is an int so that it can also hold the marker for no byte at all. Real numbers
    // count from 0: -loadmem2 sends 1 and -loadmem4 sends 3.
    if (mempak != NO_MEMPAK_BYTE)
        c.x(static_cast<uint8_t>(mempak), 0x00);
    uint32_t sum = transfer_sum(data);
    c.x(0x00, 0x01)
        .sent_word(static_cast<uint32_t>(data.size()))
        .sent_bytes(data)
        .x(sum >> 8, 0x00)
        .x(sum & 0xFF, 0x00);
    return c;
}

// The order within options matters: the test looks for "-s" at the front and for the command at
// the back. A case that puts them elsewhere would get the wrong expected slow byte or lose the
// flash note.
struct upload_case {
    const char* name;
    std::vector<std::string> options;
    const char* device_file;
    uint8_t command;
    int mempak;              // the header's mempak byte, or NO_MEMPAK_BYTE
    size_t length = 32768;   // of the file, no more than the memory takes
    const char* notice = ""; // before the wait for the device
};

void PrintTo(const upload_case& c, std::ostream* os) {
    *os << c.name;
}

class CardUpload : public ::testing::TestWithParam<upload_case> {};

TEST_P(CardUpload, SendsLengthBytesAndChecksum) {
    const upload_case& c = GetParam();
    program_session sim;
    bytes content = pattern_bytes(c.length, c.command);
    write_file(sim.file("in.bin"), content);
    std::vector<std::string> args = c.options;
    // The file name must follow the command, which is why it is added after the options.
    args.push_back(sim.file("in.bin"));
    program_result r = sim.run(args);

    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::string flash_note = c.options.back() == "-loadflash" ? loadflash_note : "";
    EXPECT_EQ(r.out,
              banner + c.notice + flash_note + waiting + "Sending file to CD64 ...\nDone!\n");
    EXPECT_EQ(read_file(sim.device_file(c.device_file)), content);
    // Although the program reports -s as ignored for this command, the slow byte on the wire is
    // still 1.
    uint8_t slow = c.options.front() == "-s" ? 1 : 0;
    EXPECT_TRUE(same_wire(sim.wire(), upload_chat(c.command, c.mempak, content, slow).wire()));
}

// Two pairs of cases share a target. -loadflash sends the SRAM command and fills sram.bin just as
// -loadsram does, differing in the note it prints. Plain -loadmem names no mempak, yet the data
// lands in mempak1.bin.
INSTANTIATE_TEST_SUITE_P(
    Commands, CardUpload,
    ::testing::Values(upload_case{.name = "loadmem",
                                  .options = {"-loadmem"},
                                  .device_file = "mempak1.bin",
                                  .command = CMD_LOAD_MEMPAK,
                                  .mempak = MEMPAK_NUMBER_NONE},
                      upload_case{.name = "loadmem4",
                                  .options = {"-loadmem4"},
                                  .device_file = "mempak4.bin",
                                  .command = CMD_LOAD_MEMPAK,
                                  .mempak = 3},
                      upload_case{.name = "loadeep",
                                  .options = {"-loadeep"},
                                  .device_file = "eeprom.bin",
                                  .command = CMD_LOAD_EEPROM,
                                  .mempak = NO_MEMPAK_BYTE,
                                  .length = 2048},
                      upload_case{.name = "loadsram",
                                  .options = {"-loadsram"},
                                  .device_file = "sram.bin",
                                  .command = CMD_LOAD_SRAM,
                                  .mempak = NO_MEMPAK_BYTE},
                      upload_case{.name = "loadflash",
                                  .options = {"-loadflash"},
                                  .device_file = "sram.bin",
                                  .command = CMD_LOAD_SRAM,
                                  .mempak = NO_MEMPAK_BYTE},
                      upload_case{.name = "loadboot",
                                  .options = {"-loadboot"},
                                  .device_file = "bootemu.bin",
                                  .command = CMD_LOAD_BOOT,
                                  .mempak = NO_MEMPAK_BYTE},
                      upload_case{.name = "slow_mode_changes_nothing",
                                  .options = {"-s", "-loadeep"},
                                  .device_file = "eeprom.bin",
                                  .command = CMD_LOAD_EEPROM,
                                  .mempak = NO_MEMPAK_BYTE,
                                  .length = 2048,
                                  .notice = "\nIgnored switches: -s (not used by this command)\n"}),
    [](const auto& info) { return info.param.name; });

TEST(CardUploadMempakImage, SendsTheDataAfterTheHeader) {
    program_session sim;
    bytes pak = pattern_bytes(32768, 9);
    // The header's 4160 bytes are filled with 0xEE so that any of them sent as data would show up
    // in the device's file.
    bytes image(4160 + pak.size(), 0xEE);
    // Eleven is the length of the signature without its terminating zero.
    std::memcpy(image.data(), "123-456-STD", 11);
    std::copy(pak.begin(), pak.end(), image.begin() + 4160);
    write_file(sim.file("pak.mpk"), image);
    program_result r = sim.run({"-loadmem2", sim.file("pak.mpk")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_file(sim.device_file("mempak2.bin")), pak);
    EXPECT_TRUE(same_wire(sim.wire(), upload_chat(CMD_LOAD_MEMPAK, 1, pak).wire()));
}

// The fault makes the device answer the length bytes with their complement. The program reads each
// of those answers a second time, then carries on and succeeds; a wrong echo is not an error.
TEST(CardUploadReadBack, ADifferentEchoCostsOneMoreRead) {
    program_session sim;
    sim.faults("no-echo\n");
    bytes content = {1, 2, 3};
    write_file(sim.file("in.eep"), content);
    program_result r = sim.run({"-loadeep", sim.file("in.eep")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::vector<exchange> wire = sim.wire();
    // Five exchanges come before the length (handshake 2, command, slow byte, and the 0x00 that
    // follows), as EEPROM has no mempak byte. Then come 4 for the length, 3 for the data and 2 for
    // the sum, 14 in all. The ASSERT keeps the indexing below within the vector.
    ASSERT_EQ(wire.size(), 5u + 4 + 3 + 2);
    // Indexes 5 to 8 are the four length bytes.
    for (int i = 5; i < 9; ++i) {
        EXPECT_EQ(wire[i].sent, wire[i].answer ^ 0xFF);
        EXPECT_EQ(wire[i].reads, 2);
    }
}

} // namespace
