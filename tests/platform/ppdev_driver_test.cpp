// SPDX-License-Identifier: GPL-3.0-or-later
// The ppdev driver against a fake /dev/parportN: the calls of the set-up
// and of every byte cycle in their order, the bytes the port offers, each
// refusal with its advice, and the port released on every road out.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include "fake_ppdev.h"
#include "job/job_state.h"
#include "link/lpt_link.h"
#include "platform/port_driver.h"
#include "platform/ppdev_calls.h"
#include "test_support.h"

namespace {

// A value of -1 marks a call that carries none, such as PPEXCL, PPCLAIM and PPRELEASE. Request 0
// is no ioctl: the expectations use with(0) for the closing of the device.
ppdev_call with(unsigned long request, int value = -1) {
    return {request, value};
}

// How one control-register value of the link reaches ppdev from 0x04 and back.
const std::vector<ppdev_call> lines_to_input_and_autofeed = {with(PPDATADIR, 1),
                                                             with(PPWCONTROL, 0x06)};
// The mirror image of the list above. Autofeed (0x02) is raised only once the PC has stopped
// driving the data lines, and it is dropped before the PC drives them again, so the two ends never
// drive the lines at the same time.
const std::vector<ppdev_call> autofeed_released_and_lines_driven = {with(PPWCONTROL, 0x04),
                                                                    with(PPDATADIR, 0)};

// Builds the calls expected of one byte cycle; nullopt leaves that half out. cycle(0x5A, 0x42)
// gives PPDATADIR 1, PPWCONTROL 0x06, PPRDATA 0x5A, PPWCONTROL 0x04, PPDATADIR 0, PPWDATA 0x42,
// PPWCONTROL 0x05, PPWCONTROL 0x04. With one half left out, seven calls remain.
std::vector<ppdev_call> cycle(std::optional<uint8_t> read, std::optional<uint8_t> written) {
    std::vector<ppdev_call> calls = lines_to_input_and_autofeed;
    // The read belongs here, while the lines are inputs and autofeed is still up.
    if (read)
        calls.push_back(with(PPRDATA, *read));
    calls.insert(calls.end(), autofeed_released_and_lines_driven.begin(),
                 autofeed_released_and_lines_driven.end());
    // The byte goes out only after PPDATADIR 0, when the PC drives the lines, and before the
    // strobe that announces it.
    if (written)
        calls.push_back(with(PPWDATA, *written));
    // 0x05 is the resting value 0x04 with the strobe bit 0x01 added; the next call takes it away
    // again, which makes one pulse. A cycle that only reads is strobed too.
    calls.push_back(with(PPWCONTROL, 0x05));
    calls.push_back(with(PPWCONTROL, 0x04));
    return calls;
}

// Takes a by value, so a shared list such as opening can be passed and stays unchanged for the
// next test.
std::vector<ppdev_call> joined(std::vector<ppdev_call> a, const std::vector<ppdev_call>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What opening the driver costs before any register is touched. The tristate mode matters: the
// no_byte_mode case below reports PARPORT_MODE_PCSPP alone and is refused.
const std::vector<ppdev_call> opening = {
    with(PPEXCL), with(PPCLAIM),
    with(PPGETMODES, PARPORT_MODE_PCSPP | PARPORT_MODE_TRISTATE | PARPORT_MODE_ECP)};

// Puts the real ppdev driver between the link routines and the fake's recorded calls. Tests
// compare the whole list of calls, so an extra, missing or reordered one fails them.
class PpdevDriver : public ::testing::Test {
  protected:
    void SetUp() override {
        install_fake_ppdev();
        job_state_reset();
        // Set after the reset, so that the reset cannot undo it.
        job.port_base = LPT_DATA_PORT;
        port_driver_override(&ppdev_port_driver);
    }
    void TearDown() override {
        // Closed while the fake is still installed, so that the release and close of a port left
        // open by the test go to the fake.
        ppdev_port_driver.close();
        port_driver_override(nullptr);
        ppdev_use_calls(nullptr);
    }
    // Swapping with an empty list also clears the record, so each take returns just the calls made
    // since the one before.
    std::vector<ppdev_call> take() {
        std::vector<ppdev_call> taken;
        taken.swap(ppdev.calls);
        return taken;
    }
};

TEST_F(PpdevDriver, SetUpClaimsThePortAloneChecksItsModesAndNeverTouchesAnEcr) {
    lpt_setup();
    EXPECT_EQ(ppdev.opened_path, "/dev/parport0");
    // The ECR's read and write make no call: the kernel keeps the port in PS/2 mode.
    std::vector<ppdev_call> expected = opening;
    expected.push_back(with(PPWCONTROL, 0x04));
    expected.push_back(with(PPDATADIR, 0)); // the direction, not known before
    // The set-up ends with a full cycle that sends 0xFF and reads nothing.
    expected = joined(expected, cycle(std::nullopt, 0xFF));
    EXPECT_EQ(take(), expected);
}

// One link routine with the exact calls it must make and the value it must return; result is 0 for
// a routine that returns nothing.
struct routine_case {
    const char* name;
    std::function<uint8_t()> call;
    std::vector<ppdev_call> calls;
    uint8_t result;
};

void PrintTo(const routine_case& c, std::ostream* os) {
    *os << c.name;
}

class PpdevByteRoutine : public PpdevDriver, public ::testing::WithParamInterface<routine_case> {};

TEST_P(PpdevByteRoutine, MakesItsCycleInTheOrderThatKeepsTheLinesSafe) {
    lpt_setup();
    // Drops the calls of the set-up, leaving the routine's own to compare.
    take();
    ppdev.data_answers = {0x5A};
    // Must come before the take below, since this is what makes the calls.
    EXPECT_EQ(GetParam().call(), GetParam().result);
    EXPECT_EQ(take(), GetParam().calls);
}

// Routines without a result are wrapped with a comma expression that yields 0. Send, receive and
// exchange look at the status first, and 0x00 lets them go on after a single read; strobe_out
// starts its cycle without asking.
INSTANTIATE_TEST_SUITE_P(
    Routines, PpdevByteRoutine,
    ::testing::Values(
        routine_case{.name = "strobe_out",
                     .call = [] { return lpt_strobe_out('W'), uint8_t(0); },
                     .calls = cycle(std::nullopt, 'W'),
                     .result = 0},
        routine_case{.name = "send",
                     .call = [] { return lpt_send_byte(0x42), uint8_t(0); },
                     .calls = joined({with(PPRSTATUS, 0x00)}, cycle(std::nullopt, 0x42)),
                     .result = 0},
        routine_case{.name = "receive",
                     .call = [] { return lpt_receive_byte(); },
                     .calls = joined({with(PPRSTATUS, 0x00)}, cycle(0x5A, std::nullopt)),
                     .result = 0x5A},
        routine_case{.name = "exchange",
                     .call = [] { return lpt_exchange_byte(0x42); },
                     .calls = joined({with(PPRSTATUS, 0x00)}, cycle(0x5A, 0x42)),
                     .result = 0x5A}),
    [](const auto& info) { return info.param.name; });

TEST_F(PpdevDriver, ANamedDeviceIsOpenedAndTheCardsRegistersAreRefused) {
    const char* argument = nullptr;
    ASSERT_EQ(port_driver_for("ppdev:/dev/parport2", &argument), &ppdev_port_driver);
    const port_claim lpt[] = {{0x378, PORT_ROLE_DATA},
                              {0x379, PORT_ROLE_STATUS},
                              {0x37A, PORT_ROLE_CONTROL},
                              {0x77A, PORT_ROLE_EXTENDED_CONTROL}};
    // Opening claims the port and checks its modes but writes no register: the list checked below
    // holds nothing between the opening and the release.
    EXPECT_EQ(ppdev_port_driver.open(argument, lpt, 4), 0);
    EXPECT_EQ(ppdev.opened_path, "/dev/parport2");
    ppdev_port_driver.close();
    EXPECT_EQ(take(), joined(opening, {with(PPRELEASE), with(0)}));

    // A fresh fake, so that the path opened above cannot be mistaken for one opened for the card.
    install_fake_ppdev();
    const port_claim card[] = {{0x310, PORT_ROLE_DATA}, {0x312, PORT_ROLE_STATUS}};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ppdev_port_driver.open("", card, 2), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\nCD64_IO=ppdev reaches a parallel port, and the Comms Link card is not one: use "
              "CD64_IO=direct for the card.\n");
    EXPECT_TRUE(ppdev.opened_path.empty()) << "nothing is opened for the card";
}

// Zero means no interference: open succeeds, no request fails, or the fake keeps its usual modes.
struct refusal_case {
    const char* name;
    int open_errno;
    unsigned long failing_request;
    int failing_errno;
    unsigned int modes;
    const char* message; // %s: the device
    const char* advice;  // found in what follows the message
    bool released;       // the port was claimed, so it is released
};

void PrintTo(const refusal_case& c, std::ostream* os) {
    *os << c.name;
}

class PpdevRefusal : public PpdevDriver, public ::testing::WithParamInterface<refusal_case> {};

// The set-up ends the process, so it runs in a child. The fake is changed only there, and its
// report of calls reaches the parent through the redirected standard output, after the driver's
// message.
TEST_P(PpdevRefusal, SaysWhyAndWhatHelpsThenLetsThePortGo) {
    const refusal_case& c = GetParam();
    scratch_dir dir;
    std::string out = dir / "stdout";
    EXPECT_EXIT(
        {
            std::freopen(out.c_str(), "w", stdout);
            ppdev.open_errno = c.open_errno;
            ppdev.failing_request = c.failing_request;
            ppdev.failing_errno = c.failing_errno;
            if (c.modes)
                ppdev.modes = c.modes;
            ppdev.report_at_close = true;
            lpt_setup();
        },
        ::testing::ExitedWithCode(1), "");
    std::string text = read_text(out);
    char message[256];
    std::snprintf(message, sizeof message, c.message, "/dev/parport0");
    // rfind from position 0 can match only at the start, so nothing may be printed before the
    // message.
    EXPECT_EQ(text.rfind(message, 0), 0u) << text;
    EXPECT_NE(text.find(c.advice), std::string::npos) << text;
    if (c.open_errno) {
        EXPECT_EQ(text.find("close"), std::string::npos) << "nothing was opened to close";
    } else {
        // A failed claim leaves nothing to release, but the opened device must still be closed.
        std::string ending = c.released ? "PPRELEASE\nclose\n" : "close\n";
        // Guards the unsigned subtraction below, which would wrap round on a shorter text.
        ASSERT_GE(text.size(), ending.size());
        EXPECT_EQ(text.substr(text.size() - ending.size()), ending) << text;
    }
}

// lost_in_a_cycle needs no byte sent by the test: the first PPWDATA is the 0xFF that ends the
// set-up. Its empty advice is found in any text, so there the message and the ending are what is
// checked.
INSTANTIATE_TEST_SUITE_P(
    Roads, PpdevRefusal,
    ::testing::Values(
        refusal_case{
            .name = "no_such_device",
            .open_errno = ENOENT,
            .failing_request = 0,
            .failing_errno = 0,
            .modes = 0,
            .message = "\nCould not open the parallel port %s: No such file or directory.\n",
            .advice = "modprobe parport_pc ppdev",
            .released = false},
        refusal_case{
            .name = "no_port_behind_the_device",
            .open_errno = ENXIO,
            .failing_request = 0,
            .failing_errno = 0,
            .modes = 0,
            .message = "\nCould not open the parallel port %s: No such device or address.\n",
            .advice = "/proc/sys/dev/parport",
            .released = false},
        refusal_case{.name = "permission_denied",
                     .open_errno = EACCES,
                     .failing_request = 0,
                     .failing_errno = 0,
                     .modes = 0,
                     .message = "\nCould not open the parallel port %s: Permission denied.\n",
                     .advice = "lp group",
                     .released = false},
        refusal_case{.name = "held_by_the_printer_driver",
                     .open_errno = 0,
                     .failing_request = PPCLAIM,
                     .failing_errno = ENXIO,
                     .modes = 0,
                     .message = "\nCould not claim the parallel port %s for this run alone: No "
                                "such device or address.\n",
                     .advice = "rmmod lp",
                     .released = false},
        refusal_case{.name = "busy",
                     .open_errno = 0,
                     .failing_request = PPCLAIM,
                     .failing_errno = EBUSY,
                     .modes = 0,
                     .message = "\nCould not claim the parallel port %s for this run alone: "
                                "Device or resource busy.\n",
                     .advice = "printer driver lp",
                     .released = false},
        refusal_case{.name = "no_byte_mode",
                     .open_errno = 0,
                     .failing_request = 0,
                     .failing_errno = 0,
                     .modes = PARPORT_MODE_PCSPP,
                     .message = "\nThe parallel port %s cannot turn its data lines round (no "
                                "bidirectional byte mode)",
                     .advice = "PS/2, bidirectional, ECP or EPP mode in the BIOS setup",
                     .released = true},
        refusal_case{.name = "lost_in_a_cycle",
                     .open_errno = 0,
                     .failing_request = PPWDATA,
                     .failing_errno = EIO,
                     .modes = 0,
                     .message = "\nThe parallel port %s stopped working (writing data: "
                                "Input/output error)!\n",
                     .advice = "",
                     .released = true}),
    [](const auto& info) { return info.param.name; });

// The set-up never reads the status, so it completes even with the busy bit stuck; lpt_send_byte
// is the one that polls until it gives up. The report folds equal calls in a row into one line
// with a count, which is why the 8000000 reads fit in the ending compared here.
TEST_F(PpdevDriver, ATimeOutStillReleasesThePort) {
    scratch_dir dir;
    std::string out = dir / "stdout";
    EXPECT_EXIT(
        {
            std::freopen(out.c_str(), "w", stdout);
            ppdev.status = 0x80; // busy for good
            ppdev.report_at_close = true;
            lpt_setup();
            lpt_send_byte(0x42);
        },
        ::testing::ExitedWithCode(1), "");
    std::string text = read_text(out);
    EXPECT_EQ(text.rfind("Error! Timed out!\n", 0), 0u) << text.substr(0, 200);
    // Nothing after the last status read but letting the port go.
    const std::string ending = "PPRSTATUS 0x80 x8000000\nPPRELEASE\nclose\n";
    ASSERT_GE(text.size(), ending.size());
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
}

} // namespace
