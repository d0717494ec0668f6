// SPDX-License-Identifier: GPL-3.0-or-later
// Saves and the cartridge dump, end to end: the real cd64 against the
// simulated CD64, byte by byte on the wire, the file, the output, the status.

#include <gtest/gtest.h>

#include "program_session.h"
#include "save_checks.h"

namespace {

// Runs the real program with a download option against a simulated device holding known content,
// then checks the exit status, the saved file or the bytes on the wire. A table of cases drives
// the normal mode test, one row per command; separate tests cover slow mode with refused values, a
// slow option given too late, and a zero length. Expected dialogues are built exchange by
// exchange, in the order the bytes must cross the wire.
struct download_case {
    const char* name;
    std::vector<std::string> options;
    const char* device_file;
    uint8_t command;
    int mempak; // the header's mempak byte, or NO_MEMPAK_BYTE
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const download_case& c, std::ostream* os) {
    *os << c.name;
}

class CardDownload : public ::testing::TestWithParam<download_case> {};

TEST_P(CardDownload, NormalModeReceivesLengthBytesAndChecksum) {
    const download_case& c = GetParam();
    program_session sim;
    // 300 is 0x012C, which does not fit in one byte, so a length cut to its low byte would show up
    // as 0x2C, or 44.
    bytes content = pattern_bytes(300, c.command);
    write_file(sim.device_file(c.device_file), content);

    std::vector<std::string> args = c.options;
    args.push_back(sim.file("out.bin"));
    program_result r = sim.run(args);

    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Only a dump prints more after "Done!", and that text depends on the path it wrote.
    std::string check = c.command == CMD_DUMP_CART ? dump_check(args.back()) : "";
    EXPECT_EQ(r.out, banner + waiting + c.message + "Done!\n" + check);
    EXPECT_EQ(read_file(sim.file("out.bin")), content);

    chat expected;
    // In x the first value goes to the device and the second comes back. The second exchange is
    // the slow-mode byte, 0x00 here because no row passes -s.
    expected.handshake().x(c.command, 0x00).x(0x00, 0x00);
    // Commands without a mempak byte must leave the exchange out altogether; a spare zero would
    // shift all that follows by one.
    if (c.mempak != NO_MEMPAK_BYTE)
        expected.x(static_cast<uint8_t>(c.mempak), 0x00);
    uint32_t sum = transfer_sum(content);
    // The device's 0x01 accepts the command, and only then do length, data and checksum follow.
    // The checksum arrives high byte first: 0x1234 would come as 0x12, then 0x34.
    expected.x(0x00, 0x01)
        .received_word(300)
        .received_bytes(content)
        .x(0x00, sum >> 8)
        .x(0x00, sum & 0xFF);
    EXPECT_TRUE(same_wire(sim.wire(), expected.wire()));
}

const char* receiving = "Receiving file from CD64 ...\n";

// A row's name becomes the end of its test's name, so it must be unique and hold only letters,
// digits and underscores. The mempak rows differ in their byte: -savemem sends MEMPAK_NUMBER_NONE,
// while -savemem3 sends 2, as numbered paks count from zero on the wire.
INSTANTIATE_TEST_SUITE_P(Commands, CardDownload,
                         ::testing::Values(download_case{.name = "savemem",
                                                         .options = {"-savemem"},
                                                         .device_file = "mempak1.bin",
                                                         .command = CMD_SAVE_MEMPAK,
                                                         .mempak = MEMPAK_NUMBER_NONE,
                                                         .message = receiving},
                                           download_case{.name = "savemem3",
                                                         .options = {"-savemem3"},
                                                         .device_file = "mempak3.bin",
                                                         .command = CMD_SAVE_MEMPAK,
                                                         .mempak = 2,
                                                         .message = receiving},
                                           download_case{.name = "saveeep",
                                                         .options = {"-saveeep"},
                                                         .device_file = "eeprom.bin",
                                                         .command = CMD_SAVE_EEPROM,
                                                         .mempak = NO_MEMPAK_BYTE,
                                                         .message = receiving},
                                           download_case{.name = "savesram",
                                                         .options = {"-savesram"},
                                                         .device_file = "sram.bin",
                                                         .command = CMD_SAVE_SRAM,
                                                         .mempak = NO_MEMPAK_BYTE,
                                                         .message = receiving},
                                           download_case{.name = "saveflash",
                                                         .options = {"-saveflash"},
                                                         .device_file = "flash.bin",
                                                         .command = CMD_SAVE_FLASH,
                                                         .mempak = NO_MEMPAK_BYTE,
                                                         .message = receiving},
                                           download_case{
                                               .name = "dumpcart",
                                               .options = {"-dumpcart"},
                                               .device_file = "cartridge.bin",
                                               .command = CMD_DUMP_CART,
                                               .mempak = NO_MEMPAK_BYTE,
                                               .message = "Dumping cart from CD64:\n00%\r"}),
                         [](const auto& info) { return info.param.name; });

// A refused value crosses the wire again in full, yet the file must hold each byte once: three
// bytes, although 0x22 arrives three times.
TEST(CardDownloadSlowMode, RejectedValuesAreReceivedAgainAndNeverStored) {
    program_session sim;
    bytes content = {0x11, 0x22, 0x33};
    write_file(sim.device_file("sram.bin"), content);
    // The last number is how often the value is refused, so it takes one round more. Data bytes
    // count from zero: "byte 1 2" refuses 0x22 twice.
    sim.faults("slow-reject length 2\n"
               "slow-reject byte 1 2\n"
               "slow-reject checksum-high 1\n"
               "slow-reject checksum-low 1\n");
    program_result r = sim.run({"-s", "-savesram", sim.file("game.sra")});

    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, banner + waiting + "Receiving file from CD64 ...\nDone!\n");
    EXPECT_EQ(read_file(sim.file("game.sra")), content);

