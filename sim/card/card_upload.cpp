// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/card/card_upload.h"

#include "sim/card/card_echo.h"
#include "sim/device_memory.h"
#include "sim/transfer_checksum.h"

#include <algorithm>

// file is kept as a name only; nothing in this class opens it, and it is handed on once the last
// checksum byte is in.
card_upload::card_upload(device_context& context, std::string action, std::string file,
                         bool starts_bootemu)
    : context_(context), action_(std::move(action)), file_(std::move(file)),
      starts_bootemu_(starts_bootemu) {}

uint8_t card_upload::exchange(uint8_t received) {
    switch (step_) {
    case step::length:
        if (length_word_.add(received)) {
            length_ = wire_length_bytes(length_word_.value());
            // The PC's length sizes the first allocation only up to reserve_limit; a longer
            // transfer still works because push_back grows the buffer.
            data_.reserve(std::min(length_, reserve_limit));
            // A length of 0 has to skip the data step: its end test runs after a push_back, so the
            // size would start at 1 and never equal 0.
            step_ = length_ ? step::data : step::checksum_high;
        }
        return card_echo(context_, received);
    case step::data:
        data_.push_back(received);
        if (data_.size() == length_)
            step_ = step::checksum_high;
        return 0x00;
    case step::checksum_high:
        pc_high_ = received;
        step_ = step::checksum_low;
        return 0x00;
    case step::checksum_low:
        pc_low_ = received;
        finish();
        return 0x00;
    case step::finished:
        break;
    }
    return 0x00;
}

void card_upload::finish() {
    step_ = step::finished;
    // The checksum comes high byte first: 0x0A then 0x3C make 10 * 256 + 60 = 2620, which is
    // 0xA3C.
    keep_upload(context_, action_, file_, data_, pc_high_ * 256u + pc_low_, starts_bootemu_);
}

std::string card_upload::unfinished() const {
    if (step_ == step::length)
        return action_ + " (" + std::to_string(length_word_.count()) +
               " of 4 length bytes received)";
    return action_ + " (" + std::to_string(data_.size()) + " of " + std::to_string(length_) +
           " bytes received)";
}
