// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/lpt/lpt_download.h"

#include "sim/device_memory.h"
#include "sim/transfer_checksum.h"
#include "sim/wire_word.h"

// Plays the device's side of sending one memory to the PC over the parallel port, a byte per
// cycle. offer gives the byte for the data lines without changing anything; cycle then takes what
// the PC did and moves on. The values go in the order next_item sets: lead byte, length, a trailer
// for fixed-length saves, data, checksum high and low. In normal mode each is just offered; in
// slow mode the length, data and checksum bytes are also echoed by the PC and confirmed by the
// device, and a refused value is sent again.
lpt_download::lpt_download(device_context& context, std::string action, std::string file,
                           std::vector<uint8_t> memory, bool slow, bool fixed_length)
    : context_(context), action_(std::move(action)), file_(std::move(file)),
      announced_length_(static_cast<uint32_t>(memory.size())), sent_(std::move(memory)),
      slow_(slow), fixed_length_(fixed_length && !slow),
      rejections_left_(context.faults.slow_reject) {
    // The length announced is the memory's own size, taken before sent_ takes the memory over,
    // while the bytes sent are always lpt_fixed_save_length. resize fills up with zeros or cuts,
    // and it must come before the checksum, which covers the bytes as sent.
    if (fixed_length_)
        sent_.resize(lpt_fixed_save_length);
    // The cast makes the scripted addition wrap: a sum of FFFF with 1 added is sent as 0000.
    checksum_sent_ =
        static_cast<uint16_t>(transfer_checksum(sent_) + context.faults.download_checksum_add);
}

// Used both to offer a byte and to check its echo, so the two cannot differ. The position matters
// only for the length.
uint8_t lpt_download::item_byte(unsigned position) const {
    switch (item_) {
    case item::lead:
        return context_.faults.download_lead;
    case item::length:
        return wire_word_byte(announced_length_, position);
    case item::trailer:
        return context_.faults.length_trailer;
    case item::data:
        return sent_[index_];
    case item::checksum_high:
        return static_cast<uint8_t>(checksum_sent_ >> 8);
    case item::checksum_low:
        return static_cast<uint8_t>(checksum_sent_);
    case item::finished:
        break;
    }
    return 0x00;
}

// In slow mode every value but the bytes of no meaning is echoed and confirmed.
bool lpt_download::echoed(item which) const {
    // fixed_length_ is never set in slow mode, so in practice the lead byte is the one that skips
    // the echo there.
    return slow_ && which != item::lead && which != item::trailer;
}

std::string lpt_download::item_text() const {
    switch (item_) {
    case item::lead:
        return "the byte before the " + action_;
    case item::length:
        return "the length of the " + action_;
    case item::trailer:
        return "the byte after the length of the " + action_;
    case item::data:
        return "byte " + std::to_string(index_) + " of the " + action_;
    case item::checksum_high:
    case item::checksum_low:
        return "the checksum of the " + action_;
    case item::finished:
        break;
    }
    return "the " + action_;
}

uint8_t lpt_download::offer() const {
    switch (step_) {
    case step::offer:
        return item_byte(position_);
    // The PC is the one sending in this step, so the lines carry a byte of no meaning.
    case step::echo:
        return 0x00;
    case step::confirm:
        return confirmation_;
    }
    return 0x00;
}

void lpt_download::cycle(const lpt_cycle& cycle) {
    switch (step_) {
    case step::offer:
        offered(cycle);
        return;
    case step::echo:
        take_echo(cycle);
        return;
    case step::confirm:
        confirmed(cycle);
        return;
    }
}

void lpt_download::offered(const lpt_cycle& cycle) {
    // On a violation nothing advances, so the same byte is still on offer in the next cycle.
    if (!expect_read(context_, cycle, item_text()))
        return;
    // The checksum bytes come with an exchange of 0x00 in normal mode.
    bool checksum = item_ == item::checksum_high || item_ == item::checksum_low;
    if (checksum && !slow_ && !expect_no_byte_or_zero(context_, cycle, "for " + item_text()))
        return;
    // All bytes of a value are offered before the first echo is due.
    if (++position_ < item_size())
        return;
    position_ = 0;
    if (echoed(item_)) {
        step_ = step::echo;
        // Reset for every attempt, or one bad echo would have the value refused for good.
        echo_matches_ = true;
    } else {
        next_item();
    }
}

void lpt_download::take_echo(const lpt_cycle& cycle) {
    if (!expect_write(context_, cycle, "the echo of " + item_text()))
        return;
    // A wrong byte spoils the whole value, even if later bytes match, but the remaining echoes are
    // still taken so both sides stay in step.
    echo_matches_ = echo_matches_ && *cycle.written == item_byte(position_);
    if (++position_ < item_size())
        return;
    position_ = 0;
    step_ = step::confirm;
    // The script is asked only when the echo was right, so a bad echo does not use up a scripted
    // rejection. With "slow-reject length 1" and one bad echo, the length is refused twice.
    bool rejected = !echo_matches_ || scripted_rejection();
    confirmation_ = rejected ? 0x00 : 0x01;
}

void lpt_download::confirmed(const lpt_cycle& cycle) {
    if (!expect_read(context_, cycle, "the confirmation of " + item_text()))
        return;
    // position_ is already 0 and item_ unchanged, so after a refusal going back to offering sends
    // the same value again from its first byte.
    step_ = step::offer;
    if (confirmation_ == 0) {
        ++values_sent_again_;
        return;
    }
    next_item();
}

bool lpt_download::scripted_rejection() {
    slow_value value = item_ == item::length          ? slow_value::length
                       : item_ == item::checksum_high ? slow_value::checksum_high
                       : item_ == item::checksum_low  ? slow_value::checksum_low
                                                      : slow_value::data_byte;
    // index_ counts only for data bytes; the other kinds ignore it.
    return take_slow_rejection(rejections_left_, value, static_cast<uint32_t>(index_));
}

void lpt_download::next_item() {
    switch (item_) {
    case item::lead:
        item_ = item::length;
        return;
    case item::length:
        // An empty memory goes straight to its checksum, since item_byte would otherwise read past
        // the end of sent_.
        item_ = fixed_length_ ? item::trailer : sent_.empty() ? item::checksum_high : item::data;
        return;
    case item::trailer:
        item_ = sent_.empty() ? item::checksum_high : item::data;
        return;
    case item::data:
        if (++index_ == sent_.size())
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
    // Reached only from the last checksum byte, so a download is logged once, and only when it is
    // complete.
    item_ = item::finished;
    log_download(context_, action_, file_, sent_, checksum_sent_, slow_, values_sent_again_);
}

// index_ moves on when a data byte is done, which in slow mode means confirmed, so a byte still
// being echoed is not counted.
std::string lpt_download::unfinished() const {
    return action_ + " (" + std::to_string(index_) + " of " + std::to_string(sent_.size()) +
           " bytes sent)";
}
