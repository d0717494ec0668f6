// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device receiving a save or a bootemu image: the length (each byte
// read back by the PC), the bytes, then the PC's checksum. The memory is
// replaced only when the checksum matches.

#include "sim/device_context.h"
#include "sim/wire_word.h"

#include <string>
#include <vector>

class card_upload {
  public:
    card_upload(device_context& context, std::string action, std::string file, bool starts_bootemu);

    uint8_t exchange(uint8_t received);
    bool finished() const { return step_ == step::finished; }
    // Where a session that ends early left the transfer.
    std::string unfinished() const;

  private:
    enum class step { length, data, checksum_high, checksum_low, finished };

    void finish();

    device_context& context_;
    std::string action_;
    std::string file_;
    bool starts_bootemu_;
    step step_ = step::length;
    wire_word_receiver length_word_;
    uint32_t length_ = 0;
    std::vector<uint8_t> data_;
    uint8_t pc_high_ = 0;
    uint8_t pc_low_ = 0;
};
