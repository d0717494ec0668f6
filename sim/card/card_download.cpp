// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/card/card_download.h"

#include "sim/card/card_echo.h"
#include "sim/device_memory.h"
#include "sim/transfer_checksum.h"
#include "sim/wire_word.h"

// Plays the device's end of a download, one answer for each exchange. offer hands out the current
// item byte by byte; in fast mode next_item then moves on at once, while in slow mode take_echo
// compares what the PC sends back and confirm either advances or has the same item offered again.
// item_, index_ and position_ together select the byte, for sending and comparing alike. The
// checksum is fixed at construction from data_, not from the moved-from parameter, so data_ must
// stay declared before checksum_sent_.
card_download::card_download(device_context& context, std::string action, std::string file,
                             std::vector<uint8_t> data, bool slow)
    : context_(context), action_(std::move(action)), file_(std::move(file)), data_(std::move(data)),
      slow_(slow), checksum_sent_(static_cast<uint16_t>(transfer_checksum(data_) +
                                                        context.faults.download_checksum_add)),
      rejections_left_(context.faults.slow_reject) {}

uint8_t card_download::item_byte(unsigned position) const {
    switch (item_) {
    case item::length:
        return wire_word_byte(static_cast<uint32_t>(data_.size()), position);
    case item::data:
        // In range because next_item skips this item when there is no data and leaves it after the
        // last byte.
        return data_[index_];
    case item::checksum_high:
        return static_cast<uint8_t>(checksum_sent_ >> 8);
    case item::checksum_low:
        return static_cast<uint8_t>(checksum_sent_);
    case item::finished:
        break;
    }
    return 0x00;
}

uint8_t card_download::exchange(uint8_t received) {
    switch (step_) {
    case step::offer:
        return offer(received);
    case step::echo:
        return take_echo(received);
    case step::confirm:
        return confirm(received);
    }
    return 0x00;
}

uint8_t card_download::offer(uint8_t received) {
    if (!context_.expect_request(received, "while the " + action_ + " is being sent"))
        return 0x00;
    uint8_t answer = item_byte(position_);
    // The length takes four exchanges, positions 0 to 3; the other items are complete after one.
    if (++position_ < item_size())
        return answer;
    position_ = 0;
    if (slow_) {
        step_ = step::echo;
        echo_matches_ = true;
    } else {
        next_item();
    }
    return answer;
}

// The PC echoes the length as a word it reads back, but a data or checksum
// byte with a plain exchange whose answer it ignores.
uint8_t card_download::take_echo(uint8_t received) {
    // One wrong byte spoils the whole item: the flag stays false through the rest of a length,
    // until offer has sent the item again.
    echo_matches_ = echo_matches_ && received == item_byte(position_);
    if (++position_ == item_size()) {
        position_ = 0;
        step_ = step::confirm;
    }
    return item_ == item::length ? card_echo(context_, received) : 0x00;
}

uint8_t card_download::confirm(uint8_t received) {
    if (received != 0x02) {
        context_.violate(device_context::hex_byte(received) + " received in slow-mode " + action_ +
                         " where the PC asks for confirmation with 0x02");
        return 0x00;
    }
    step_ = step::offer;
    // A bad echo short-circuits the test, so it does not use up a scripted rejection. item_ and
    // index_ stay put, and the same item is sent again.
    if (!echo_matches_ || scripted_rejection()) {
        ++values_sent_again_;
        return 0x00;
    }
    next_item();
    return 0x01;
}

bool card_download::scripted_rejection() {
    slow_value value = item_ == item::length          ? slow_value::length
                       : item_ == item::checksum_high ? slow_value::checksum_high
                       : item_ == item::checksum_low  ? slow_value::checksum_low
                                                      : slow_value::data_byte;
    // index_ is the byte's offset during the data, 0 for the length and data_.size() for the
    // checksum bytes.
    return take_slow_rejection(rejections_left_, value, static_cast<uint32_t>(index_));
}

void card_download::next_item() {
    switch (item_) {
    case item::length:
        item_ = data_.empty() ? item::checksum_high : item::data;
        return;
    case item::data:
        if (++index_ == data_.size())
            item_ = item::checksum_high;
        return;
    case item::checksum_high:
        item_ = item::checksum_low;
        return;
    case item::checksum_low:
        break;
    case item::finished:
        return;
    }
    // Reached only from the low checksum byte, so a download is logged once; in slow mode that is
    // after its confirmation.
    item_ = item::finished;
    log_download(context_, action_, file_, data_, checksum_sent_, slow_, values_sent_again_);
}

std::string card_download::unfinished() const {
    return action_ + " (" + std::to_string(index_) + " of " + std::to_string(data_.size()) +
           " bytes sent)";
}
