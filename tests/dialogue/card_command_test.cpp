// SPDX-License-Identifier: GPL-3.0-or-later
// The parts every command shares, end to end: handshake, header, refusal,
// the run commands, and a CD64 that stops answering at any step.

#include <gtest/gtest.h>

#include "program_session.h"
#include "save_checks.h"

namespace {

TEST(CardRunCommands, SendOnlyTheCommandByte) {
    for (auto [option, code, logged] :
         {std::tuple{"-runrom", CMD_RUN_ROM, "ROM started"},
          std::tuple{"-runcart", CMD_RUN_CART, "cartridge started"}}) {
        program_session sim;
        // A file name after the command is neither opened nor looked at.
        program_result r = sim.run({option, sim.file("does-not-exist")});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out, banner + waiting + "Done!\n");
        EXPECT_TRUE(
            same_wire(sim.wire(), chat().handshake().x(static_cast<uint8_t>(code), 0x00).wire()));
        EXPECT_NE(read_text(sim.device_file("device.log")).find(logged), std::string::npos);
    }
}

TEST(CardHandshake, StartsAgainOnAnyWrongAnswer) {
    program_session sim;
    // 'W' answered wrongly; then 'R' to 'W' but a wrong answer to 'B'.
    sim.faults("handshake-answers 00 52 00\n");
    program_result r = sim.run({"-runcart"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    chat expected;
    expected.x('W', 0x00).x('W', 'R').x('B', 0x00).handshake().x(13, 0x00);
    EXPECT_TRUE(same_wire(sim.wire(), expected.wire()));
}

TEST(CardPort, TheCardMayStandAtAnotherAddress) {
    program_session sim;
    sim.faults("port 0x330\n");
    program_result r = sim.run({"-p330", "-runcart"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, banner + waiting + "Done!\n");
}

TEST(CardRefusal, EndsAfterTheAcceptance) {
    program_session sim;
    sim.faults("refuse\n");
    program_result r = sim.run({"-savemem2", sim.file("pak.mpk")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + waiting + "There was an error!\n" + refused_advice);
    EXPECT_TRUE(
        same_wire(sim.wire(), chat().handshake().x(8, 0).x(0, 0).x(1, 0).x(0, 0x00).wire()));
}

struct stop_case {
    const char* name;
    std::vector<std::string> options; // the file name is added
    int answered;                     // exchanges the CD64 completes before it stops
    bool keeps_unverified = false;    // every data byte came: cd64 keeps them, and says so
};

void PrintTo(const stop_case& c, std::ostream* os) {
    *os << c.name;
}

class CardTimeOut : public ::testing::TestWithParam<stop_case> {};

TEST_P(CardTimeOut, EndsWithTheMessageAndStatusOne) {
    const stop_case& c = GetParam();
    program_session sim;
    write_file(sim.device_file("sram.bin"), pattern_bytes(8));
    write_file(sim.file("up.sra"), pattern_bytes(8));
    sim.faults("stop-after " + std::to_string(c.answered) + "\n");
    std::vector<std::string> args = c.options;
    args.push_back(sim.file(c.options.back() == "-loadsram" ? "up.sra" : "down.sra"));
    program_result r = sim.run(args);
    EXPECT_EQ(r.status, 1) << r.err;
    std::string ending = "Error! Timed out!\n" + silent_advice;
    if (c.keeps_unverified)
        ending += kept_unverified(args.back(), unverified_copy_of(args.back()));
    EXPECT_TRUE(r.out.ends_with(ending)) << r.out;
    EXPECT_FALSE(file_exists(sim.file("down.sra"))) << "a failed download creates no file";
    EXPECT_EQ(sim.wire().size(), static_cast<size_t>(c.answered));
}

// After the two handshake exchanges: command, slow mode, acceptance, then
// for an upload 4 length bytes, 8 data bytes, 2 checksum bytes; for a
// download the same in the other direction, and in slow mode with echoes
// and confirmations.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, CardTimeOut,
    ::testing::Values(
        stop_case{.name = "command", .options = {"-savesram"}, .answered = 2},
        stop_case{.name = "slow_mode_byte", .options = {"-savesram"}, .answered = 3},
        stop_case{.name = "acceptance", .options = {"-savesram"}, .answered = 4},
        stop_case{.name = "download_length", .options = {"-savesram"}, .answered = 6},
        stop_case{.name = "download_data", .options = {"-savesram"}, .answered = 12},
        stop_case{.name = "download_checksum",
                  .options = {"-savesram"},
                  .answered = 17,
                  .keeps_unverified = true},
        stop_case{.name = "upload_length", .options = {"-loadsram"}, .answered = 6},
        stop_case{.name = "upload_data", .options = {"-loadsram"}, .answered = 12},
        stop_case{.name = "upload_checksum", .options = {"-loadsram"}, .answered = 18},
        stop_case{.name = "slow_length_echo", .options = {"-s", "-savesram"}, .answered = 10},
        stop_case{.name = "slow_confirmation", .options = {"-s", "-savesram"}, .answered = 13},
        stop_case{.name = "slow_data_echo", .options = {"-s", "-savesram"}, .answered = 15}),
    [](const auto& info) { return info.param.name; });

} // namespace
