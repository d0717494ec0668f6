// SPDX-License-Identifier: GPL-3.0-or-later
// cd64-lpt end to end, the parts every command shares: the set-up and the
// handshake with its unexamined byte, the header, refusal, the run commands,
// and a CD64 that stops answering at any step.

#include <gtest/gtest.h>

#include "patch_builders.h"
#include "program_session.h"
#include "save_checks.h"

namespace {

const std::string lpt_banner = lpt_build().banner;

TEST(LptRunCommands, SendOnlyTheCommandByteAndReadNothing) {
    for (auto [option, code, logged] : {std::tuple{"-runrom", 12, "ROM started"},
                                        std::tuple{"-runcart", 13, "cartridge started"}}) {
        program_session sim(lpt_build());
        program_result r = sim.run({option, sim.file("does-not-exist")});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, lpt_banner + waiting + "Done!\n");
        EXPECT_TRUE(
            same_cycles(sim.cycles(),
                        lpt_chat().setup_and_handshake().sent(static_cast<uint8_t>(code)).wire()));
        EXPECT_NE(read_text(sim.device_file("device.log")).find(logged), std::string::npos);
    }
}

TEST(LptHandshake, TheFirstByteReadIsNeverExamined) {
    for (const char* first : {"00", "52", "57", "FF"}) {
        program_session sim(lpt_build());
        sim.faults(std::string("handshake-first ") + first + "\n");
        program_result r = sim.run({"-runcart"});
        EXPECT_EQ(r.status, 0) << first << r.out << r.err;
        uint8_t offered = static_cast<uint8_t>(std::stoul(first, nullptr, 16));
        EXPECT_TRUE(
            same_cycles(sim.cycles(), lpt_chat().setup_and_handshake(offered).sent(13).wire()));
    }
}

