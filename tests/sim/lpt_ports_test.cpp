// SPDX-License-Identifier: GPL-3.0-or-later
// The parallel port's registers as the simulated CD64 sees them: busy
// counting, status values, the ECR's mode, the scripted stop, and every
// access the device takes as a violation.

#include "device_session.h"
#include "lpt_pc.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Exercises the simulated device through the parallel port's registers, both with proper byte
// cycles and with single accesses that break the rules. Each lpt_session opens a device on that
// link and pairs it with an lpt_pc, which runs the regular cycles while the tests read and write
// registers directly for the steps under test. Status, ECR and stop tests expect no violation. The
// violation tables each supply an action and part of the expected message, and one shared test
// body runs the action and checks what the device does afterwards.
constexpr uint16_t DATA = sim_lpt_data_port;
constexpr uint16_t STATUS = sim_lpt_status_port;
constexpr uint16_t CONTROL = sim_lpt_control_port;
constexpr uint16_t ECR = sim_lpt_ecr_port;

struct lpt_session : device_session {
    // The base class is constructed before pc, so device() is already available when pc takes the
    // pointer.
    explicit lpt_session(const std::string& faults = "")
        : device_session(faults, 4096, sim_link::parallel_port), pc(device()) {}
    lpt_pc pc;
};

// busy and ready are whole status bytes, not just bit 7. The noisy row needs this: the other seven
// bits read as ones, giving 0xFF while busy and 0x7F when ready.
struct busy_case {
    const char* name;
    const char* faults;
    unsigned busy_reads;
    uint8_t busy;
    uint8_t ready;
};

void PrintTo(const busy_case& c, std::ostream* os) {
    *os << c.name;
}

class LptStatus : public ::testing::TestWithParam<busy_case> {};

