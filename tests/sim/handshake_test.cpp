// SPDX-License-Identifier: GPL-3.0-or-later
#include "device_session.h"

#include <gtest/gtest.h>

namespace {

// Sends the opening bytes of a conversation to the simulated device and compares what it answers
// to each. Every table row gets a fresh session, so its bytes start from an untouched handshake:
// 'W' brings 'R', a 'B' directly after it brings 'W', and other bytes bring 0 and start it over. A
// separate test puts scripted answers in front of the real ones.
struct handshake_case {
    const char* name;
    std::vector<uint8_t> sent;
    std::vector<uint8_t> answers;
};

void PrintTo(const handshake_case& c, std::ostream* os) {
    *os << c.name;
}

class Handshake : public ::testing::TestWithParam<handshake_case> {};

TEST_P(Handshake, AnswersEachByteByWhereItStands) {
    device_session session;
    std::vector<uint8_t> answers;
    for (uint8_t byte : GetParam().sent)
        answers.push_back(session.pc().exchange(byte));
    EXPECT_EQ(answers, GetParam().answers);
    // A wrong byte is ordinary input here: it restarts the handshake without being reported.
    EXPECT_TRUE(session.violations().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Handshake,
    ::testing::Values(handshake_case{.name = "plain", .sent = {'W', 'B'}, .answers = {'R', 'W'}},
                      handshake_case{.name = "b_first_is_ignored",
                                     .sent = {'B', 'W', 'B'},
                                     .answers = {0x00, 'R', 'W'}},
                      handshake_case{.name = "wrong_byte_restarts",
                                     .sent = {'W', 'X', 'W', 'B'},
                                     .answers = {'R', 0, 'R', 'W'}},
                      handshake_case{.name = "w_again_is_answered_r",
                                     .sent = {'W', 'W', 'B'},
                                     .answers = {'R', 'R', 'W'}},
                      handshake_case{.name = "b_after_a_restart_is_refused",
                                     .sent = {'W', 0x00, 'B'},
                                     .answers = {'R', 0, 0}},
                      // After a handshake the next byte is a command, not a 'W'.
                      handshake_case{.name = "command_follows",
                                     .sent = {'W', 'B', 'W', 0x00, 0x00},
                                     .answers = {'R', 'W', 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HandshakeNoise, ScriptedAnswersComeFirstAndDoNotAdvanceIt) {
    device_session session("handshake-answers 00 52 13 52\n");
    card_pc& pc = session.pc();
    // A PC that restarts whenever an answer is wrong needs four attempts:
    // 'W'->00; 'W'->52 'B'->13; 'W'->52 'B'->00 (the device still awaits 'W');
    // then the real 'W'->'R' 'B'->'W'.
    std::vector<uint8_t> answers;
    // 'B' goes out only after an 'R', so the attempts add 1, 2, 2 and 2 answers, seven in all.
    for (int attempt = 0; attempt < 4; ++attempt) {
        uint8_t first = pc.exchange('W');
        answers.push_back(first);
        if (first == 'R')
            answers.push_back(pc.exchange('B'));
    }
    EXPECT_EQ(answers, (std::vector<uint8_t>{0x00, 0x52, 0x13, 0x52, 0x00, 'R', 'W'}));
    // With the handshake complete, this byte is taken as a command, and the log line below is its
    // result.
    pc.exchange(13);
    session.close();
    // Comparing the whole log also shows that the scripted answers left no entry.
    EXPECT_EQ(session.log(), std::vector<std::string>{"cartridge started"});
}

} // namespace