TEST(LptHandshake, StartsAgainAfterAllThreeExchangesOnAWrongSecondOrThirdByte) {
    program_session sim(lpt_build());
    // First attempt: a wrong second byte; second: a wrong third; then the device's own.
    sim.faults("handshake-answers 00 00 57 00 52 00\n");
    program_result r = sim.run({"-runcart"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    lpt_chat expected;
    expected.strobed(0xFF)
        .handshake(0x00, 0x00, 'W')
        .handshake(0x00, 'R', 0x00)
        .handshake(0x00, 'R', 'W')
        .sent(13);
    EXPECT_TRUE(same_cycles(sim.cycles(), expected.wire()));
}

TEST(LptHeader, NamesTheMempakAnd0xFFWhenNoOptionNamedOne) {
    for (auto [option, pak_byte] : {std::pair{"-savemem3", 2}, std::pair{"-savemem", 0xFF}}) {
        program_session sim(lpt_build());
        sim.faults("refuse\n");
        program_result r = sim.run({"-s", option, sim.file("pak.mpk")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, lpt_banner + waiting + "There was an error!\n" + refused_advice);
        EXPECT_TRUE(same_cycles(sim.cycles(), lpt_chat()
                                                  .setup_and_handshake()
                                                  .sent(8)
                                                  .sent(1)
                                                  .sent(static_cast<uint8_t>(pak_byte))
                                                  .received(0x00)
                                                  .wire()));
    }
}

struct stop_case {
    const char* name;
    std::vector<std::string> options; // the file name is added
    int answered;                     // cycles the CD64 takes before it stops
    const char* before;               // what the dialogue printed before the time-out
    bool keeps_unverified = false;    // every data byte came: cd64 keeps them, and says so
};

void PrintTo(const stop_case& c, std::ostream* os) {
    *os << c.name;
}

class LptTimeOut : public ::testing::TestWithParam<stop_case> {};

TEST_P(LptTimeOut, EndsWithTheMessageAndStatusOne) {
    const stop_case& c = GetParam();
    program_session sim(lpt_build());
    write_file(sim.device_file("eeprom.bin"), pattern_bytes(8));
    write_file(sim.file("up.eep"), pattern_bytes(8));
    write_file(sim.file("game.z64"), native_rom(8));
    sim.faults("stop-after " + std::to_string(c.answered) + "\n");
    std::vector<std::string> args = c.options;
    const std::string& command = c.options.back();
    args.push_back(sim.file(command == "-loadeep"   ? "up.eep"
                            : command == "-loadrom" ? "game.z64"
                                                    : "down.eep"));
    program_result r = sim.run(args);
    EXPECT_EQ(r.status, 1) << r.err;
    std::string kept =
        c.keeps_unverified ? kept_unverified(args.back(), unverified_copy_of(args.back())) : "";
    EXPECT_EQ(r.out,
              lpt_banner + waiting + c.before + "Error! Timed out!\n" + silent_advice + kept);
    EXPECT_FALSE(file_exists(sim.file("down.eep"))) << "a failed download creates no file";
    EXPECT_EQ(sim.cycles().size(), static_cast<size_t>(c.answered));
}

// Set-up and handshake take 5 cycles; then the command, the slow-mode byte
// and the acceptance; for a download one byte ahead, the length, the data
// and the checksum; in slow mode each value echoed and confirmed.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, LptTimeOut,
    ::testing::Values(
        stop_case{.name = "command", .options = {"-saveeep"}, .answered = 5, .before = ""},
        stop_case{.name = "slow_mode_byte", .options = {"-saveeep"}, .answered = 6, .before = ""},
        stop_case{.name = "acceptance", .options = {"-saveeep"}, .answered = 7, .before = ""},
        stop_case{.name = "byte_ahead_of_the_download",
                  .options = {"-saveeep"},
                  .answered = 8,
                  .before = ""},
        stop_case{.name = "download_length",
                  .options = {"-saveeep"},
                  .answered = 10,
                  .before = "Receiving file from CD64 ...\n"},
        stop_case{.name = "download_data",
                  .options = {"-saveeep"},
                  .answered = 16,
                  .before = "Receiving file from CD64 ...\n"},
        stop_case{.name = "download_checksum",
                  .options = {"-saveeep"},
                  .answered = 21,
                  .before = "Receiving file from CD64 ...\n",
                  .keeps_unverified = true},
        stop_case{.name = "upload_length",
                  .options = {"-loadeep"},
                  .answered = 10,
                  .before = "Sending file to CD64 ...\n"},
        stop_case{.name = "upload_data",
                  .options = {"-loadeep"},
                  .answered = 16,
                  .before = "Sending file to CD64 ...\n"},
        stop_case{.name = "upload_checksum",
                  .options = {"-loadeep"},
                  .answered = 20,
                  .before = "Sending file to CD64 ...\n"},
        stop_case{.name = "slow_length_echo",
                  .options = {"-s", "-saveeep"},
                  .answered = 14,
                  .before = "Receiving file from CD64 ...\n"},
        stop_case{.name = "slow_confirmation",
                  .options = {"-s", "-saveeep"},
                  .answered = 17,
                  .before = "Receiving file from CD64 ...\n"},
        stop_case{.name = "slow_data_echo",
                  .options = {"-s", "-saveeep"},
                  .answered = 19,
                  .before = "Receiving file from CD64 ...\n"},
        stop_case{.name = "rom_address",
                  .options = {"-loadrom"},
                  .answered = 7,
                  .before = "Sending ROM to CD64:\n"},
        stop_case{.name = "rom_data",
                  .options = {"-loadrom"},
                  .answered = 16,
                  .before = "Sending ROM to CD64:\n00%\r"},
        stop_case{.name = "rom_checksum",
                  .options = {"-loadrom"},
                  .answered = 23,
                  .before = "Sending ROM to CD64:\n00%\r"},
        stop_case{.name = "rom_byte_ahead_of_the_status",
                  .options = {"-loadrom"},
                  .answered = 24,
                  .before = "Sending ROM to CD64:\n00%\r"},
        stop_case{.name = "rom_status",
                  .options = {"-loadrom"},
                  .answered = 26,
                  .before = "Sending ROM to CD64:\n00%\r"}),
    [](const auto& info) { return info.param.name; });

TEST(LptPortOption, ACardAddressIsRefusedBeforeAnyPortOrFile) {
    for (const char* option : {"-p300", "-p310", "-p320", "-p330"}) {
        program_session sim(lpt_build());
        bytes old_save = pattern_bytes(20);
        write_file(sim.file("game.sra"), old_save);
        program_result r = sim.run({option, "-savesram", sim.file("game.sra")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, lpt_banner + "\n" + option +
                             " chooses an address of the Comms Link card; this parallel-port "
                             "build always uses the port at 0x378.\n");
        EXPECT_EQ(read_file(sim.file("game.sra")), old_save);
        EXPECT_FALSE(file_exists(sim.device_file("wire.log"))) << "the device was never opened";
    }
}

} // namespace
