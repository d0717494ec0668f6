// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A PC at the parallel port's registers, as plain as the tests of the
// simulated device need: the set-up, and byte cycles with or without a read
// and a write, each after a wait for ready (giving up after poll_limit reads)
// unless it is a strobe out.

#include "sim/sim_device.h"

#include <cstdint>
#include <optional>

class lpt_pc {
  public:
    static constexpr uint64_t poll_limit = 8'000'000;

    explicit lpt_pc(sim_device* device) : device_(device) {}

    // ECR to PS/2 mode, control 0x04, then 0xFF strobed out.
    void setup();
    // Reads status until ready; false when poll_limit reads all showed busy.
    bool wait();
    // One cycle: 0x26, the optional read, 0x04, the optional write, 0x05, 0x04.
    uint8_t cycle(bool read, std::optional<uint8_t> written);

    void strobe(uint8_t value) { cycle(false, value); }
    void send(uint8_t value);
    uint8_t receive();
    uint8_t exchange(uint8_t value);
    // 'W' strobed, then three exchanges of 'B'; true when the last two read 'R' and 'W'.
    bool handshake();

    bool timed_out() const { return timed_out_; }
    uint64_t status_reads() const { return status_reads_; }

  private:
    sim_device* device_;
    bool timed_out_ = false;
    uint64_t status_reads_ = 0;
};
