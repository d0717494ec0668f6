// SPDX-License-Identifier: GPL-3.0-or-later
// The card's registers: busy counting, status values, the base port, the
// scripted stop, and every access the device takes as a violation.

#include "device_session.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Drives the simulated card's data port 0x310 and status port 0x312 and checks what the device
// answers, reports and logs. Each test opens a device_session with a script of faults, then either
// touches the ports directly, where single reads must be counted or misplaced, or lets card_pc
// hold the dialogue. Violations are read from the session while it is open; the log is read after
// close(). Two table-driven suites cover legal busy counting and illegal accesses, and single
// tests cover the moved base port, the scripted stop and a failure raised from outside.
struct busy_case {
    const char* name;
    const char* faults;
    unsigned busy_reads;
    uint8_t busy;
    uint8_t done;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of busy_case. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const busy_case& c, std::ostream* os) {
    *os << c.name;
}

class CardStatus : public ::testing::TestWithParam<busy_case> {};

// Uses the raw port calls because card_pc::exchange polls by itself and would hide how many reads
// came back busy. Two exchanges are made so that the busy count is seen to start afresh with each
// written byte: with "busy 7", 'W' gives seven busy reads and 'B' seven more.
TEST_P(CardStatus, ReadsBusyExactlyTheSetNumberOfTimesPerExchange) {
    const busy_case& c = GetParam();
    device_session session(c.faults);
    for (uint8_t sent : {'W', 'B'}) {
        sim_device_write_port(session.device(), 0x310, sent);
        for (unsigned i = 0; i < c.busy_reads; ++i)
            ASSERT_EQ(sim_device_read_port(session.device(), 0x312), c.busy) << "read " << i;
        EXPECT_EQ(sim_device_read_port(session.device(), 0x312), c.done);
        // Done must last: a further status read neither starts another busy period nor changes the
        // value.
        EXPECT_EQ(sim_device_read_port(session.device(), 0x312), c.done);
        // The handshake answers: 'W' is answered with 'R', and 'B' with 'W'.
        uint8_t answer = sent == 'W' ? 'R' : 'W';
        EXPECT_EQ(sim_device_read_port(session.device(), 0x310), answer);
        // Reading the answer does not use it up, so a PC that reads the data port twice, as
        // card_pc::send may, gets the same byte again.
        EXPECT_EQ(sim_device_read_port(session.device(), 0x310), answer);
    }
    EXPECT_TRUE(session.violations().empty());
}

// The "plain" row fixes the default: with no busy directive one status read is busy. In the
// "noisy" row only bit 0 carries meaning: 0xFF has it set and is busy, 0xFE has it clear and is
// done, so a PC that compares the whole byte with 0 would wait in vain.
INSTANTIATE_TEST_SUITE_P(
    Faults, CardStatus,
    ::testing::Values(
        busy_case{.name = "plain", .faults = "", .busy_reads = 1, .busy = 0x01, .done = 0x00},
        busy_case{.name = "never_busy",
                  .faults = "busy 0\n",
                  .busy_reads = 0,
                  .busy = 0x01,
                  .done = 0x00},
        busy_case{
            .name = "busy_7", .faults = "busy 7\n", .busy_reads = 7, .busy = 0x01, .done = 0x00},
        busy_case{.name = "noisy",
                  .faults = "status-noise\nbusy 3\n",
                  .busy_reads = 3,
                  .busy = 0xFF,
                  .done = 0xFE}),
    [](const auto& info) { return std::string(info.param.name); });

// The status port lies two above the base, so base 0x330 puts it at 0x332. The PC has to be built
// with the same base, which is why this test makes its own card_pc instead of taking session.pc().
TEST(CardBasePort, MovesBothRegisters) {
    device_session session("port 0x330\n");
    card_pc pc(session.device(), 0x330);
    EXPECT_TRUE(pc.handshake_once());
    EXPECT_TRUE(session.violations().empty());
    // The usual status port belongs to nobody once the base has moved, so reading it has to be
    // reported like any foreign port.
    sim_device_read_port(session.device(), 0x312);
    ASSERT_EQ(session.violations().size(), 1u);
    EXPECT_NE(session.violations()[0].find("port 0x312"), std::string::npos);
}