TEST_P(LptStatus, ShowsBusyTheSetNumberOfReadsAfterEveryCycle) {
    const busy_case& c = GetParam();
    lpt_session session(c.faults);
    // The 0xFF strobe that ends setup is a cycle too, so the first round of reads below already
    // has a busy count to see.
    session.pc.setup();
    for (int cycle = 0; cycle < 3; ++cycle) {
        // With busy_reads at 0 this loop is skipped, and the very first read must show ready. With
        // 7, reads one to seven show busy and the eighth does not.
        for (unsigned i = 0; i < c.busy_reads; ++i)
            ASSERT_EQ(sim_device_read_port(session.device(), STATUS), c.busy) << "read " << i;
        EXPECT_EQ(sim_device_read_port(session.device(), STATUS), c.ready);
        // A second read shows that ready lasts until the next cycle and is not a single gap.
        EXPECT_EQ(sim_device_read_port(session.device(), STATUS), c.ready);
        // strobe does not wait by itself; the reads above have already used up the busy count.
        session.pc.strobe('W');
    }
    EXPECT_TRUE(session.violations().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LptStatus,
    ::testing::Values(
        busy_case{.name = "plain", .faults = "", .busy_reads = 1, .busy = 0x80, .ready = 0x00},
        busy_case{.name = "never_busy",
                  .faults = "busy 0\n",
                  .busy_reads = 0,
                  .busy = 0x80,
                  .ready = 0x00},
        busy_case{
            .name = "busy_7", .faults = "busy 7\n", .busy_reads = 7, .busy = 0x80, .ready = 0x00},
        busy_case{.name = "noisy",
                  .faults = "status-noise\nbusy 3\n",
                  .busy_reads = 3,
                  .busy = 0xFF,
                  .ready = 0x7F}),
    [](const auto& info) { return info.param.name; });

TEST(LptEcr, ReadsAsScriptedAndKeepsWhatThePcWrites) {
    lpt_session session("ecr 0xB5\n");
    EXPECT_EQ(sim_device_read_port(session.device(), ECR), 0xB5);
    session.pc.setup();
    // 0xB5 & 0x1F is 0x15, and with 0x20 added it is 0x35: the mode changes and the low five bits
    // survive.
    EXPECT_EQ(sim_device_read_port(session.device(), ECR), 0x35);
    EXPECT_TRUE(session.pc.handshake());
    EXPECT_TRUE(session.violations().empty());
}

// ppdev cannot set the direction and AUTOFEED in one write: the register
// passes 0x24 on the way in and out of 0x26, which the device takes calmly.
TEST(LptControl, TheLinesTurnedRoundBeforeAndAfterAutofeedAreOneCycle) {
    lpt_session session;
    session.pc.setup();
    session.pc.strobe('W');
    // An answer is read two cycles after its byte was written. The 'W' strobed above therefore
    // shows as 'R' in the second round, and the first round's 'B' as 'W' in the third. The casts
    // give the list one element type, without which it would not compile.
    for (uint8_t expected : {uint8_t(0x00), uint8_t('R'), uint8_t('W')}) {
        ASSERT_TRUE(session.pc.wait());
        // 0x24 turns the data lines to input with AUTOFEED still off; 0x26 then adds AUTOFEED, and
        // only from there may the data port be read.
        for (uint8_t control : {0x24, 0x26})
            sim_device_write_port(session.device(), CONTROL, control);
        EXPECT_EQ(sim_device_read_port(session.device(), DATA), expected);
        // AUTOFEED goes off first and the lines turn back to the PC second. Both must precede the
        // data write, since writing while the lines are inputs is a violation.
        for (uint8_t control : {0x24, 0x04})
            sim_device_write_port(session.device(), CONTROL, control);
        sim_device_write_port(session.device(), DATA, 'B');
        // The STROBE pulse ends the cycle, after which the status port may be read again.
        for (uint8_t control : {0x05, 0x04})
            sim_device_write_port(session.device(), CONTROL, control);
    }
    EXPECT_TRUE(session.violations().empty());
    session.close();
    // A handshake with no command after it leaves the log empty.
    EXPECT_EQ(session.log(), std::vector<std::string>{});
}

TEST(LptStopAfter, TheDeviceStaysBusyOnceItHasTakenThatManyCycles) {
    // The value 0 is a real setting: the device is busy from the first status read.
    for (unsigned stop_after : {0u, 1u, 4u}) {
        SCOPED_TRACE(stop_after);
        lpt_session session("stop-after " + std::to_string(stop_after) + "\n");
        // The mode is set by hand because setup() also strobes 0xFF, which would count as a cycle
        // and put the total off by one.
        sim_device_write_port(session.device(), ECR, 0x35);
        for (unsigned i = 0; i < stop_after; ++i) {
            ASSERT_TRUE(session.pc.wait()) << "before cycle " << i + 1;
            session.pc.strobe('W');
        }
        // This wait runs through all 8,000,000 polls, once for each value in the list, so the
        // list's length decides how long the test takes.
        EXPECT_FALSE(session.pc.wait());
        EXPECT_EQ(session.pc.status_reads(), lpt_pc::poll_limit);
        // A scripted stop is logged but is not a violation by the PC.
        EXPECT_TRUE(session.violations().empty());
        session.close();
        ASSERT_FALSE(session.log().empty());
        EXPECT_EQ(session.log().back(), "stopped answering after cycle " +
                                            std::to_string(stop_after) +
                                            " as the faults file says");
    }
}

using port_action = std::function<void(lpt_pc&, sim_device*)>;

// act receives the lpt_pc for regular cycles and the device for raw accesses. reported is a
// fragment looked for inside the message, so a row need not spell out all of it.
struct violation_case {
    const char* name;
    const char* faults;
    port_action act;
    const char* reported;
};

void PrintTo(const violation_case& c, std::ostream* os) {
    *os << c.name;
}

class LptViolation : public ::testing::TestWithParam<violation_case> {};

TEST_P(LptViolation, IsReportedOnceLoggedAndLeavesTheDeviceBusy) {
    const violation_case& c = GetParam();
    lpt_session session(c.faults);
    c.act(session.pc, session.device());
    // Must be an assertion, as the next line indexes the first entry. A row's action may therefore
    // break one rule only, with regular steps before it.
    ASSERT_EQ(session.violations().size(), 1u);
    EXPECT_NE(session.violations()[0].find(c.reported), std::string::npos)
        << session.violations()[0];
    // Opens a cycle and then reads the status inside it, which would be a violation on a device
    // still following the conversation. Here it must only read busy.
    sim_device_write_port(session.device(), CONTROL, 0x26);
    EXPECT_EQ(sim_device_read_port(session.device(), STATUS) & 0x80, 0x80);
    // Port 0x999 is not one of the parallel port's, yet the count stays at 1: after the first
    // violation no more are recorded.
    sim_device_read_port(session.device(), 0x999);
    EXPECT_EQ(session.violations().size(), 1u);
    session.close();
    ASSERT_FALSE(session.log().empty());
    // The violation is also the log's last line, so the accesses made after it left no entry
    // there.
    EXPECT_EQ(session.log().back(), "violation: " + session.violations()[0]);
}

// Values reach the register one at a time in list order, so the device judges each step and not
// just the last.
void write_control(sim_device* d, std::initializer_list<uint8_t> values) {
    for (uint8_t v : values)
        sim_device_write_port(d, CONTROL, v);
}

// Rows that call setup() start in PS/2 mode with control at 0x04 and no cycle open. The others act
// on the port as it was opened, which is how the mode row finds mode 0 in the ECR.
INSTANTIATE_TEST_SUITE_P(
    Registers, LptViolation,
    ::testing::Values(
        violation_case{.name = "read_of_another_port",
                       .faults = "",
                       .act = [](lpt_pc&, sim_device* d) { sim_device_read_port(d, 0x312); },
                       .reported = "read of port 0x312, which is not the parallel port's"},
        violation_case{.name = "write_of_the_status_port",
                       .faults = "",
                       .act = [](lpt_pc&, sim_device* d) { sim_device_write_port(d, STATUS, 0); },
                       .reported = "to the status port 0x379, which the PC may only read"},
        violation_case{.name = "read_of_the_control_port",
                       .faults = "",
                       .act = [](lpt_pc&, sim_device* d) { sim_device_read_port(d, CONTROL); },
                       .reported = "read of the control port 0x37A"},
        violation_case{.name = "mode_other_than_ps2",
                       .faults = "",
                       .act = [](lpt_pc&, sim_device* d) { write_control(d, {0x26}); },
                       .reported = "is in mode 0, not PS/2 byte mode (1)"},
        violation_case{
            .name = "data_read_while_the_pc_drives",
            .faults = "",
            .act =
                [](lpt_pc& pc, sim_device* d) {
                    pc.setup();
                    // Control 0x04 has the direction bit 0x20 clear, so the PC's own output is on
                    // the lines.
                    sim_device_read_port(d, DATA);
                },
            .reported = "data port read while the PC drives the data lines (control 0x04)"},
        violation_case{.name = "data_read_before_autofeed",
                       .faults = "",
                       .act =
                           [](lpt_pc& pc, sim_device* d) {
                               pc.setup();
                               // The lines are inputs now, but without AUTOFEED (0x02) the device
                               // puts no byte on them.
                               write_control(d, {0x24});
                               sim_device_read_port(d, DATA);
                           },
                       .reported = "data port read while the device offers no byte"},
        violation_case{.name = "data_write_while_lines_are_inputs",
                       .faults = "",
                       .act =
                           [](lpt_pc& pc, sim_device* d) {
                               pc.setup();
                               write_control(d, {0x26});
                               sim_device_write_port(d, DATA, 0x57);
                           },
                       .reported = "data port written with 0x57 while the data lines are inputs"},
        violation_case{.name = "data_write_outside_a_cycle",
                       .faults = "",
                       .act =
                           [](lpt_pc& pc, sim_device* d) {
                               pc.setup();
                               // Control is 0x04 here just as it is in the write step, so the
                               // value alone does not permit the write; the 0x26 step must have
                               // come before.
                               sim_device_write_port(d, DATA, 0x57);
                           },
                       .reported = "outside a byte cycle's write step"},
        violation_case{.name = "status_read_inside_a_cycle",
                       .faults = "",
                       .act =
                           [](lpt_pc& pc, sim_device* d) {
                               pc.setup();
                               // This stops in the write step. The status may not be read until
                               // the strobe has ended the cycle.
                               write_control(d, {0x26, 0x04});
                               sim_device_read_port(d, STATUS);
                           },
                       .reported = "status read inside a byte cycle"},
        violation_case{
            .name = "autofeed_while_the_pc_drives",
            .faults = "",
            .act =
                [](lpt_pc& pc, sim_device* d) {
                    pc.setup();
                    // AUTOFEED without the direction bit 0x20 would have both ends driving the
                    // lines.
                    write_control(d, {0x06});
                },
            .reported =
                "AUTOFEED asks the device to drive the data lines while the PC drives them"},
        violation_case{.name = "strobe_with_the_lines_turned_round",
                       .faults = "",
                       .act =
                           [](lpt_pc& pc, sim_device* d) {
                               pc.setup();
                               // 0x25 is direction 0x20, INIT 0x04 and STROBE 0x01 together.
                               write_control(d, {0x25});
                           },
                       .reported = "STROBE with the data lines turned to input"},
        violation_case{.name = "strobe_without_autofeed",
                       .faults = "",
                       .act =
                           [](lpt_pc& pc, sim_device* d) {
                               pc.setup();
                               write_control(d, {0x05});
                           },
                       .reported = "STROBE without the cycle's AUTOFEED pulse first"},
        violation_case{.name = "init_pulled_low",
                       .faults = "",
                       .act =
                           [](lpt_pc& pc, sim_device* d) {
                               pc.setup();
                               // Clears bit 2, which the regular values 0x26, 0x04 and 0x05 all
                               // keep set.
                               write_control(d, {0x00});
                           },
                       .reported = "INIT must stay high"},
        violation_case{.name = "ecr_written_inside_a_cycle",
                       .faults = "",
                       .act =
                           [](lpt_pc& pc, sim_device* d) {
                               pc.setup();
                               write_control(d, {0x26});
                               // The value selects the mode already in force, so what is reported
                               // is the moment of the write and not the mode.
                               sim_device_write_port(d, ECR, 0x35);
                           },
                       .reported = "ECR written inside a byte cycle"}),
    [](const auto& info) { return info.param.name; });

// These rows use well-formed cycles throughout; what is wrong is the byte sent, or a read or write
// left out, at that point of the conversation.
INSTANTIATE_TEST_SUITE_P(
    Conversation, LptViolation,
    ::testing::Values(
        violation_case{.name = "handshake_answer_not_read",
                       .faults = "",
                       .act =
                           [](lpt_pc& pc, sim_device*) {
                               pc.setup();
                               pc.strobe('W');
                               pc.exchange('B');
                               pc.wait();
                               // By this third cycle the 'R' is due, and a cycle without a read
                               // skips it.
                               pc.cycle(false, 'B');
                           },
                       .reported = "the PC strobed past the handshake's 'R' without reading it"},
        violation_case{.name = "command_not_written",
                       .faults = "",
                       .act =
                           [](lpt_pc& pc, sim_device*) {
                               pc.setup();
                               pc.handshake();
                               // receive() strobes without writing, but after the handshake the
                               // device expects a command byte.
                               pc.receive();
                           },
                       .reported = "the PC strobed without writing the command code"},
        violation_case{
            .name = "acceptance_not_read",
            .faults = "",
            .act =
                [](lpt_pc& pc, sim_device*) {
                    pc.setup();
                    pc.handshake();
                    pc.send(9);
                    pc.send(0);
                    // The command and its flag are complete, so the device now has its acceptance
                    // to give, and send does not read.
                    pc.send(0);
                },
            .reported = "the PC strobed past the acceptance of command 9 (0x09) without reading"},
        violation_case{.name = "slow_mode_flag_of_2",
                       .faults = "",
                       .act =
                           [](lpt_pc& pc, sim_device*) {
                               pc.setup();
                               pc.handshake();
                               pc.send(9);
                               // The flag is 0 for normal or 1 for slow mode, so 2 is refused.
                               pc.send(2);
                           },
                       .reported = "0x02 received as the slow-mode flag of command 9 (0x09)"},
        violation_case{
            .name = "checksum_exchange_not_of_zero",
            .faults = "",
            .act =
                [](lpt_pc& pc, sim_device*) {
                    pc.setup();
                    pc.handshake();
                    pc.send(9);
                    pc.send(0);
                    pc.receive();
                    pc.receive();
                    // These 2052 reads bring the save to its checksum. The count must be exact, or
                    // 0x33 would arrive at another step and the message would not name the
                    // checksum.
                    for (int i = 0; i < 4 + 2048; ++i)
                        pc.receive();
                    pc.exchange(0x33);
                },
            .reported = "0x33 received for the checksum of the EEPROM save, where the PC must send "
                        "0x00"}),
    [](const auto& info) { return info.param.name; });

} // namespace
