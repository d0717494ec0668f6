// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device sending one of its memories to the PC: the length, the bytes,
// then the checksum, each handed over as the answer to an exchange of 0x00.
// In slow mode the PC echoes every value and the device confirms it (or
// turns it down and sends it again) in answer to an exchange of 0x02.

#include "sim/device_context.h"

#include <map>
#include <string>
#include <vector>

class card_download {
  public:
    card_download(device_context& context, std::string action, std::string file,
                  std::vector<uint8_t> data, bool slow);

    uint8_t exchange(uint8_t received);
    bool finished() const { return item_ == item::finished; }
    std::string unfinished() const;

  private:
    enum class item { length, data, checksum_high, checksum_low, finished };
    enum class step { offer, echo, confirm };

    unsigned item_size() const { return item_ == item::length ? 4 : 1; }
    uint8_t item_byte(unsigned position) const;
    uint8_t offer(uint8_t received);
    uint8_t take_echo(uint8_t received);
    uint8_t confirm(uint8_t received);
    bool scripted_rejection();
    void next_item();

    device_context& context_;
    std::string action_;
    std::string file_;
    std::vector<uint8_t> data_;
    bool slow_;
    uint16_t checksum_sent_;
    item item_ = item::length;
    step step_ = step::offer;
    size_t index_ = 0;
    unsigned position_ = 0;
    bool echo_matches_ = true;
    uint64_t values_sent_again_ = 0;
    slow_rejections rejections_left_;
};
