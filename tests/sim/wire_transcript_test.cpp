// SPDX-License-Identifier: GPL-3.0-or-later
#include "device_session.h"

#include <gtest/gtest.h>

namespace {

struct transcript_case {
    const char* name;
    const char* faults;
    // Each line holds the byte written, the byte the device answered, both in hex, and how often
    // the PC read the data port for it. Sending 'T' takes one read when it is echoed as 54, but
    // two when the complement AB comes back.
    const char* expected;
};

void PrintTo(const transcript_case& c, std::ostream* os) {
    *os << c.name;
}

class WireTranscript : public ::testing::TestWithParam<transcript_case> {};

// A handshake, 'T' sent and read back, then one exchange whose answer the PC
// never reads, and the ROM address's first byte.
TEST_P(WireTranscript, HasALinePerExchangeWithItsDataReads) {
    device_session session(GetParam().faults);
    card_pc& pc = session.pc();
    ASSERT_TRUE(pc.handshake_once());
    pc.send('T');
    // Written straight to the data port, since the PC's own routines would read the answer and the
    // line could not end in 0.
    sim_device_write_port(session.device(), 0x310, 0xB4);
    // Waits until status bit 0 clears, so that this exchange is over before the next byte is
    // written.
    while (sim_device_read_port(session.device(), 0x312) & 1) {
    }
    pc.send(0x00);
    session.close();
    EXPECT_EQ(read_text(session.path("wire.log")), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Echoes, WireTranscript,
                         ::testing::Values(transcript_case{.name = "echoing",
                                                           .faults = "transcript\n",
                                                           .expected = "57 52 1\n42 57 1\n54 54 1\n"
                                                                       "B4 B4 0\n00 00 1\n"},
                                           transcript_case{.name = "no_echo",
                                                           .faults = "transcript\nno-echo\n",
                                                           .expected = "57 52 1\n42 57 1\n54 AB 2\n"
                                                                       "B4 4B 0\n00 FF 2\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The handshake gives the device traffic it could have recorded, so the missing file is not just
// the result of an idle session.
TEST(WireTranscriptAbsent, WithoutTheDirectiveNoFileIsWritten) {
    device_session session;
    session.pc().handshake_once();
    session.close();
    EXPECT_FALSE(file_exists(session.path("wire.log")));
}

// Each exchange gives the 8 characters "01 00 1" and a newline, 160000 in all. The size shows that
// no line was lost on the way, and the last 8 characters that the end was written out complete.
TEST(WireTranscriptLarge, KeepsEveryLineOfALongSession) {
    device_session session("transcript\n");
    card_pc& pc = session.pc();
    for (int i = 0; i < 20000; ++i)
        pc.exchange(0x01);
    session.close();
    std::string text = read_text(session.path("wire.log"));
    EXPECT_EQ(text.size(), 20000u * 8);
    EXPECT_EQ(text.substr(text.size() - 8), "01 00 1\n");
}

} // namespace
