// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// 32-bit values on the card travel as four bytes, most significant first.

#include <cstdint>

constexpr uint8_t wire_word_byte(uint32_t word, unsigned position) {
    return static_cast<uint8_t>(word >> (24 - 8 * position));
}

// Gathers a word one received byte at a time.
class wire_word_receiver {
  public:
    // True when this byte completes the word.
    bool add(uint8_t byte) {
        value_ = (value_ << 8) | byte;
        return ++count_ == 4;
    }
    uint32_t value() const { return value_; }
    unsigned count() const { return count_; }

  private:
    uint32_t value_ = 0;
    unsigned count_ = 0;
};

// A length with its top bit set counts as negative on the PC, which then
// sends or reads no bytes for it.
constexpr uint32_t wire_length_bytes(uint32_t length) {
    return (length & 0x80000000u) ? 0 : length;
}
