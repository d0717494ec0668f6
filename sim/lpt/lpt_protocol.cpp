// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/lpt/lpt_protocol.h"

#include "sim/session_end.h"

#include <type_traits>

namespace {

// Runs the conversation as a state machine: each ended byte cycle goes to the handler of the
// current phase, which checks the PC's side of it and sets the phase and the offer for the next
// cycle. After the handshake a command code leads straight to a ROM upload, back to waiting for
// 'W', or through header and acceptance to an upload or download. The header lasts until its
// transfer is set up, and the running transfer lives in a variant that is emptied when it
// finishes.
constexpr uint8_t handshake_w = 'W';
constexpr uint8_t handshake_r = 'R';
constexpr uint8_t handshake_b = 'B';

} // namespace

void lpt_protocol::cycle(const lpt_cycle& cycle) {
    switch (phase_) {
    case phase::await_w:
        // The set-up's strobe of 0xFF, and anything before 'W', is no call.
        if (cycle.written == handshake_w)
            begin_handshake();
        return;
    case phase::handshake:
        handshake(cycle);
        return;
    case phase::command:
        command(cycle);
        return;
    case phase::header:
        header(cycle);
        return;
    case phase::acceptance:
        acceptance(cycle);
        return;
    case phase::transfer:
        transfer(cycle);
        return;
    }
}

// Scripted noise: the first handshake bytes of a session, whatever is due.
void lpt_protocol::offer_handshake_byte(uint8_t byte) {
    const auto& scripted = context_.faults.handshake_answers;
    // The count runs on across repeated handshakes. With two scripted bytes, the first two offers
    // of the session use them and the third is the real byte.
    offer_ = handshake_offers_ < scripted.size() ? scripted[handshake_offers_] : byte;
    ++handshake_offers_;
}

void lpt_protocol::begin_handshake() {
    phase_ = phase::handshake;
    handshake_step_ = 0;
    offer_handshake_byte(context_.faults.handshake_first);
}

void lpt_protocol::handshake(const lpt_cycle& cycle) {
    if (cycle.written == handshake_w) {
        begin_handshake();
        return;
    }
    // A cycle without a written byte also lands here, since an empty optional differs from 'B'.
    if (cycle.written != handshake_b) {
        phase_ = phase::await_w;
        offer_ = 0x00;
        return;
    }
    // The first byte read carries no meaning; 'R' and 'W' must reach the PC.
    if (handshake_step_ > 0 &&
        !expect_read(context_, cycle,
                     handshake_step_ == 1 ? "the handshake's 'R'" : "the handshake's 'W'"))
        return;
    // The first 'B' makes this 1 and 'R' is offered, the second makes it 2 and 'W' is offered, and
    // the third confirms that 'W' was read and ends the handshake.
    if (++handshake_step_ == 3) {
        phase_ = phase::command;
        offer_ = 0x00;
        return;
    }
    offer_handshake_byte(handshake_step_ == 1 ? handshake_r : handshake_w);
}

void lpt_protocol::command(const lpt_cycle& cycle) {
    if (!expect_write(context_, cycle, "the command code"))
        return;
    uint8_t code = *cycle.written;
    if (code == handshake_w) {
        // A PC that did not take the handshake starts it over.
        begin_handshake();
        return;
    }
    if (code == command_rom_and_start || code == command_rom_only) {
        transfer_.emplace<lpt_rom_upload>(context_, code == command_rom_and_start);
        phase_ = phase::transfer;
        offer_ = 0x00;
        return;
    }
    if (code == command_run_rom || code == command_run_cartridge) {
        log_run_command(context_, code);
        // The offer needs no reset, as it has been 0x00 since the handshake ended.
        phase_ = phase::await_w;
        return;
    }
    // Whatever code is left opens a header without a check here; the answer to the PC comes from
    // judge() once the header is complete.
    header_.emplace(code);
    phase_ = phase::header;
}

void lpt_protocol::header(const lpt_cycle& cycle) {
    if (!expect_write(context_, cycle, "the next byte of " + header_->unfinished()) ||
        !header_->take(context_, *cycle.written))
        return;
    // The verdict must be on the lines before the PC reads it.
    verdict_ = header_->judge(context_);
    offer_ = verdict_->accepted ? 0x01 : 0x00;
    phase_ = phase::acceptance;
}

void lpt_protocol::acceptance(const lpt_cycle& cycle) {
    if (!expect_read(context_, cycle, "the acceptance of " + device_code_text(header_->code())))
        return;
    header_verdict verdict = std::move(*verdict_);
    verdict_.reset();
    if (!verdict.accepted) {
        header_.reset();
        phase_ = phase::await_w;
        offer_ = 0x00;
        return;
    }
    if (verdict.direction == device_direction::to_device) {
        transfer_.emplace<lpt_upload>(context_, verdict.action, verdict.file,
                                      header_->code() == command_load_bootemu);
        offer_ = 0x00;
    } else {
        // Taken from the command code alone; slow mode is passed to the download separately.
        bool fixed_length =
            header_->code() == command_save_mempak || header_->code() == command_save_sram;
        // The PC reads in the very next cycle, so the download's first byte must be on the lines
        // now.
        offer_ = transfer_
                     .emplace<lpt_download>(context_, verdict.action, verdict.file,
                                            std::move(verdict.data), header_->slow(), fixed_length)
                     .offer();
    }
    // Not earlier, because the code and the slow flag are still read from the header above.
    header_.reset();
    phase_ = phase::transfer;
}

void lpt_protocol::transfer(const lpt_cycle& cycle) {
    // Stays true if the variant holds no transfer, which sends the protocol back to waiting for
    // 'W'.
    bool finished = true;
    std::visit(
        [&](auto& transfer) {
            // std::monostate has no cycle() or offer(), so this branch must drop out at compile
            // time for it.
            if constexpr (!std::is_same_v<std::decay_t<decltype(transfer)>, std::monostate>) {
                transfer.cycle(cycle);
                offer_ = transfer.offer();
                finished = transfer.finished();
            }
        },
        transfer_);
    if (finished) {
        // Done after the visit, because the lambda works on a reference to the object that this
        // destroys.
        transfer_.emplace<std::monostate>();
        phase_ = phase::await_w;
        offer_ = 0x00;
    }
}

void lpt_protocol::end_session() {
    log_session_end(context_, transfer_, header_);
}
