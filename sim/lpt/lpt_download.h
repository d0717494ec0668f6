// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The device sending one of its memories to the PC over the parallel port.
// It offers one byte of no meaning, then the length word, the bytes and the
// checksum. In normal mode a mempak or SRAM save has one more byte of no
// meaning after the length and is always 32,768 bytes, which the PC takes
// whatever the length said: the device sends its memory cut or padded with
// zeros to that size. In slow mode the PC echoes every value, and the device
// confirms it (1) or asks for it again (0) with the next byte it offers.

#include "sim/device_context.h"
#include "sim/lpt/lpt_cycle.h"

#include <string>
#include <vector>

// The size of a normal-mode mempak or SRAM save on this link.
inline constexpr size_t lpt_fixed_save_length = 32768;

class lpt_download {
  public:
    lpt_download(device_context& context, std::string action, std::string file,
                 std::vector<uint8_t> memory, bool slow, bool fixed_length);

    void cycle(const lpt_cycle& cycle);
    uint8_t offer() const;
    bool finished() const { return item_ == item::finished; }
    std::string unfinished() const;

  private:
    enum class item { lead, length, trailer, data, checksum_high, checksum_low, finished };
    enum class step { offer, echo, confirm };

    unsigned item_size() const { return item_ == item::length ? 4 : 1; }
    uint8_t item_byte(unsigned position) const;
    bool echoed(item which) const;
    std::string item_text() const;
    void offered(const lpt_cycle& cycle);
    void take_echo(const lpt_cycle& cycle);
    void confirmed(const lpt_cycle& cycle);
    bool scripted_rejection();
    void next_item();

    device_context& context_;
    std::string action_;
    std::string file_;
    uint32_t announced_length_;
    std::vector<uint8_t> sent_; // the bytes the data phase carries
    bool slow_;
    bool fixed_length_;
    uint16_t checksum_sent_;
    item item_ = item::lead;
    step step_ = step::offer;
    size_t index_ = 0;
    unsigned position_ = 0;
    bool echo_matches_ = true;
    uint8_t confirmation_ = 0;
    uint64_t values_sent_again_ = 0;
    slow_rejections rejections_left_;
};
