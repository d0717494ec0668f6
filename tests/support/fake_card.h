// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A card that counts: every status read since the last data write, every
// data read and write, and when bit 0 first reads 0. It stands in for the
// port driver, so the real link routines run against it. A data read nobody
// scripted, or an access to a port that is not the card's, fails the test:
// the fake never makes up a byte.

#include <cstdint>
#include <deque>
#include <vector>

struct fake_card {
    std::vector<uint16_t> opened_ports;
    std::vector<uint8_t> data_written;
    std::deque<uint8_t> data_answers; // returned by data reads, in order
    uint64_t done_on_read = 1; // status read (since the last write) that first shows done; 0: never
    uint8_t busy_status = 0x01;
    uint8_t done_status = 0x00;
    uint64_t status_reads = 0;    // since the last data write
    uint64_t data_reads = 0;      // since the last data write
    bool report_at_close = false; // print the counts when the driver closes (in a dying child)
};

extern fake_card card;

// Installs the fake as the port driver, fresh, with job.port_base = port_base,
// and runs card_setup.
void install_fake_card(uint32_t port_base = 0x310);
