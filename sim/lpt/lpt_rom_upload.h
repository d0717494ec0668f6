// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device receiving a ROM image over the parallel port after 'X' (load
// and start) or 'T' (load only): the load address, the length, the bytes and
// the PC's checksum, all strobed in; then it offers one byte of no meaning
// and two status bytes, 'O' 'K' when the checksum matched its own sum.

#include "sim/device_context.h"
#include "sim/lpt/lpt_cycle.h"
#include "sim/wire_word.h"

#include <string>
#include <vector>

class lpt_rom_upload {
  public:
    lpt_rom_upload(device_context& context, bool starts_rom);

    void cycle(const lpt_cycle& cycle);
    uint8_t offer() const { return offer_; }
    bool finished() const { return step_ == step::finished; }
    std::string unfinished() const;

  private:
    enum class step {
        address,
        length,
        data,
        checksum_high,
        checksum_low,
        lead,
        status1,
        status2,
        finished
    };

    bool take(const lpt_cycle& cycle);
    bool checksums_match() const;

    device_context& context_;
    bool starts_rom_;
    step step_ = step::address;
    uint8_t offer_ = 0x00;
    wire_word_receiver address_word_;
    wire_word_receiver length_word_;
    uint32_t length_ = 0;
    std::vector<uint8_t> rom_;
    uint16_t sum_ = 0;
    uint8_t pc_high_ = 0;
    uint8_t pc_low_ = 0;
};
