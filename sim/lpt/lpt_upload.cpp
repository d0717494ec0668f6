// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/lpt/lpt_upload.h"

#include "sim/device_memory.h"

#include <algorithm>

// Takes the length word, the data and the two checksum bytes, one strobed byte per cycle, then
// hands everything to keep_upload with the last byte. Every cycle must carry a written byte, and
// the step decides where it goes.
lpt_upload::lpt_upload(device_context& context, std::string action, std::string file,
                       bool starts_bootemu)
    : context_(context), action_(std::move(action)), file_(std::move(file)),
      starts_bootemu_(starts_bootemu) {}

void lpt_upload::cycle(const lpt_cycle& cycle) {
    if (!expect_write(context_, cycle, "the next byte of the " + action_))
        return;
    uint8_t received = *cycle.written;
    switch (step_) {
    case step::length:
        if (length_word_.add(received)) {
            length_ = wire_length_bytes(length_word_.value());
            data_.reserve(std::min(length_, reserve_limit));
            // Without this, a length of 0 would wait for data and never reach the checksum, as the
            // size is compared only after a byte is added.
            step_ = length_ ? step::data : step::checksum_high;
        }
        return;
    case step::data:
        data_.push_back(received);
        if (data_.size() == length_)
            step_ = step::checksum_high;
        return;
    case step::checksum_high:
        pc_high_ = received;
        step_ = step::checksum_low;
        return;
    case step::checksum_low:
        step_ = step::finished;
        // The low byte is used at once and needs no field: 0x12 then 0x34 give 0x1234.
        keep_upload(context_, action_, file_, data_, pc_high_ * 256u + received, starts_bootemu_);
        return;
    case step::finished:
        return;
    }
}

std::string lpt_upload::unfinished() const {
    if (step_ == step::length)
        return action_ + " (" + std::to_string(length_word_.count()) +
               " of 4 length bytes received)";
    return action_ + " (" + std::to_string(data_.size()) + " of " + std::to_string(length_) +
           " bytes received)";
}
