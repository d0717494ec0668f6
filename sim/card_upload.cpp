/*
 * Takes an upload one byte per exchange, with step_ moving from the length through the data to the
 * two checksum bytes. data_ and sum_ grow together, so at the last checksum byte finish can judge
 * the whole image and either store it in one call or not touch the store. The length bytes are
 * echoed; later bytes are answered with 0x00, so the outcome shows in the log and not in the
 * answers.
 */
#include "sim/card_upload.h"

#include "sim/transfer_checksum.h"

#include <algorithm>

namespace {
// Beyond this the buffer grows only as bytes arrive, so a wild length word
// costs nothing until the PC really sends that much.
constexpr uint32_t reserve_limit = 64u << 20;
} // namespace

card_upload::card_upload(card_context& context, std::string action, std::string file,
                         bool starts_bootemu)
    : context_(context), action_(std::move(action)), file_(std::move(file)),
      starts_bootemu_(starts_bootemu) {}

uint8_t card_upload::exchange(uint8_t received) {
    switch (step_) {
    case step::length:
        if (length_word_.add(received)) {
            length_ = wire_length_bytes(length_word_.value());
            data_.reserve(std::min(length_, reserve_limit));
            // With length 0 the data step would never end, because data_ holds at least one byte
            // whenever its size is compared.
            step_ = length_ ? step::data : step::checksum_high;
        }
        return context_.echo(received);
    case step::data:
        data_.push_back(received);
        sum_ = transfer_checksum_add(sum_, received);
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
    // High byte first: 0x01 and 0x2C make 256 + 44 = 300.
    uint32_t pc_sum = pc_high_ * 256u + pc_low_;
    std::string summary = action_ + ": " + std::to_string(data_.size()) + " bytes, checksum " +
                          card_context::hex_checksum(sum_);
    if (pc_sum != sum_) {
        context_.log.write(summary + " but the PC sent " + card_context::hex_checksum(pc_sum) +
                           "; nothing stored");
        return;
    }
    std::string why;
    // A wrong checksum is an ordinary outcome and is only logged, while a store that fails is a
    // violation.
    if (!context_.store.store(file_, data_, why)) {
        context_.violate("the device could not keep the " + action_ + ": " + why);
        return;
    }
    context_.log.write(summary + " ok, stored in " + file_);
    if (starts_bootemu_)
        context_.log.write("bootemu started");
}

std::string card_upload::unfinished() const {
    if (step_ == step::length)
        return action_ + " (" + std::to_string(length_word_.count()) +
               " of 4 length bytes received)";
    return action_ + " (" + std::to_string(data_.size()) + " of " + std::to_string(length_) +
           " bytes received)";
}
