// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/card_link.h"

#include "job/job_state.h"
#include "link/time_out_follow_up.h"
#include "platform/port_io.h"

namespace {

uint16_t data_port;
uint16_t status_port;

// The card may report done on any of the first accepted_reads status reads.
// After that one more read is made, its value disregarded, and the wait has
// run out. The bound is a count of reads, not a time.
bool card_wait_done(uint32_t accepted_reads) {
    for (uint32_t read = 0; read < accepted_reads; ++read)
        if ((port_read(status_port) & CARD_STATUS_WAIT) == 0)
            return true;
    port_read(status_port);
    return false;
}

[[noreturn]] void card_time_out() {
    say_time_out();
    end_program(1);
}

} // namespace

void card_setup() {
    data_port = static_cast<uint16_t>(job.port_base);
    status_port = static_cast<uint16_t>(job.port_base + 2);
    const port_claim claims[] = {{data_port, PORT_ROLE_DATA}, {status_port, PORT_ROLE_STATUS}};
    port_access_open(claims, 2);
}

void card_send_byte(uint8_t value) {
    port_write(data_port, value);
    if (!card_wait_done(POLL_LIMIT))
        card_time_out();
    if (port_read(data_port) != value)
        port_read(data_port);
}

uint8_t card_exchange_byte(uint8_t value) {
    port_write(data_port, value);
    if (!card_wait_done(POLL_LIMIT - 1))
        card_time_out();
    return port_read(data_port);
}

uint8_t card_exchange_byte_wait(uint8_t value, void (*between_status_reads)()) {
    port_write(data_port, value);
    while (port_read(status_port) & CARD_STATUS_WAIT)
        if (between_status_reads)
            between_status_reads();
    return port_read(data_port);
}

void card_send_word(uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8)
        card_send_byte(static_cast<uint8_t>(word >> shift));
}

uint32_t card_receive_word() {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
        word = (word << 8) | card_exchange_byte(0x00);
    return word;
}
