// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/card/card_protocol.h"

#include "sim/session_end.h"

#include <type_traits>

namespace {

// Answers the PC's bytes one at a time, with phase_ choosing the method that takes each. After the
// handshake, a command byte leads straight to a transfer for a ROM upload, back to the handshake
// for the run commands, and otherwise through header and acceptance. header_ holds a command until
// it is judged, and transfer_ then holds the one transfer under way.
constexpr uint8_t handshake_w = 'W';
constexpr uint8_t handshake_r = 'R';
constexpr uint8_t handshake_b = 'B';

} // namespace

uint8_t card_protocol::exchange(uint8_t received) {
    // Scripted noise: the first answers of a session, whatever the PC sent.
    if (exchanges_ < context_.faults.handshake_answers.size())
        return context_.faults.handshake_answers[exchanges_++];
    ++exchanges_;
    switch (phase_) {
    case phase::await_w:
    case phase::await_b:
        return handshake(received);
    case phase::command:
        return command(received);
    case phase::header:
        if (header_->take(context_, received))
            phase_ = phase::acceptance;
        return 0x00;
    case phase::acceptance:
        return acceptance(received);
    case phase::transfer:
        return transfer(received);
    }
    return 0x00;
}

uint8_t card_protocol::handshake(uint8_t received) {
    // Taken in both waiting phases, so 'W', 'W', 'B' succeeds: the second 'W' gets 'R' again.
    if (received == handshake_w) {
        phase_ = phase::await_b;
        return handshake_r;
    }
    if (received == handshake_b && phase_ == phase::await_b) {
        phase_ = phase::command;
        return handshake_w;
    }
    // A 'B' with no 'W' just before it also ends up here.
    phase_ = phase::await_w;
    return 0x00;
}

uint8_t card_protocol::command(uint8_t received) {
    if (received == command_rom_and_start || received == command_rom_only) {
        transfer_.emplace<card_rom_upload>(context_, received == command_rom_and_start);
        phase_ = phase::transfer;
        return card_echo(context_, received);
    }
    if (received == command_run_rom || received == command_run_cartridge) {
        log_run_command(context_, received);
        phase_ = phase::await_w;
        return 0x00;
    }
    // The code is not checked here: whatever byte is left opens a header, and acceptance gives the
    // verdict.
    header_.emplace(received);
    phase_ = phase::header;
    return 0x00;
}

uint8_t card_protocol::acceptance(uint8_t received) {
    if (!context_.expect_request(received,
                                 "for the acceptance of " + device_code_text(header_->code())))
        return 0x00;
    header_verdict verdict = header_->judge(context_);
    if (!verdict.accepted) {
        header_.reset();
        phase_ = phase::await_w;
        return 0x00;
    }
    if (verdict.direction == device_direction::to_device)
        transfer_.emplace<card_upload>(context_, verdict.action, verdict.file,
                                       header_->code() == command_load_bootemu);
    else
        transfer_.emplace<card_download>(context_, verdict.action, verdict.file,
                                         std::move(verdict.data), header_->slow());
    // Only now, since both branches above still read header_.
    header_.reset();
    phase_ = phase::transfer;
    return 0x01;
}

uint8_t card_protocol::transfer(uint8_t received) {
    bool finished = true;
    uint8_t answer = std::visit(
        [&](auto& transfer) -> uint8_t {
            if constexpr (std::is_same_v<std::decay_t<decltype(transfer)>, std::monostate>) {
                // finished stays true, so a call without a transfer goes back to waiting for 'W'.
                return 0x00;
            } else {
                uint8_t answer = transfer.exchange(received);
                finished = transfer.finished();
                return answer;
            }
        },
        transfer_);
    // Done after the visit, as emptying transfer_ inside it would destroy the object being
    // visited.
    if (finished) {
        transfer_.emplace<std::monostate>();
        phase_ = phase::await_w;
    }
    return answer;
}

void card_protocol::end_session() {
    log_session_end(context_, transfer_, header_);
}
