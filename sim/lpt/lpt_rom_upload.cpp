// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/lpt/lpt_rom_upload.h"

#include "sim/device_memory.h"
#include "sim/transfer_checksum.h"

#include <algorithm>

// Takes a ROM image as a chain of steps, one for each field the PC strobes in, then three cycles
// in which the PC reads. cycle() runs when a byte cycle has ended, so what it puts in offer_ is
// what the PC reads in the next one. The sum grows as the data arrives and is compared with the
// PC's two bytes when the status is due; the image is handed on only after the second status byte
// has been read.
lpt_rom_upload::lpt_rom_upload(device_context& context, bool starts_rom)
    : context_(context), starts_rom_(starts_rom) {}

// The device's own sum, as far off as the faults file makes it.
bool lpt_rom_upload::checksums_match() const {
    // The sum wraps at 12 bits: 0x0FFF with 1 added becomes 0.
    uint16_t sum = (sum_ + context_.faults.rom_checksum_add) & 0x0FFF;
    // Bytes 0x0A and 0xBC make 0x0ABC. The PC's value is not masked, so a high byte above 0x0F
    // can't match.
    return pc_high_ * 256u + pc_low_ == sum;
}

bool lpt_rom_upload::take(const lpt_cycle& cycle) {
    return expect_write(context_, cycle, "the next byte of the ROM upload");
}

void lpt_rom_upload::cycle(const lpt_cycle& cycle) {
    switch (step_) {
    case step::address:
        if (!take(cycle))
            return;
        if (address_word_.add(*cycle.written)) {
            if (!check_rom_address(context_, address_word_.value()))
                return;
            step_ = step::length;
        }
        return;
    case step::length:
        if (!take(cycle))
            return;
        if (length_word_.add(*cycle.written)) {
            length_ = wire_length_bytes(length_word_.value());
            // The length is the PC's claim, so the memory set aside up front is capped; the vector
            // still grows beyond that as bytes arrive.
            rom_.reserve(std::min(length_, reserve_limit));
            // A length of 0 must skip the data step, which checks the size only after adding a
            // byte and would never find it equal to 0.
            step_ = length_ ? step::data : step::checksum_high;
        }
        return;
    case step::data:
        if (!take(cycle))
            return;
        rom_.push_back(*cycle.written);
        sum_ = transfer_checksum_add(sum_, *cycle.written);
        if (rom_.size() == length_)
            step_ = step::checksum_high;
        return;
    case step::checksum_high:
        if (!take(cycle))
            return;
        pc_high_ = *cycle.written;
        step_ = step::checksum_low;
        return;
    case step::checksum_low:
        if (!take(cycle))
            return;
        pc_low_ = *cycle.written;
        step_ = step::lead;
        offer_ = context_.faults.rom_lead;
        return;
    case step::lead:
        if (!expect_read(context_, cycle, "the byte before the ROM's status bytes"))
            return;
        step_ = step::status1;
        offer_ = rom_status_1(context_, checksums_match());
        return;
    case step::status1:
        if (!expect_read(context_, cycle, "the first ROM status byte") ||
            !expect_no_byte_or_zero(context_, cycle, "for the first ROM status byte"))
            return;
        step_ = step::status2;
        offer_ = rom_status_2(context_, checksums_match());
        return;
    case step::status2:
        if (!expect_read(context_, cycle, "the second ROM status byte") ||
            !expect_no_byte_or_zero(context_, cycle, "for the second ROM status byte"))
            return;
        step_ = step::finished;
        offer_ = 0x00;
        // Gets the device's plain sum, while the match result includes the scripted offset, so the
        // two can disagree.
        keep_rom(context_, rom_, sum_, pc_high_ * 256u + pc_low_, checksums_match(), starts_rom_);
        return;
    case step::finished:
        return;
    }
}

std::string lpt_rom_upload::unfinished() const {
    if (step_ == step::address || step_ == step::length)
        return "ROM upload (load address and length not yet received)";
    return "ROM upload (" + std::to_string(rom_.size()) + " of " + std::to_string(length_) +
           " bytes received)";
}