    uint32_t sum = transfer_sum(content);
    chat expected;
    expected.handshake().x(10, 0x00).x(0x01, 0x00).x(0x00, 0x01);
    // One round is the length received, the same length echoed, then 0x02 sent to ask for the
    // verdict. Attempts 0 and 1 get 0x00, a refusal; attempt 2 gets 0x01 and the data can start.
    for (int attempt = 0; attempt < 3; ++attempt)
        expected.received_word(3).sent_word(3).x(0x02, attempt < 2 ? 0x00 : 0x01);
    // The second argument is the verdict, 0x00 for refused and 0x01 for confirmed. Each value is
    // settled before the next begins, so refusing the low checksum byte does not bring the high
    // one back.
    expected.slow_value(0x11, 0x01)
        .slow_value(0x22, 0x00)
        .slow_value(0x22, 0x00)
        .slow_value(0x22, 0x01)
        .slow_value(0x33, 0x01)
        .slow_value(sum >> 8, 0x00)
        .slow_value(sum >> 8, 0x01)
        .slow_value(sum & 0xFF, 0x00)
        .slow_value(sum & 0xFF, 0x01);
    EXPECT_TRUE(same_wire(sim.wire(), expected.wire()));
}

// Here -s stands after the command and its file name, where it no longer switches the mode; the
// run still succeeds.
TEST(CardDownloadSlowMode, DumpAfterItsFileNameStaysInNormalMode) {
    program_session sim;
    write_file(sim.device_file("cartridge.bin"), pattern_bytes(16));
    program_result r = sim.run({"-dumpcart", sim.file("cart.z64"), "-s"});
    EXPECT_EQ(r.status, 0);
    std::vector<exchange> wire = sim.wire();
    // Stops the test before the index below could run past a short dialogue. Exchanges 0 and 1 are
    // the handshake and 2 is the command, which puts the slow-mode byte at 3.
    ASSERT_GT(wire.size(), 4u);
    EXPECT_EQ(wire[3], (exchange{0x00, 0x00, 1})); // the slow-mode byte of the header
}

// An empty save is a valid download: the run ends with status 0 and an empty file.
TEST(CardDownloadLength, ZeroReadsNoDataByte) {
    program_session sim;
    write_file(sim.device_file("eeprom.bin"), {});
    program_result r = sim.run({"-saveeep", sim.file("empty.eep")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(sim.file("empty.eep")), bytes{});
    chat expected;
    // The two checksum exchanges follow the zero length directly. They still take place, and both
    // bytes are zero because nothing was summed.
    expected.handshake().x(9, 0).x(0, 0).x(0, 1).received_word(0).x(0, 0).x(0, 0);
    EXPECT_TRUE(same_wire(sim.wire(), expected.wire()));
}

} // namespace
