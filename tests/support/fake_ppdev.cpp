// SPDX-License-Identifier: GPL-3.0-or-later
#include "fake_ppdev.h"

#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <ostream>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/ppdev_calls.h"

// Stands in for the ppdev calls a driver makes: open, ioctl and close go through fake_calls to
// functions that check the call, change the global ppdev state and record it. Tests script that
// state after install_fake_ppdev, which wipes it, and then read back calls. fake_control first
// serves a requested failure, then insists on a claim, and only then acts, taking register values
// from the backend if there is one and from the script if not.
fake_ppdev ppdev;

namespace {

const char* request_name(unsigned long request) {
    switch (request) {
    case PPEXCL:
        return "PPEXCL";
    case PPCLAIM:
        return "PPCLAIM";
    case PPRELEASE:
        return "PPRELEASE";
    case PPGETMODES:
        return "PPGETMODES";
    case PPRDATA:
        return "PPRDATA";
    case PPWDATA:
        return "PPWDATA";
    case PPRSTATUS:
        return "PPRSTATUS";
    case PPRCONTROL:
        return "PPRCONTROL";
    case PPWCONTROL:
        return "PPWCONTROL";
    case PPDATADIR:
        return "PPDATADIR";
    // Request 0 is what fake_close records, so the log can show the close among the ioctls.
    case 0:
        return "close";
    default:
        return "another ioctl";
    }
}

int fake_open(const char* path) {
    ppdev.opened_path = path;
    if (ppdev.open_errno) {
        errno = ppdev.open_errno;
        return -1;
    }
    return fake_ppdev_fd;
}

// Merges only a status read that follows another with the same value; a changed status starts a
// new entry, so the log still shows each transition.
void record(unsigned long request, int value) {
    if (!ppdev.record_calls)
        return;
    auto& calls = ppdev.calls;
    if (request == PPRSTATUS && !calls.empty() && calls.back().request == PPRSTATUS &&
        calls.back().value == value) {
        ++calls.back().repeats;
        return;
    }
    calls.push_back({request, value});
}

int fake_control(int fd, unsigned long request, void* argument) {
    EXPECT_EQ(fd, fake_ppdev_fd);
    EXPECT_FALSE(ppdev.closed) << request_name(request) << " after close";
    // A scripted failure returns before the state changes: a failing PPCLAIM leaves claimed false,
    // and a failing PPRELEASE leaves it true. With failing_errno 0 nothing fails.
    if (request == ppdev.failing_request && ppdev.failing_errno) {
        record(request, -1);
        errno = ppdev.failing_errno;
        return -1;
    }
    auto* byte = static_cast<unsigned char*>(argument);
    const ppdev_backend* b = ppdev.backend;
    // These three may come before the claim; the rest, unknown requests included, fail the test
    // without it and are not recorded.
    bool needs_claim = request != PPEXCL && request != PPCLAIM && request != PPGETMODES;
    if (needs_claim && !ppdev.claimed) {
        ADD_FAILURE() << request_name(request) << " on a port that is not claimed";
        errno = EINVAL;
        return -1;
    }
    switch (request) {
    case PPEXCL:
        record(request, -1);
        return 0;
    case PPCLAIM:
        ppdev.claimed = true;
        record(request, -1);
        if (b && b->claimed)
            b->claimed(b->context);
        return 0;
    case PPRELEASE:
        ppdev.claimed = false;
        record(request, -1);
        // write() is used rather than stdio because it may be called in a signal handler; a short
        // write makes the release fail.
        if (ppdev.report_fd >= 0 && write(ppdev.report_fd, "PPRELEASE\n", 10) != 10)
            return -1;
        return 0;
    case PPGETMODES:
        *static_cast<unsigned int*>(argument) = ppdev.modes;
        record(request, static_cast<int>(ppdev.modes));
        return 0;
    case PPRDATA:
        if (b) {
            *byte = b->read_data(b->context);
        } else if (ppdev.data_answers.empty()) {
            ADD_FAILURE() << "PPRDATA that nobody scripted";
            *byte = 0xEE;
        } else {
            *byte = ppdev.data_answers.front();
            ppdev.data_answers.pop_front();
        }
        record(request, *byte);
        return 0;
    case PPRSTATUS:
        *byte = b ? b->read_status(b->context) : ppdev.status;
        record(request, *byte);
        return 0;
    case PPWDATA:
        if (b)
            b->write_data(b->context, *byte);
        record(request, *byte);
        return 0;
    case PPWCONTROL:
        // The kernel takes STROBE, AUTOFEED, INIT and SELECT IN only.
        EXPECT_EQ(*byte & ~0x0F, 0) << "PPWCONTROL of 0x" << std::hex << int(*byte);
        ppdev.control_lines = *byte & 0x0F;
        if (b)
            b->write_control(b->context,
                             static_cast<uint8_t>(ppdev.control_lines | (ppdev.direction << 5)));
        record(request, *byte);
        return 0;
    case PPDATADIR:
        ppdev.direction = *static_cast<int*>(argument) ? 1 : 0;
        if (b)
            b->write_control(b->context,
                             static_cast<uint8_t>(ppdev.control_lines | (ppdev.direction << 5)));
        record(request, ppdev.direction);
        return 0;
    default:
        ADD_FAILURE() << "an ioctl the driver has no need of: 0x" << std::hex << request;
        errno = ENOTTY;
        return -1;
    }
}

int fake_close(int fd) {
    EXPECT_EQ(fd, fake_ppdev_fd);
    ppdev.closed = true;
    record(0, -1);
    if (ppdev.report_fd >= 0 && write(ppdev.report_fd, "close\n", 6) != 6)
        return -1;
    if (ppdev.report_at_close)
        std::printf("%s", describe(ppdev.calls).c_str());
    return 0;
}

const ppdev_calls fake_calls = {fake_open, fake_control, fake_close};

} // namespace

std::string describe(const std::vector<ppdev_call>& calls) {
    std::string text;
    for (const ppdev_call& c : calls) {
        text += request_name(c.request);
        if (c.value >= 0) {
            char value[16];
            std::snprintf(value, sizeof value, " 0x%02X", c.value);
            text += value;
        }
        // Three equal status reads of 0x80 print as "PPRSTATUS 0x80 x3".
        if (c.repeats > 1)
            text += " x" + std::to_string(c.repeats);
        text += "\n";
    }
    return text;
}

void PrintTo(const ppdev_call& call, std::ostream* os) {
    std::string text = describe({call});
    text.pop_back();
    *os << text;
}

void install_fake_ppdev(const ppdev_backend* backend) {
    ppdev = fake_ppdev{};
    ppdev.modes = PARPORT_MODE_PCSPP | PARPORT_MODE_TRISTATE | PARPORT_MODE_ECP;
    // Only the pointer is kept, so the backend must outlive the fake's use of it.
    ppdev.backend = backend;
    ppdev_use_calls(&fake_calls);
}
