// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A PC at the Comms Link card's ports, as plain as the tests need: an
// exchange writes the data port, reads status until bit 0 clears (giving up
// after poll_limit reads) and reads the answer from the data port.

#include "sim/sim_device.h"

#include <cstdint>
#include <optional>
#include <vector>

class card_pc {
  public:
    static constexpr uint64_t poll_limit = 8'000'000;

    explicit card_pc(sim_device* device, uint16_t base = 0x310) : device_(device), base_(base) {}

    uint8_t exchange(uint8_t value);
    // Sends a byte the device should take and echo: reads the data port
    // once, and a second time when the first read differs.
    uint8_t send(uint8_t value);
    // The first read-back of each byte, most significant first.
    std::vector<uint8_t> send_word(uint32_t word);
    uint32_t receive_word();
    // 'W' then 'B'; true when answered 'R' then 'W'.
    bool handshake_once();
    // Repeats the handshake until it succeeds; false after 100 attempts.
    bool handshake();

    // The command code, the slow-mode flag and for a mempak its number,
    // then the acceptance.
    uint8_t command(uint8_t code, uint8_t slow, std::optional<uint8_t> mempak = std::nullopt);

    bool timed_out() const { return timed_out_; }
    uint64_t status_reads() const { return status_reads_; }
    uint8_t last_status() const { return last_status_; }
    sim_device* device() const { return device_; }

  private:
    bool wait();

    sim_device* device_;
    uint16_t base_;
    bool timed_out_ = false;
    uint64_t status_reads_ = 0;
    uint8_t last_status_ = 0;
};
