// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The real programs against the simulated CD64 in a scratch folder, run as
// a user runs them, and what went over the wire, as the device's transcript
// records it. (The tests of the device itself hold it in process instead:
// tests/sim/device_session.h.)

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cd64_build.h"
#include "expected_notices.h"
#include "job/job_state.h"
#include "test_support.h"
#include "transfer_sum.h"

struct exchange {
    uint8_t sent;   // the byte the PC wrote to the data port
    uint8_t answer; // the byte the CD64 answered with
    int reads;      // data-port reads the PC made for it
    bool operator==(const exchange&) const = default;
};

std::string describe(const std::vector<exchange>& wire);

// Equal conversations, or where they first part, with a few exchanges around.
::testing::AssertionResult same_wire(const std::vector<exchange>& actual,
                                     const std::vector<exchange>& expected);

// In a table's mempak column: a command whose header has no mempak byte.
constexpr int NO_MEMPAK_BYTE = -1;

// Expected conversations, built step by step as the PC should hold them.
class chat {
  public:
    chat& handshake();
    chat& x(uint8_t sent, uint8_t answer, int reads = 1);
    chat& sent_word(uint32_t word, int reads = 1); // four bytes echoed by the device
    chat& received_word(uint32_t word);            // four answers to exchanges of 0
    chat& received_bytes(const bytes& data);       // each the answer to an exchange of 0
    chat& sent_bytes(const bytes& data, uint8_t answer = 0x00);
    chat& echoed_bytes(const bytes& data, int reads = 1); // sent, each echoed
    // A slow-mode value: received, echoed, confirmed (non-zero) or rejected (0).
    chat& slow_value(uint8_t value, uint8_t confirmation);
    const std::vector<exchange>& wire() const { return wire_; }

  private:
    std::vector<exchange> wire_;
};

// One byte cycle on the parallel port, as the device's transcript has it.
struct cycle {
    std::optional<uint8_t> read;    // the byte the PC read from the lines
    std::optional<uint8_t> written; // the byte the PC wrote for the strobe
    int status_reads;               // the PC's status reads before the cycle
    bool operator==(const cycle&) const = default;
};

std::string describe(const std::vector<cycle>& wire);

::testing::AssertionResult same_cycles(const std::vector<cycle>& actual,
                                       const std::vector<cycle>& expected);

// Expected conversations over the parallel port, built step by step as the
// PC should hold them, with a device that shows busy once after every cycle.
class lpt_chat {
  public:
    static constexpr int waited = 2; // one busy read, then ready

    // The set-up's strobe of 0xFF, then 'W' strobed and the three 'B's.
    lpt_chat& setup_and_handshake(uint8_t first = 0x00);
    lpt_chat& handshake(uint8_t first, uint8_t second, uint8_t third);
    lpt_chat& strobed(uint8_t written);
    lpt_chat& sent(uint8_t written);
    lpt_chat& received(uint8_t read);
    lpt_chat& exchanged(uint8_t read, uint8_t written);
    lpt_chat& sent_word(uint32_t word);
    lpt_chat& received_word(uint32_t word);
    lpt_chat& sent_bytes(const bytes& data);
    lpt_chat& received_bytes(const bytes& data);
    // A slow-mode value: received, echoed, then confirmed (non-zero) or not.
    lpt_chat& slow_value(uint8_t value, uint8_t confirmation);
    const std::vector<cycle>& wire() const { return wire_; }

  private:
    std::vector<cycle> wire_;
};

// One build of cd64, run against a fresh simulated device reached through
// CD64_IO.
class program_session {
  public:
    explicit program_session(const cd64_build& build = card_build());
    // The faults file: transcript is always on, then these lines.
    void faults(const std::string& lines) const;
    program_result run(const std::vector<std::string>& args, const run_limits& limits = {},
                       const environment& env = {}) const;
    // The card's exchanges, or the parallel port's cycles, in the transcript.
    std::vector<exchange> wire() const;
    std::vector<cycle> cycles() const;
    const cd64_build& build() const { return build_; }
    // Nothing went to the device but what the link's set-up sends: nothing on
    // the card, the strobe of 0xFF on the parallel port.
    ::testing::AssertionResult nothing_sent_past_setup() const;
    std::string device_file(const std::string& name) const { return device_ + "/" + name; }
    std::string file(const std::string& name) const { return work_ / name; }
    const std::string& device_dir() const { return device_; }

  private:
    cd64_build build_;
    scratch_dir work_;
    std::string device_;
};

// What cd64 prints before the dialogue's own lines.
extern const std::string banner;
extern const std::string waiting;
