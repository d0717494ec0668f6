// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The seam between the program and the machine it runs on. Everything above
// src/platform reaches the hardware only through these calls.

#include <cstdint>

// What a register does for the link. A driver that cannot serve a role (a
// parallel-port device has no card registers) refuses the claim at open.
enum port_role : uint8_t {
    PORT_ROLE_DATA,
    PORT_ROLE_STATUS,
    PORT_ROLE_CONTROL,
    PORT_ROLE_EXTENDED_CONTROL,
};

// One register the link uses: its I/O port number and its role.
struct port_claim {
    uint16_t port;
    port_role role;
};

// Gains access to exactly these registers through the driver that CD64_IO
// names (see port_driver.h). On failure prints why, with a hint, and ends
// the program with status 1. Call once, before any other port access.
void port_access_open(const port_claim* claims, int count);

// The way to the ports the next port_access_open takes, as CD64_IO writes
// it, in place of CD64_IO's own; null goes back to CD64_IO.
void port_access_choose(const char* form);

// The way to the ports in use, as CD64_IO writes it ("direct" when it is
// unset or empty), for messages about the device. Empty before the open.
const char* port_access_driver_form();

// One byte from / to an I/O port, in program order.
uint8_t port_read(uint16_t port);
void port_write(uint16_t port, uint8_t value);

// Waits the given number of whole milliseconds.
void wait_milliseconds(unsigned milliseconds);

// A driver that waits inside one read for its device's first answer (a port
// server that took the connection and says nothing) calls port_waiting()
// about once a second; the notice set here (the dialogue's, which names a
// wait that goes on) then runs. Null, as at the start: nothing runs.
void set_port_waiting_notice(void (*notice)());
void port_waiting();

// Ends the program with this status: flushes standard output, then runs the
// registered exit handlers (the job's release, the driver's close).
[[noreturn]] void end_program(int status);