// With stop-after N the first N exchanges are answered and number N + 1 hangs. For N = 3 the bytes
// 'W', 'B' and 13 go through and the closing 'W' stays busy. The conversation array needs one byte
// more than the largest N, because conversation[stop_after] is read after the loop.
TEST(CardStopAfter, TheNextExchangeStaysBusyPastThePcsPatience) {
    for (unsigned stop_after : {0u, 1u, 3u}) {
        SCOPED_TRACE(stop_after);
        device_session session("stop-after " + std::to_string(stop_after) + "\n");
        card_pc& pc = session.pc();
        const uint8_t conversation[] = {'W', 'B', 13, 'W'};
        for (unsigned i = 0; i < stop_after; ++i) {
            pc.exchange(conversation[i]);
            ASSERT_FALSE(pc.timed_out()) << "exchange " << i + 1;
        }
        pc.exchange(conversation[stop_after]);
        EXPECT_TRUE(pc.timed_out());
        // The figure is exact even when earlier exchanges have read the status too, so
        // status_reads() has to stand for the last exchange alone and not for a running total.
        EXPECT_EQ(pc.status_reads(), card_pc::poll_limit);
        EXPECT_EQ(pc.last_status(), 0x01);
        // A scripted stop is the device's doing, not the PC's, so it is logged but is no
        // violation.
        EXPECT_TRUE(session.violations().empty());
        session.close();
        std::vector<std::string> log = session.log();
        ASSERT_FALSE(log.empty());
        // Searching backwards from position 0 can match only at the start, so this tests a prefix
        // and leaves the rest of the line open.
        EXPECT_EQ(
            log.back().rfind("stopped answering at exchange " + std::to_string(stop_after + 1), 0),
            0u);
    }
}

using port_action = std::function<void(card_pc&, sim_device*)>;

// The action gets both the PC and the bare device, since some faults need a proper dialogue first
// and others are accesses card_pc would not make. The reported text is only a part of the message
// and may be cut short.
struct violation_case {
    const char* name;
    const char* faults;
    port_action act;
    const char* reported;
};

void PrintTo(const violation_case& c, std::ostream* os) {
    *os << c.name;
}

class CardViolation : public ::testing::TestWithParam<violation_case> {};

TEST_P(CardViolation, IsReportedOnceLoggedAndLeavesTheCardBusy) {
    const violation_case& c = GetParam();
    device_session session(c.faults);
    c.act(session.pc(), session.device());
    // Stops the test here on any other count, because the next check indexes the first violation.
    ASSERT_EQ(session.violations().size(), 1u);
    EXPECT_NE(session.violations()[0].find(c.reported), std::string::npos)
        << session.violations()[0];
    // Dead: busy forever, and a further fault is not reported again.
    sim_device_write_port(session.device(), 0x310, 'W');
    EXPECT_EQ(sim_device_read_port(session.device(), 0x312), 0x01);
    // Port 0x999 would be a violation of its own on a live device; the count staying at 1 shows
    // that only the first fault is kept.
    sim_device_read_port(session.device(), 0x999);
    EXPECT_EQ(session.violations().size(), 1u);
    session.close();
    ASSERT_FALSE(session.log().empty());
    EXPECT_EQ(session.log().back(), "violation: " + session.violations()[0]);
}

// Brings the device to a chosen point of the header and ignores the answers. The bytes are the
// command code, the slow-mode flag, the acceptance request and then data, so the last one given is
// usually the offending one.
void header_then(card_pc& pc, std::vector<uint8_t> bytes) {
    pc.handshake_once();
    for (uint8_t b : bytes)
        pc.exchange(b);
}

