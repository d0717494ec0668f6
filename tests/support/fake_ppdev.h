// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A parallel port behind a fake /dev/parportN, in place of the kernel's
// ppdev: it records every ioctl the driver makes, keeps the claim and the
// registers, answers from a script and fails a call on demand. What the
// registers do can be handed to a backend, such as the simulated CD64's
// parallel-port front, which then sees the port as the kernel would drive it.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct ppdev_call {
    unsigned long request;
    int value; // the argument passed or returned (a byte, the direction, the modes); -1 for none
    uint32_t repeats = 1; // status reads of one value back to back are kept as one
    bool operator==(const ppdev_call&) const = default;
};
void PrintTo(const ppdev_call& call, std::ostream* os);
std::string describe(const std::vector<ppdev_call>& calls);

// Where the registers go. Control values are whole registers, as the
// kernel's write of the lines and its direction bit make them.
struct ppdev_backend {
    uint8_t (*read_data)(void* context);
    uint8_t (*read_status)(void* context);
    void (*write_data)(void* context, uint8_t value);
    void (*write_control)(void* context, uint8_t value);
    // The kernel puts an ECP port into PS/2 mode when it is claimed.
    void (*claimed)(void* context);
    void* context;
};

struct fake_ppdev {
    std::string opened_path;
    int open_errno = 0;                // open fails with this when not 0
    unsigned long failing_request = 0; // this ioctl fails ...
    int failing_errno = 0;             // ... with this errno
    unsigned int modes = 0;            // PPGETMODES; set by install to a PS/2-capable port
    std::deque<uint8_t> data_answers;  // PPRDATA, in order (plain registers)
    uint8_t status = 0x00;             // PPRSTATUS (plain registers)
    std::vector<ppdev_call> calls;     // every ioctl since open, then "close" as request 0
    bool claimed = false;
    bool closed = false;
    uint8_t control_lines = 0; // the last PPWCONTROL
    int direction = 0;         // the last PPDATADIR
    const ppdev_backend* backend = nullptr;
    bool report_at_close = false; // print the calls when the device is closed (in a dying child)
    // For a program that may be ended by a signal: no calls recorded (that
    // allocates), and "PPRELEASE" and "close" written to this descriptor.
    bool record_calls = true;
    int report_fd = -1;
};

extern fake_ppdev ppdev;

// Installs the fake as the kernel's ppdev, fresh: a port that can do
// bidirectional byte mode, plain registers, nothing failing.
void install_fake_ppdev(const ppdev_backend* backend = nullptr);

// The fake's descriptor, as the driver's open returns it.
constexpr int fake_ppdev_fd = 1000;
