// SPDX-License-Identifier: GPL-3.0-or-later
#include "card_pc.h"

// Plays the PC's side of a byte exchange with the simulated device: data goes through the port at
// base_, status through base_ + 2. The sending and receiving methods rest on wait, which polls
// until status bit 0 is clear or poll_limit reads have passed. On giving up it sets timed_out_,
// which nothing here clears.
bool card_pc::wait() {
    status_reads_ = 0;
    while (status_reads_ < poll_limit) {
        ++status_reads_;
        last_status_ = sim_device_read_port(device_, static_cast<uint16_t>(base_ + 2));
        if (!(last_status_ & 0x01))
            return true;
    }
    timed_out_ = true;
    return false;
}

// A returned 0 can be the device's answer or a timeout; timed_out_ tells them apart.
uint8_t card_pc::exchange(uint8_t value) {
    sim_device_write_port(device_, base_, value);
    if (!wait())
        return 0;
    return sim_device_read_port(device_, base_);
}

uint8_t card_pc::send(uint8_t value) {
    sim_device_write_port(device_, base_, value);
    if (!wait())
        return 0;
    uint8_t first = sim_device_read_port(device_, base_);
    if (first != value)
        sim_device_read_port(device_, base_);
    return first;
}

std::vector<uint8_t> card_pc::send_word(uint32_t word) {
    std::vector<uint8_t> echoes;
    for (int shift = 24; shift >= 0; shift -= 8)
        echoes.push_back(send(static_cast<uint8_t>(word >> shift)));
    return echoes;
}

uint32_t card_pc::receive_word() {
    uint32_t word = 0;
    // The high byte comes first: 12, 34, 56, 78 in hex give 0x12345678.
    for (int i = 0; i < 4; ++i)
        word = word << 8 | exchange(0);
    return word;
}

bool card_pc::handshake_once() {
    if (exchange('W') != 'R')
        return false;
    return exchange('B') == 'W';
}

bool card_pc::handshake() {
    // One timeout ends the attempts, as later ones would only wait in vain.
    for (int attempt = 0; attempt < 100 && !timed_out_; ++attempt)
        if (handshake_once())
            return true;
    return false;
}

// The replies to the code and its parameters are dropped; the closing 0 is sent to fetch the
// answer that is returned.
uint8_t card_pc::command(uint8_t code, uint8_t slow, std::optional<uint8_t> mempak) {
    exchange(code);
    exchange(slow);
    if (mempak)
        exchange(*mempak);
    return exchange(0);
}
