#pragma once
// The real cd64 against the simulated CD64 in a scratch folder, and what
// went over the wire, as the device's transcript records it.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

struct exchange {
    uint8_t sent;   // the byte the PC wrote to the data port
    uint8_t answer; // the byte the CD64 answered with
    int reads;      // data-port reads the PC made for it
    bool operator==(const exchange&) const = default;
};

std::string describe(const std::vector<exchange>& wire);

// The transfer checksum of data: its sum, kept below 4096.
uint32_t sum_of(const bytes& data);

// Equal conversations, or where they first part, with a few exchanges around.
::testing::AssertionResult same_wire(const std::vector<exchange>& actual,
                                     const std::vector<exchange>& expected);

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

class sim_session {
  public:
    sim_session();
    // The faults file: transcript is always on, then these lines.
    void faults(const std::string& lines) const;
    program_result run(const std::vector<std::string>& args, const run_limits& limits = {},
                       const environment& env = {}) const;
    std::vector<exchange> wire() const;
    std::string device_file(const std::string& name) const { return device_ + "/" + name; }
    std::string file(const std::string& name) const { return work_ / name; }
    const std::string& device_dir() const { return device_; }

  private:
    scratch_dir work_;
    std::string device_;
};

// What cd64 prints before the dialogue's own lines.
extern const std::string banner;
extern const std::string waiting;
