// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Port drivers for the benchmarks that answer every access at once, as a
// device would that is never busy, and count what they are asked. One per
// build of the tool: the card's answers below; a parallel-port build adds
// its own driver beside it.

#include <cstdint>

#include "platform/port_driver.h"

struct port_access_counts {
    uint64_t reads;
    uint64_t writes;
};

// What the running driver has been asked so far.
extern port_access_counts bench_port_counts;

// The Comms Link card at 0x310: the status port always reports the CD64
// done; the data port answers the handshake and from then on gives back the
// byte last written, so that every byte sent reads back as sent (one data
// read per byte) and the device's checksum is the PC's own.
extern const port_driver bench_card_port;

// The parallel port at 0x378: status always ready; the data lines offer the
// bytes a -loadrom reads: the handshake's, then the ROM's status 'O' 'K'.
extern const port_driver bench_lpt_port;

// The driver a CD64_IO form names (sim:DIR, socket:PATH), with every access
// counted in bench_port_counts; null for a form no driver has.
const port_driver* counting_port_driver(const char* cd64_io);
