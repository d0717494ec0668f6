// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device receiving a ROM image into its memory after 'X' (load and
// start) or 'T' (load only): the load address, the length and the bytes,
// each read back by the PC; then it trades checksum bytes with the PC and
// answers two status bytes, 'O' 'K' when the PC's checksum matched its own.

#include "sim/device_context.h"
#include "sim/wire_word.h"

#include <string>
#include <vector>

class card_rom_upload {
  public:
    card_rom_upload(device_context& context, bool starts_rom);

    uint8_t exchange(uint8_t received);
    bool finished() const { return step_ == step::finished; }
    std::string unfinished() const;

  private:
    enum class step {
        address,
        length,
        data,
        checksum_high,
        checksum_low,
        status1,
        status2,
        finished
    };

    uint16_t checksum_answered() const;
    bool checksums_match() const;
    void finish();

    device_context& context_;
    bool starts_rom_;
    step step_ = step::address;
    wire_word_receiver address_word_;
    wire_word_receiver length_word_;
    uint32_t length_ = 0;
    std::vector<uint8_t> rom_;
    uint16_t sum_ = 0;
    uint8_t pc_high_ = 0;
    uint8_t pc_low_ = 0;
};
