// SPDX-License-Identifier: GPL-3.0-or-later
// The PC's parallel port, driven register by register. The port must be in
// PS/2 mode for the direction bit to turn the data lines round; set-up puts
// it there through the ECR and does not put it back at the end.

#include "link/lpt_link.h"

#include <cstdio>

#include "job/job_state.h"
#include "link/time_out_follow_up.h"
#include "platform/port_io.h"

namespace {

// The CD64 may show ready on any of the first accepted_reads status reads.
// After that one more read is made, its value disregarded, and the wait has
// run out. The bound is a count of reads, not a time.
bool lpt_wait_ready(uint32_t accepted_reads) {
    for (uint32_t read = 0; read < accepted_reads; ++read)
        if ((port_read(LPT_STATUS_PORT) & LPT_STATUS_WAIT) == 0)
            return true;
    port_read(LPT_STATUS_PORT);
    return false;
}

void lpt_wait_or_time_out(uint32_t accepted_reads) {
    if (lpt_wait_ready(accepted_reads))
        return;
    // Nothing more goes to the port: the cycle is never begun.
    say_time_out();
    end_program(1);
}

// One byte cycle: the data lines turned to input with AUTOFEED asserted, so
// the CD64 drives its byte; back to output; the PC's byte on the lines; a
// STROBE pulse. A cycle that reads nothing still pulses AUTOFEED, and one
// that sends nothing still strobes whatever the data register last held.
uint8_t lpt_byte_cycle(bool receive, bool send, uint8_t value) {
    uint8_t received = 0;
    port_write(LPT_CONTROL_PORT, LPT_CTRL_READ);
    if (receive)
        received = port_read(LPT_DATA_PORT);
    port_write(LPT_CONTROL_PORT, LPT_CTRL_IDLE);
    if (send)
        port_write(LPT_DATA_PORT, value);
    port_write(LPT_CONTROL_PORT, LPT_CTRL_STROBE);
    port_write(LPT_CONTROL_PORT, LPT_CTRL_IDLE);
    return received;
}

[[noreturn]] void lpt_refuse_card_address() {
    std::printf("\n-p%X chooses an address of the Comms Link card; this parallel-port build "
                "always uses the port at 0x378.\n",
                static_cast<unsigned>(job.port_base));
    end_program(1);
}

} // namespace

void lpt_setup() {
    // The -p options move only the data port: the handshake lines would stay
    // at 0x379/0x37A while the bytes went to whatever sits at a card's address.
    if (job.port_base != LPT_DATA_PORT)
        lpt_refuse_card_address();
    const port_claim claims[] = {
        {LPT_DATA_PORT, PORT_ROLE_DATA},
        {LPT_STATUS_PORT, PORT_ROLE_STATUS},
        {LPT_CONTROL_PORT, PORT_ROLE_CONTROL},
        {LPT_ECR_PORT, PORT_ROLE_EXTENDED_CONTROL},
    };
    port_access_open(claims, 4);

    uint8_t ecr = port_read(LPT_ECR_PORT);
    port_write(LPT_ECR_PORT, static_cast<uint8_t>((ecr & ~ECR_MODE_MASK) | ECR_MODE_PS2));
    port_write(LPT_CONTROL_PORT, LPT_CTRL_IDLE);
    wait_milliseconds(1);
    lpt_strobe_out(0xFF);
}

void lpt_strobe_out(uint8_t value) {
    lpt_byte_cycle(false, true, value);
}

void lpt_send_byte(uint8_t value) {
    lpt_wait_or_time_out(POLL_LIMIT - 1);
    lpt_byte_cycle(false, true, value);
}

uint8_t lpt_exchange_byte(uint8_t value) {
    lpt_wait_or_time_out(POLL_LIMIT - 1);
    return lpt_byte_cycle(true, true, value);
}

uint8_t lpt_receive_byte() {
    lpt_wait_or_time_out(POLL_LIMIT);
    return lpt_byte_cycle(true, false, 0);
}

uint8_t lpt_exchange_byte_wait(uint8_t value, void (*between_status_reads)()) {
    while (port_read(LPT_STATUS_PORT) & LPT_STATUS_WAIT)
        if (between_status_reads)
            between_status_reads();
    return lpt_byte_cycle(true, true, value);
}

void lpt_send_word(uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8)
        lpt_send_byte(static_cast<uint8_t>(word >> shift));
}

uint32_t lpt_receive_word() {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
        word = (word << 8) | lpt_receive_byte();
    return word;
}
