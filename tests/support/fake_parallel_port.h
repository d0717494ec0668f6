// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A parallel port that records every access the link makes, in order, and
// answers from a script. It stands in for the port driver, so the real link
// routines run against it. Back-to-back status reads are kept as one entry
// with their count (a time-out is millions of them). A data read nobody
// scripted fails the test: the fake never makes up a byte.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct port_access {
    enum kind : char { read = 'I', write = 'O', wait = 'D' } op;
    uint16_t port;
    uint32_t value; // written or read; for status reads the number of reads; for a wait, ms
    bool operator==(const port_access&) const = default;
};
void PrintTo(const port_access& access, std::ostream* os);

port_access read_of(uint16_t port, uint8_t value);
port_access write_of(uint16_t port, uint8_t value);
port_access status_reads(uint32_t count);
port_access wait_of(unsigned milliseconds);

struct fake_parallel_port {
    std::vector<port_access> accesses;
    std::deque<uint8_t> data_answers; // returned by data reads, in order
    uint8_t ecr = 0x15;
    // The status read, counted from the last access to another register,
    // that first shows ready; 0: never.
    uint64_t ready_on_read = 1;
    uint8_t busy_status = 0x80;
    uint8_t ready_status = 0x00;
    bool report_at_close = false; // print the accesses when the driver closes (in a dying child)

    // The accesses since the last call, and forgets them.
    std::vector<port_access> take();
};

extern fake_parallel_port parallel_port;

// Installs the fake as the port driver, fresh and open, with job.port_base
// = 0x378. The link's set-up is left to the test.
void install_fake_parallel_port();

// The accesses as text, one per line, for reports from a child process.
std::string describe(const std::vector<port_access>& accesses);