INSTANTIATE_TEST_SUITE_P(
    Accesses, CardViolation,
    ::testing::Values(
        violation_case{.name = "read_of_another_port",
                       .faults = "",
                       .act = [](card_pc&, sim_device* d) { sim_device_read_port(d, 0x311); },
                       .reported = "read of port 0x311, which is not the card's"},
        violation_case{.name = "write_of_another_port",
                       .faults = "",
                       .act = [](card_pc&, sim_device* d) { sim_device_write_port(d, 0x378, 1); },
                       .reported = "write of 0x01 to port 0x378, which is not the card's"},
        violation_case{.name = "write_of_the_status_port",
                       .faults = "",
                       .act = [](card_pc&, sim_device* d) { sim_device_write_port(d, 0x312, 0); },
                       .reported = "to the status port 0x312"},
        violation_case{.name = "data_read_before_any_write",
                       .faults = "",
                       .act = [](card_pc&, sim_device* d) { sim_device_read_port(d, 0x310); },
                       .reported = "data port read before any byte was written to it"},
        violation_case{
            .name = "data_read_while_busy",
            .faults = "",
            .act =
                [](card_pc&, sim_device* d) {
                    // No status read comes between write and data read, so the exchange of 'W'
                    // (0x57) still counts as busy.
                    sim_device_write_port(d, 0x310, 'W');
                    sim_device_read_port(d, 0x310);
                },
            .reported = "data port read while the exchange of 0x57 is still busy (status not yet "
                        "read as done)"},
        violation_case{.name = "data_read_before_busy_ran_out",
                       .faults = "busy 3\n",
                       .act =
                           [](card_pc&, sim_device* d) {
                               sim_device_write_port(d, 0x310, 'W');
                               // Two of the three busy reads are used up here, so the data read
                               // that follows comes one busy read too early.
                               sim_device_read_port(d, 0x312);
                               sim_device_read_port(d, 0x312);
                               sim_device_read_port(d, 0x310);
                           },
                       .reported = "data port read while the exchange of 0x57 is still busy"},
        violation_case{
            .name = "data_write_while_busy",
            .faults = "",
            .act =
                [](card_pc& pc, sim_device* d) {
                    pc.exchange('W');
                    // The first exchange is finished properly, so it is 'B' (0x42) that is pending
                    // when 0x0A arrives, and the message has to name both bytes.
                    sim_device_write_port(d, 0x310, 'B');
                    sim_device_write_port(d, 0x310, 0x0A);
                },
            .reported = "data port written with 0x0A while the exchange of 0x42 is still busy"},
        violation_case{.name = "data_read_after_the_scripted_stop",
                       .faults = "stop-after 0\n",
                       .act =
                           [](card_pc&, sim_device* d) {
                               sim_device_write_port(d, 0x310, 'W');
                               sim_device_read_port(d, 0x312);
                               sim_device_read_port(d, 0x310);
                           },
                       .reported = "still busy"},
        violation_case{.name = "slow_flag_not_0_or_1",
                       .faults = "",
                       .act =
                           [](card_pc& pc, sim_device*) {
                               header_then(pc, {10, 2});
                           },
                       .reported = "0x02 received as the slow-mode flag of command 10"},
        violation_case{
            .name = "acceptance_request_not_0",
            .faults = "",
            .act =
                [](card_pc& pc, sim_device*) {
                    header_then(pc, {10, 0, 5});
                },
            .reported = "0x05 received for the acceptance of command 10 (0x0A), where the PC must "
                        "send 0x00"},
        violation_case{.name = "download_request_not_0",
                       .faults = "",
                       .act =
                           [](card_pc& pc, sim_device*) {
                               // After code 9, flag 0 and acceptance 0, the PC sends 0x00 for each
                               // byte it wants. The first request is right and the second, 0x10,
                               // is not.
                               header_then(pc, {9, 0, 0, 0, 0x10});
                           },
                       .reported = "0x10 received while the EEPROM save is being sent"},
        violation_case{.name = "slow_confirmation_not_2",
                       .faults = "",
                       .act =
                           [](card_pc& pc, sim_device*) {
                               header_then(pc, {9, 1, 0});
                               // The word is received before it is sent back, as the inner call is
                               // the argument. Only then does the device wait for the 0x02 that
                               // the next line replaces with 1.
                               pc.send_word(pc.receive_word());
                               pc.exchange(1);
                           },
                       .reported = "0x01 received in slow-mode EEPROM save where the PC asks for "
                                   "confirmation with 0x02"},
        violation_case{.name = "rom_load_address",
                       .faults = "",
                       .act =
                           [](card_pc& pc, sim_device*) {
                               pc.handshake_once();
                               pc.send('T');
                               pc.send_word(0xB0000000);
                           },
                       .reported = "ROM load address 0xB0000000 received, not 0xB4000000"},
        violation_case{.name = "rom_status_request_not_0",
                       .faults = "",
                       .act =
                           [](card_pc& pc, sim_device*) {
                               pc.handshake_once();
                               pc.send('X');
                               // The load address is the accepted one, so the dialogue goes on
                               // through a zero word and two zero bytes to the point where 'O'
                               // (0x4F) is wrong.
                               pc.send_word(0xB4000000);
                               pc.send_word(0);
                               pc.exchange(0);
                               pc.exchange(0);
                               pc.exchange('O');
                           },
                       .reported = "0x4F received for the first ROM status byte"}),
    [](const auto& info) { return std::string(info.param.name); });

// A failure raised through sim_device_fail ends the device just as a bad access does: status reads
// give busy although no byte was ever written. The exact log comparison also shows that opening
// and closing the session add no lines of their own.
TEST(CardViolationOutside, FromABridgeIsLoggedAndReported) {
    device_session session;
    sim_device_fail(session.device(), "bridge says no");
    EXPECT_EQ(session.violations(), std::vector<std::string>{"bridge says no"});
    EXPECT_EQ(sim_device_read_port(session.device(), 0x312), 0x01);
    session.close();
    EXPECT_EQ(session.log(), std::vector<std::string>{"violation: bridge says no"});
}

} // namespace
