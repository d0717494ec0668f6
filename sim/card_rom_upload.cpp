/*
 * Receives a ROM image one byte per exchange, with step_ moving from load address and length
 * through the data to the checksums and two status bytes. sum_ grows with each data byte, so it is
 * complete when the first checksum byte is answered. Scripted faults can alter the echoes,
 * checksum and status answers, but the logged verdict still comes from the real sums. finish runs
 * while the second status byte is being answered and keeps the image whether or not the checksums
 * agree.
 */
#include "sim/card_rom_upload.h"

#include "sim/device_store.h"
#include "sim/transfer_checksum.h"

#include <algorithm>

namespace {
// The largest cartridge image the device's memory holds; a longer length
// word still works, the buffer then grows as the bytes come.
constexpr uint32_t reserve_limit = 64u << 20;
constexpr uint8_t status_ok1 = 'O';
constexpr uint8_t status_ok2 = 'K';
} // namespace

card_rom_upload::card_rom_upload(card_context& context, bool starts_rom)
    : context_(context), starts_rom_(starts_rom) {}

uint16_t card_rom_upload::checksum_answered() const {
    // The mask keeps 12 bits after the scripted addition, so a sum of 0xFFF with 1 added is
    // answered as 0x000.
    return static_cast<uint16_t>((sum_ + context_.faults.rom_checksum_add) & 0x0FFF);
}

bool card_rom_upload::checksums_match() const {
    // Compares with sum_ itself, so rom_checksum_add changes the answer but not the verdict. High
    // byte 0x0A and low byte 0x3C make 0xA3C.
    return pc_high_ * 256u + pc_low_ == sum_;
}

uint8_t card_rom_upload::exchange(uint8_t received) {
    switch (step_) {
    case step::address:
        if (address_word_.add(received)) {
            if (address_word_.value() != rom_load_address) {
                char text[96];
                std::snprintf(text, sizeof text, "ROM load address 0x%08X received, not 0x%08X",
                              address_word_.value(), rom_load_address);
                context_.violate(text);
                return 0x00;
            }
            step_ = step::length;
        }
        return context_.echo(received);
    case step::length:
        if (length_word_.add(received)) {
            length_ = wire_length_bytes(length_word_.value());
            rom_.reserve(std::min(length_, reserve_limit));
            // A length of 0 must skip the data step, whose end test runs only after a byte has
            // been added.
            step_ = length_ ? step::data : step::checksum_high;
        }
        return context_.echo(received);
    case step::data:
        rom_.push_back(received);
        sum_ = transfer_checksum_add(sum_, received);
        if (rom_.size() == length_)
            step_ = step::checksum_high;
        return context_.echo(received);
    case step::checksum_high:
        pc_high_ = received;
        step_ = step::checksum_low;
        // Not an echo: the PC's high byte is answered with the device's own, and the low byte
        // likewise in the next step.
        return static_cast<uint8_t>(checksum_answered() >> 8);
    case step::checksum_low:
        pc_low_ = received;
        step_ = step::status1;
        return static_cast<uint8_t>(checksum_answered());
    case step::status1:
        if (!context_.expect_request(received, "for the first ROM status byte"))
            return 0x00;
        step_ = step::status2;
        // A scripted status wins over the real result; without one, a mismatch is answered with
        // 0x00.
        return context_.faults.rom_status1.value_or(checksums_match() ? status_ok1 : 0x00);
    case step::status2: {
        if (!context_.expect_request(received, "for the second ROM status byte"))
            return 0x00;
        uint8_t answer =
            context_.faults.rom_status2.value_or(checksums_match() ? status_ok2 : 0x00);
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
    std::string why;
    if (!context_.store.store(device_file::rom, rom_, why)) {
        context_.violate("the device could not keep the ROM: " + why);
        return;
    }
    bool match = checksums_match();
    context_.log.write("ROM loaded: " + std::to_string(rom_.size()) + " bytes, checksum " +
                       card_context::hex_checksum(sum_) + " (" + (match ? "ok" : "mismatch") +
                       ", PC sent " + card_context::hex_checksum(pc_high_ * 256u + pc_low_) + ")");
    // A ROM with the wrong checksum has been stored and logged by now, but it is not started.
    if (starts_rom_ && match)
        context_.log.write("ROM started");
}

std::string card_rom_upload::unfinished() const {
    if (step_ == step::address || step_ == step::length)
        return "ROM upload (load address and length not yet received)";
    return "ROM upload (" + std::to_string(rom_.size()) + " of " + std::to_string(length_) +
           " bytes received)";
}
