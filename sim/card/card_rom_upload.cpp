// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/card/card_rom_upload.h"

#include "sim/card/card_echo.h"
#include "sim/device_memory.h"
#include "sim/device_store.h"
#include "sim/transfer_checksum.h"

#include <algorithm>

// Takes in a ROM image byte by byte, then trades checksum bytes and answers two status bytes, with
// step_ only moving forward. sum_ grows with each data byte, so it is complete before the
// checksums are traded. The match is judged on sum_ itself, while the checksum answered to the PC
// can be shifted by the faults.
card_rom_upload::card_rom_upload(device_context& context, bool starts_rom)
    : context_(context), starts_rom_(starts_rom) {}

uint16_t card_rom_upload::checksum_answered() const {
    // Twelve bits are kept: a sum of 0x0FFF with 1 added is answered as 0x0000.
    return static_cast<uint16_t>((sum_ + context_.faults.rom_checksum_add) & 0x0FFF);
}

bool card_rom_upload::checksums_match() const {
    // High byte first: 0x0A and 0xBC make 10 * 256 + 188 = 2748, which is 0x0ABC.
    return pc_high_ * 256u + pc_low_ == sum_;
}

uint8_t card_rom_upload::exchange(uint8_t received) {
    switch (step_) {
    case step::address:
        if (address_word_.add(received)) {
            if (!check_rom_address(context_, address_word_.value()))
                return 0x00;
            step_ = step::length;
        }
        return card_echo(context_, received);
    case step::length:
        if (length_word_.add(received)) {
            length_ = wire_length_bytes(length_word_.value());
            // The length is only the PC's claim, so the reservation is capped; the vector still
            // grows past it.
            rom_.reserve(std::min(length_, reserve_limit));
            // Zero must skip the data step, where the size is compared after a push and would
            // already be 1.
            step_ = length_ ? step::data : step::checksum_high;
        }
        return card_echo(context_, received);
    case step::data:
        rom_.push_back(received);
        sum_ = transfer_checksum_add(sum_, received);
        if (rom_.size() == length_)
            step_ = step::checksum_high;
        return card_echo(context_, received);
    case step::checksum_high:
        pc_high_ = received;
        step_ = step::checksum_low;
        // Sent before the PC's low byte is in, so it cannot depend on whether the sums match.
        return static_cast<uint8_t>(checksum_answered() >> 8);
    case step::checksum_low:
        pc_low_ = received;
        step_ = step::status1;
        return static_cast<uint8_t>(checksum_answered());
    case step::status1:
        if (!context_.expect_request(received, "for the first ROM status byte"))
            return 0x00;
        step_ = step::status2;
        return rom_status_1(context_, checksums_match());
    case step::status2: {
        if (!context_.expect_request(received, "for the second ROM status byte"))
            return 0x00;
        uint8_t answer = rom_status_2(context_, checksums_match());
        // Makes finished() true, upon which card_protocol destroys this object once the exchange
        // returns.
        finish();
        return answer;
    }
    case step::finished:
        break;
    }
    return 0x00;
}

void card_rom_upload::finish() {
    step_ = step::finished;
    keep_rom(context_, rom_, sum_, pc_high_ * 256u + pc_low_, checksums_match(), starts_rom_);
}

std::string card_rom_upload::unfinished() const {
    if (step_ == step::address || step_ == step::length)
        return "ROM upload (load address and length not yet received)";
    return "ROM upload (" + std::to_string(rom_.size()) + " of " + std::to_string(length_) +
           " bytes received)";
}
