// SPDX-License-Identifier: GPL-3.0-or-later
#include "lpt_pc.h"

// Plays the PC's side of the parallel port through register accesses. send, receive and exchange
// first wait for ready and then run one cycle; after a failed wait they run none, and the two that
// read return 0.
void lpt_pc::setup() {
    uint8_t ecr = sim_device_read_port(device_, sim_lpt_ecr_port);
    // Keeps the low five bits and puts 001 in the top three, the mode field.
    sim_device_write_port(device_, sim_lpt_ecr_port, static_cast<uint8_t>((ecr & 0x1F) | 0x20));
    sim_device_write_port(device_, sim_lpt_control_port, 0x04);
    strobe(0xFF);
}

bool lpt_pc::wait() {
    status_reads_ = 0;
    while (status_reads_ < poll_limit) {
        ++status_reads_;
        if (!(sim_device_read_port(device_, sim_lpt_status_port) & 0x80))
            return true;
    }
    // Stays set even if a later wait succeeds, whereas status_reads_ restarts with each wait.
    timed_out_ = true;
    return false;
}

uint8_t lpt_pc::cycle(bool read, std::optional<uint8_t> written) {
    uint8_t received = 0;
    sim_device_write_port(device_, sim_lpt_control_port, 0x26);
    if (read)
        received = sim_device_read_port(device_, sim_lpt_data_port);
    sim_device_write_port(device_, sim_lpt_control_port, 0x04);
    if (written)
        sim_device_write_port(device_, sim_lpt_data_port, *written);
    sim_device_write_port(device_, sim_lpt_control_port, 0x05);
    sim_device_write_port(device_, sim_lpt_control_port, 0x04);
    return received;
}

void lpt_pc::send(uint8_t value) {
    if (wait())
        cycle(false, value);
}

uint8_t lpt_pc::receive() {
    return wait() ? cycle(true, std::nullopt) : 0;
}

uint8_t lpt_pc::exchange(uint8_t value) {
    return wait() ? cycle(true, value) : 0;
}

bool lpt_pc::handshake() {
    strobe('W');
    // This read comes too early for the answer to 'W', so it is dropped.
    exchange('B');
    uint8_t second = exchange('B');
    uint8_t third = exchange('B');
    return second == 'R' && third == 'W';
}
