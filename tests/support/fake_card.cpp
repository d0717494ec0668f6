// SPDX-License-Identifier: GPL-3.0-or-later
#include "fake_card.h"

#include <cstdio>
#include <gtest/gtest.h>

#include "job/job_state.h"
#include "link/card_link.h"
#include "platform/port_driver.h"

fake_card card;

namespace {

// Worked out from job.port_base on each call, so the fake follows the base set at installation:
// 0x310 for data and 0x312 for status by default.
uint16_t data_port() {
    return static_cast<uint16_t>(job.port_base);
}

uint16_t status_port() {
    return static_cast<uint16_t>(job.port_base + 2);
}

int fake_open(const char*, const port_claim* claims, int count) {
    card.opened_ports.clear();
    for (int i = 0; i < count; ++i)
        card.opened_ports.push_back(claims[i].port);
    return 0;
}

// Failures here do not stop the test, so each failing path still has to return a byte. The empty
// check must come before front(), which is undefined on an empty deque.
uint8_t fake_read(uint16_t port) {
    if (port == data_port()) {
        ++card.data_reads;
        if (card.data_answers.empty()) {
            ADD_FAILURE() << "data read that nobody scripted";
            return 0xEE;
        }
        uint8_t value = card.data_answers.front();
        card.data_answers.pop_front();
        return value;
    }
    if (port != status_port()) {
        ADD_FAILURE() << "read of port 0x" << std::hex << port << ", which is not the card's";
        return 0xEE;
    }
    ++card.status_reads;
    // The current read is already counted, so done_on_read 1 shows done at once, and 3 gives two
    // busy answers first.
    bool done = card.done_on_read != 0 && card.status_reads >= card.done_on_read;
    return done ? card.done_status : card.busy_status;
}

void fake_write(uint16_t port, uint8_t value) {
    if (port != data_port())
        ADD_FAILURE() << "write of 0x" << std::hex << int(value) << " to port 0x" << port
                      << ", which is not the card's data port";
    card.data_written.push_back(value);
    // A write begins a new exchange, so both counts start over and the card is busy again until
    // done_on_read is reached.
    card.status_reads = 0;
    card.data_reads = 0;
}

void fake_wait(unsigned) {}

void fake_close() {
    if (card.report_at_close)
        std::printf("status reads %llu, data reads %llu\n",
                    static_cast<unsigned long long>(card.status_reads),
                    static_cast<unsigned long long>(card.data_reads));
}

const port_driver fake_card_driver = {
    .prefix = "",
    .argument = ARGUMENT_NONE,
    .form = "fake card",
    .help = "a card that counts, for the link's tests",
    .reaches_hardware = false,
    .opens_with_privilege = false,
    .open = fake_open,
    .read = fake_read,
    .write = fake_write,
    .wait = fake_wait,
    .close = fake_close,
};

} // namespace

// The order matters: the base is set after the job state is reset, so the reset cannot undo it,
// and the driver is in place before card_setup, so setup already runs against the fake.
void install_fake_card(uint32_t port_base) {
    card = fake_card{};
    job_state_reset();
    job.port_base = port_base;
    port_driver_override(&fake_card_driver);
    card_setup();
}
