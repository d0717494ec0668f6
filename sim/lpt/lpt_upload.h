// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device receiving a save or a bootemu image over the parallel port:
// the length word, the bytes and the PC's checksum, each strobed in by the
// PC. The memory is replaced only when the checksum matches.

#include "sim/device_context.h"
#include "sim/lpt/lpt_cycle.h"
#include "sim/wire_word.h"

#include <string>
#include <vector>

class lpt_upload {
  public:
    lpt_upload(device_context& context, std::string action, std::string file, bool starts_bootemu);

    void cycle(const lpt_cycle& cycle);
    // The PC reads nothing that counts during an upload.
    uint8_t offer() const { return 0x00; }
    bool finished() const { return step_ == step::finished; }
    std::string unfinished() const;

  private:
    enum class step { length, data, checksum_high, checksum_low, finished };

    device_context& context_;
    std::string action_;
    std::string file_;
    bool starts_bootemu_;
    step step_ = step::length;
    wire_word_receiver length_word_;
    uint32_t length_ = 0;
    std::vector<uint8_t> data_;
    uint8_t pc_high_ = 0;
};
