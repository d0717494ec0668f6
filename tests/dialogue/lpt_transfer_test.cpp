// SPDX-License-Identifier: GPL-3.0-or-later
// cd64-lpt's uploads and downloads end to end against the simulated CD64 on
// a parallel port: byte by byte on the wire, the file, the output, the status.

#include <gtest/gtest.h>

#include "program_session.h"
#include "save_checks.h"

namespace {

const std::string lpt_banner = lpt_build().banner;
const char* receiving = "Receiving file from CD64 ...\n";

// The bytes ahead of a download and after a fixed-length save's length word
// are put on the lines by the device and not looked at: make them stand out.
const char* odd_device_bytes = "download-lead 5A\nlength-trailer A5\n";
// These must equal the hex values in odd_device_bytes, because the expected conversations are
// built from them while the device is told through the text.
constexpr uint8_t lead = 0x5A, trailer = 0xA5;

// One upload command with the header it should send and the device file its bytes should end up
// in.
struct upload_case {
    const char* name;
    // The command has to be the last option: the test compares the last one with -loadflash before
    // adding the file name.
    std::vector<std::string> options;
    const char* device_file;
    uint8_t command;
    int mempak; // the header's mempak byte, or NO_MEMPAK_BYTE
};

// GoogleTest calls this to show the parameter, so a failure names the case instead of dumping the
// struct's bytes.
void PrintTo(const upload_case& c, std::ostream* os) {
    *os << c.name;
}

class LptUpload : public ::testing::TestWithParam<upload_case> {};

// The PC writes its checksum while reading the device's two bytes, which are 0x00 here. The
// content coming back whole from the device file shows that the upload arrived, and the cycles
// show how.
TEST_P(LptUpload, SendsLengthBytesAndExchangesTheChecksum) {
    const upload_case& c = GetParam();
    program_session sim(lpt_build());
    // A length of 300 is 00 00 01 2C on the wire, so two bytes of the length word are non-zero and
    // a swapped byte order would show.
    bytes content = pattern_bytes(300, c.command);
    write_file(sim.file("in.bin"), content);
    std::vector<std::string> args = c.options;
    args.push_back(sim.file("in.bin"));
    program_result r = sim.run(args);

    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Only -loadflash prints a note of its own, and it comes between the banner and the wait for
    // the device.
    std::string flash_note = c.options.back() == "-loadflash" ? loadflash_note : "";
    EXPECT_EQ(r.out, lpt_banner + flash_note + waiting + "Sending file to CD64 ...\nDone!\n");
    EXPECT_EQ(read_file(sim.device_file(c.device_file)), content);
    lpt_chat expected;
    // The 0 after the command is the mode byte of a normal transfer; the slow-mode test further
    // down expects 1 in its place.
    expected.setup_and_handshake().sent(c.command).sent(0);
    // The mempak byte is the last of the header, ahead of the device's 0x01. For commands without
    // one nothing is sent, not even a zero.
    if (c.mempak != NO_MEMPAK_BYTE)
        expected.sent(static_cast<uint8_t>(c.mempak));
    uint32_t sum = transfer_sum(content);
    expected.received(0x01)
        .sent_word(300)
        .sent_bytes(content)
        .exchanged(0x00, static_cast<uint8_t>(sum >> 8))
        .exchanged(0x00, static_cast<uint8_t>(sum));
    EXPECT_TRUE(same_cycles(sim.cycles(), expected.wire()));
}

// Mempak numbers count from 1 in the option and from 0 on the wire, so -loadmem4 sends 3. The
// loadflash case expects CMD_LOAD_SRAM and sram.bin, whereas -saveflash in the download table has
// a command and a flash.bin of its own.
INSTANTIATE_TEST_SUITE_P(Commands, LptUpload,
                         ::testing::Values(upload_case{.name = "loadmem4",
                                                       .options = {"-loadmem4"},
                                                       .device_file = "mempak4.bin",
                                                       .command = CMD_LOAD_MEMPAK,
                                                       .mempak = 3},
                                           upload_case{.name = "loadeep",
                                                       .options = {"-loadeep"},
                                                       .device_file = "eeprom.bin",
                                                       .command = CMD_LOAD_EEPROM,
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
                                                       .mempak = NO_MEMPAK_BYTE}),
                         [](const auto& info) { return info.param.name; });

// One download command, the device file it reads from and the shape of its conversation. With
// fixed_length set, the test expects a trailer byte after the length word and 32768 data bytes.
struct download_case {
    const char* name;
    std::vector<std::string> options;
    const char* device_file;
    uint8_t command;
    int mempak;          // the header's mempak byte, or NO_MEMPAK_BYTE
    bool fixed_length;   // a normal-mode mempak or SRAM save: 32,768 bytes
    const char* message; // and the progress line of a dump
};

void PrintTo(const download_case& c, std::ostream* os) {
    *os << c.name;
}

class LptDownload : public ::testing::TestWithParam<download_case> {};

// The device holds 300 bytes and says so; a mempak or SRAM save in normal
// mode is 32,768 bytes on this link whatever the device announces, and the
// device sends its memory padded with zeros to that size.
TEST_P(LptDownload, NormalModeReadsTheByteAheadTheLengthTheBytesAndTheChecksum) {
    const download_case& c = GetParam();
    program_session sim(lpt_build());
    // Without these faults the unused bytes could not be told from ordinary ones; with them, a
    // program that took the lead or trailer for data would write a wrong file.
    sim.faults(odd_device_bytes);
    bytes content = pattern_bytes(300, c.command);
    // The device's memory is filled before the program runs, as the download reads it from this
    // file.
    write_file(sim.device_file(c.device_file), content);
    std::vector<std::string> args = c.options;
    args.push_back(sim.file("out.bin"));
    program_result r = sim.run(args);

    // From here on this is what the PC should get, not what the device file holds: resize fills
    // with zeros, so a fixed-length save of 300 bytes gains 32468 of them.
    bytes received = content;
    if (c.fixed_length)
        received.resize(32768);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Just the cartridge dump reports on the file it wrote, after "Done!". The last argument is
    // the output file added above.
    std::string check = c.command == CMD_DUMP_CART ? dump_check(args.back()) : "";
    EXPECT_EQ(r.out, lpt_banner + waiting + c.message + "Done!\n" + check);
    EXPECT_EQ(read_file(sim.file("out.bin")), received);

    lpt_chat expected;
    expected.setup_and_handshake().sent(c.command).sent(0);
    if (c.mempak != NO_MEMPAK_BYTE)
        expected.sent(static_cast<uint8_t>(c.mempak));
    // The announced length stays 300 even where 32768 bytes follow, so the length word and the
    // data are expected to disagree for fixed-length saves.
    expected.received(0x01).received(lead).received_word(300);
    if (c.fixed_length)
        expected.received(trailer);
    // The checksum covers the bytes as transferred, padding included. Its direction is the reverse
    // of an upload: the device's sum is read and the PC writes 0x00 in the same two cycles.
    uint32_t sum = transfer_sum(received);
    expected.received_bytes(received)
        .exchanged(static_cast<uint8_t>(sum >> 8), 0x00)
        .exchanged(static_cast<uint8_t>(sum), 0x00);
    EXPECT_TRUE(same_cycles(sim.cycles(), expected.wire()));
}

// Here -savemem, given without a number, sends MEMPAK_NUMBER_NONE and reads mempak1.bin, while
// -savemem2 sends 1. The saves of EEPROM, flash and cartridge take the announced length, so those
// files keep their 300 bytes.
INSTANTIATE_TEST_SUITE_P(Commands, LptDownload,
                         ::testing::Values(download_case{.name = "savemem",
                                                         .options = {"-savemem"},
                                                         .device_file = "mempak1.bin",
                                                         .command = CMD_SAVE_MEMPAK,
                                                         .mempak = MEMPAK_NUMBER_NONE,
                                                         .fixed_length = true,
                                                         .message = receiving},
                                           download_case{.name = "savemem2",
                                                         .options = {"-savemem2"},
                                                         .device_file = "mempak2.bin",
                                                         .command = CMD_SAVE_MEMPAK,
                                                         .mempak = 1,
                                                         .fixed_length = true,
                                                         .message = receiving},
                                           download_case{.name = "savesram",
                                                         .options = {"-savesram"},
                                                         .device_file = "sram.bin",
                                                         .command = CMD_SAVE_SRAM,
                                                         .mempak = NO_MEMPAK_BYTE,
                                                         .fixed_length = true,
                                                         .message = receiving},
                                           download_case{.name = "saveeep",
                                                         .options = {"-saveeep"},
                                                         .device_file = "eeprom.bin",
                                                         .command = CMD_SAVE_EEPROM,
                                                         .mempak = NO_MEMPAK_BYTE,
                                                         .fixed_length = false,
                                                         .message = receiving},
                                           download_case{.name = "saveflash",
                                                         .options = {"-saveflash"},
                                                         .device_file = "flash.bin",
                                                         .command = CMD_SAVE_FLASH,
                                                         .mempak = NO_MEMPAK_BYTE,
                                                         .fixed_length = false,
                                                         .message = receiving},
                                           download_case{
                                               .name = "dumpcart",
                                               .options = {"-dumpcart"},
                                               .device_file = "cartridge.bin",
                                               .command = CMD_DUMP_CART,
                                               .mempak = NO_MEMPAK_BYTE,
                                               .fixed_length = false,
                                               .message = "Dumping cart from CD64:\n00%\r"}),
                         [](const auto& info) { return info.param.name; });

// The counterpart of the padded saves: the device has more than the fixed length, and the file
// must hold the first 32768 bytes.
TEST(LptDownloadFixedLength, ALongerMemoryIsCutTo32768Bytes) {
    program_session sim(lpt_build());
    bytes sram = pattern_bytes(40000, 3);
    write_file(sim.device_file("sram.bin"), sram);
    program_result r = sim.run({"-savesram", sim.file("game.sra")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_file(sim.file("game.sra")), bytes(sram.begin(), sram.begin() + 32768));
    // The three header cycles are the command, the mode byte and the device's 0x01. With the byte
    // ahead that makes 9, so the length word takes the cycles at index 9 to 12; the size is
    // checked first because the iterators below would otherwise run past the end.
    std::vector<cycle> wire = sim.cycles();
    // 5 for the set-up and handshake, 3 for the header, then the byte ahead.
    ASSERT_GT(wire.size(), 13u);
    // The device still announces all 40000 bytes, 00 00 9C 40 on the wire, which shows that the
    // cut is not in the announcement.
    EXPECT_TRUE(
        same_cycles({wire.begin() + 9, wire.begin() + 13}, lpt_chat().received_word(40000).wire()));
}

// A memory of 32768 bytes or more, and what the program should say about the part it does not
// fetch.
struct left_behind_case {
    const char* name;
    // If the slow option is used it must come first, since the test looks for -s in the first
    // place only.
    std::vector<std::string> options; // the file name is added
    const char* device_file;
    size_t holds;       // bytes the device holds and announces
    const char* notice; // the line before "Done!", or "" for none
};

void PrintTo(const left_behind_case& c, std::ostream* os) {
    *os << c.name;
}

class LptLeftBehind : public ::testing::TestWithParam<left_behind_case> {};

// What the normal mode leaves of a longer memory is said, with the way to
// read it all; the status stays 0 and the file holds the 32,768 bytes.
TEST_P(LptLeftBehind, NamesWhatTheNormalModeLeftAndThatSlowModeReadsItAll) {
    const left_behind_case& c = GetParam();
    program_session sim(lpt_build());
    bytes memory = pattern_bytes(c.holds, 5);
    write_file(sim.device_file(c.device_file), memory);
    std::vector<std::string> args = c.options;
    args.push_back(sim.file("save.bin"));
    program_result r = sim.run(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, lpt_banner + waiting + receiving + c.notice + "Done!\n");
    bool slow = c.options.front() == "-s";
    // In normal mode this counts on the device holding at least 32768 bytes; a case with a smaller
    // memory would build the expected file from beyond the end of the vector.
    size_t kept = slow ? c.holds : 32768;
    EXPECT_EQ(read_file(sim.file("save.bin")), bytes(memory.begin(), memory.begin() + kept));
}

// The notice gives the size held, the part taken and the difference: 98304 less 32768 leaves
// 65536. The cases of 32768 and 32769 bytes lie on either side of the limit, so the notice must
// appear from the first byte left behind. In slow mode nothing is left, and nothing is said.
INSTANTIATE_TEST_SUITE_P(
    Memories, LptLeftBehind,
    ::testing::Values(
        left_behind_case{
            .name = "banked_sram_of_98304",
            .options = {"-savesram"},
            .device_file = "sram.bin",
            .holds = 98304,
            .notice = "The CD64 holds 98304 bytes; the parallel port's normal mode takes the "
                      "first 32768 and left 65536 behind: -s reads all 98304.\n"},
        left_behind_case{
            .name = "sram_of_131072",
            .options = {"-savesram"},
            .device_file = "sram.bin",
            .holds = 131072,
            .notice = "The CD64 holds 131072 bytes; the parallel port's normal mode takes the "
                      "first 32768 and left 98304 behind: -s reads all 131072.\n"},
        left_behind_case{
            .name = "one_byte_over",
            .options = {"-savesram"},
            .device_file = "sram.bin",
            .holds = 32769,
            .notice = "The CD64 holds 32769 bytes; the parallel port's normal mode takes the "
                      "first 32768 and left 1 behind: -s reads all 32769.\n"},
        left_behind_case{
            .name = "mempak_over",
            .options = {"-savemem2"},
            .device_file = "mempak2.bin",
            .holds = 40000,
            .notice = "The CD64 holds 40000 bytes; the parallel port's normal mode takes the "
                      "first 32768 and left 7232 behind: -s reads all 40000.\n"},
        left_behind_case{.name = "sram_of_32768",
                         .options = {"-savesram"},
                         .device_file = "sram.bin",
                         .holds = 32768,
                         .notice = ""},
        left_behind_case{.name = "slow_mode_reads_all",
                         .options = {"-s", "-savesram"},
                         .device_file = "sram.bin",
                         .holds = 131072,
                         .notice = ""}),
    [](const auto& info) { return info.param.name; });

// In slow mode the PC echoes what it receives and the device answers 0x01 to accept or 0x00 to
// reject, after which the same value comes again. A rejected value must neither reach the file
// twice nor change the output.
TEST(LptDownloadSlowMode, TakesTheConfirmedLengthAndReceivesRejectedValuesAgain) {
    // In normal mode one of these has a fixed length and the other does not; in slow mode both
    // should follow the announced length and hold the same conversation but for the command byte.
    for (const char* option : {"-savesram", "-saveeep"}) {
        program_session sim(lpt_build());
        bytes content = {0x11, 0x22, 0x33};
        const char* device_file = std::string(option) == "-savesram" ? "sram.bin" : "eeprom.bin";
        write_file(sim.device_file(device_file), content);
        // The first literal is made a std::string because two C strings cannot be joined with +.
        // The faults reject the length once, the byte at index 1 twice, and each half of the
        // checksum once.
        sim.faults(std::string(odd_device_bytes) + "slow-reject length 1\n"
                                                   "slow-reject byte 1 2\n"
                                                   "slow-reject checksum-high 1\n"
                                                   "slow-reject checksum-low 1\n");
        program_result r = sim.run({"-s", option, sim.file("save.bin")});

        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, lpt_banner + waiting + receiving + "Done!\n");
        EXPECT_EQ(read_file(sim.file("save.bin")), content) << option;

        uint8_t code = std::string(option) == "-savesram" ? 10 : 9;
        uint32_t sum = transfer_sum(content);
        lpt_chat expected;
        // The mode byte is 1 here. No trailer is expected after the length, even for SRAM and
        // although the faults set one.
        expected.setup_and_handshake().sent(code).sent(1).received(0x01).received(lead);
        // The length is judged as a whole: four bytes received, four echoed, one confirmation. The
        // first round is rejected and the second accepted, which makes 18 cycles.
        for (uint8_t confirmation : {0x00, 0x01})
            expected.received_word(3).sent_word(3).received(confirmation);
        // Nine rounds of three cycles: 0x11 once, 0x22 three times for its two rejections, 0x33
        // once, and each checksum byte twice. With the 9 cycles before the length and its 18, the
        // whole conversation is 54.
        expected.slow_value(0x11, 0x01)
            .slow_value(0x22, 0x00)
            .slow_value(0x22, 0x00)
            .slow_value(0x22, 0x01)
            .slow_value(0x33, 0x01)
            .slow_value(static_cast<uint8_t>(sum >> 8), 0x00)
            .slow_value(static_cast<uint8_t>(sum >> 8), 0x01)
            .slow_value(static_cast<uint8_t>(sum), 0x00)
            .slow_value(static_cast<uint8_t>(sum), 0x01);
        EXPECT_TRUE(same_cycles(sim.cycles(), expected.wire())) << option;
    }
}

} // namespace
