/*
 * Answers the PC as a state machine: each call of exchange takes one byte, returns one answer and
 * may move phase_. After the handshake a command code either acts at once, starts a ROM upload, or
 * leads through the slow flag, an optional mempak number and the acceptance into an upload or
 * download. The running transfer lives in the variant transfer_ and is handed the bytes until it
 * reports itself finished; phase_ then returns to the handshake. Violations are recorded in
 * context_, which end_session checks before it logs anything.
 */
#include "sim/card_protocol.h"

#include "sim/card_command.h"

#include <type_traits>

namespace {

constexpr uint8_t handshake_w = 'W';
constexpr uint8_t handshake_r = 'R';
constexpr uint8_t handshake_b = 'B';
// The PC's byte when it names no mempak; the device then means pak 1.
constexpr uint8_t mempak_none = 0xFF;

unsigned mempak_number(uint8_t mempak_byte) {
    // 0x00 to 0x03 give paks 1 to 4. Without the test, 0xFF would give 255 + 1 = 256.
    return mempak_byte == mempak_none ? 1u : mempak_byte + 1u;
}

std::string code_text(uint8_t code) {
    return "command " + std::to_string(code) + " (" + card_context::hex_byte(code) + ")";
}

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
    case phase::slow_flag:
    case phase::mempak_number:
        return header(received);
    case phase::acceptance:
        return acceptance(received);
    case phase::transfer:
        return transfer(received);
    }
    return 0x00;
}

uint8_t card_protocol::handshake(uint8_t received) {
    // A W is taken in both handshake phases, so W W B still succeeds. A B without a W just before
    // it falls through to the reset below.
    if (received == handshake_w) {
        phase_ = phase::await_b;
        return handshake_r;
    }
    if (received == handshake_b && phase_ == phase::await_b) {
        phase_ = phase::command;
        return handshake_w;
    }
    phase_ = phase::await_w;
    return 0x00;
}

uint8_t card_protocol::command(uint8_t received) {
    if (received == card_rom_and_start || received == card_rom_only) {
        transfer_.emplace<card_rom_upload>(context_, received == card_rom_and_start);
        phase_ = phase::transfer;
        return context_.echo(received);
    }
    // Holds for the run commands, which are over within this one byte; a command with a header
    // overwrites it below.
    phase_ = phase::await_w;
    if (received == card_run_rom) {
        context_.log.write(context_.store.holds(device_file::rom) ? "ROM started"
                                                                  : "ROM started (no ROM loaded)");
        return 0x00;
    }
    if (received == card_run_cartridge) {
        context_.log.write(context_.store.holds(device_file::cartridge)
                               ? "cartridge started"
                               : "cartridge started (no cartridge plugged in)");
        return 0x00;
    }
    code_ = received;
    // An unknown code leaves command_ null but still goes through the flag and acceptance phases,
    // where accept refuses it.
    command_ = find_card_command(received);
    // Reset so that the number from an earlier mempak command cannot carry over into this one.
    mempak_byte_ = mempak_none;
    phase_ = phase::slow_flag;
    return 0x00;
}

uint8_t card_protocol::header(uint8_t received) {
    if (phase_ == phase::mempak_number) {
        mempak_byte_ = received;
        phase_ = phase::acceptance;
        return 0x00;
    }
    if (received > 1) {
        context_.violate(card_context::hex_byte(received) + " received as the slow-mode flag of " +
                         code_text(code_) + ", which must be 0x00 or 0x01");
        return 0x00;
    }
    slow_ = received == 1;
    phase_ = command_ && command_->names_mempak ? phase::mempak_number : phase::acceptance;
    return 0x00;
}

uint8_t card_protocol::acceptance(uint8_t received) {
    if (!context_.expect_request(received, "for the acceptance of " + code_text(code_)))
        return 0x00;
    // accept has already moved phase_ to transfer when it returns true, so only a refusal has to
    // set the phase here.
    if (accept())
        return 0x01;
    phase_ = phase::await_w;
    return 0x00;
}

void card_protocol::refuse(const std::string& reason) {
    // A mempak byte out of range, such as 0x07, keeps the action text without a number, since
    // "mempak 8 restore" would name a pak that does not exist.
    std::string what = code_text(code_);
    if (command_)
        what = mempak_byte_ <= 3 || mempak_byte_ == mempak_none
                   ? card_command_action(*command_, mempak_number(mempak_byte_))
                   : command_->action;
    context_.log.write("refused " + what + ": " + reason);
}

bool card_protocol::accept() {
    if (!command_) {
        refuse("the device knows no such command");
        return false;
    }
    if (command_->names_mempak && mempak_byte_ > 3 && mempak_byte_ != mempak_none) {
        refuse("mempak number " + card_context::hex_byte(mempak_byte_) +
               " is none of 0x00 to 0x03 (paks 1 to 4) or 0xFF");
        return false;
    }
    if (context_.faults.refuse) {
        refuse("the faults file says refuse");
        return false;
    }
    unsigned mempak = mempak_number(mempak_byte_);
    std::string action = card_command_action(*command_, mempak);
    std::string file = card_command_file(*command_, mempak);
    if (command_->direction == card_direction::to_device) {
        transfer_.emplace<card_upload>(context_, action, file, code_ == card_load_bootemu);
        phase_ = phase::transfer;
        return true;
    }
    // Asked before load so that an empty slot is refused with this reason and not with the one
    // load reports.
    if (code_ == card_dump_cartridge && !context_.store.holds(file)) {
        refuse("no cartridge plugged in");
        return false;
    }
    std::vector<uint8_t> data;
    std::string why;
    // The memory is read before the 0x01 goes out, so a failed read can still be answered as a
    // refusal.
    if (!context_.store.load(file, data, why)) {
        refuse(why);
        return false;
    }
    if (data.size() > 0x7FFFFFFF) {
        refuse(file + " is too large for a length word");
        return false;
    }
    transfer_.emplace<card_download>(context_, action, file, std::move(data), slow_);
    phase_ = phase::transfer;
    return true;
}

uint8_t card_protocol::transfer(uint8_t received) {
    // Stays true when the variant holds no transfer, so the phase then falls back to the
    // handshake.
    bool finished = true;
    uint8_t answer = std::visit(
        [&](auto& transfer) -> uint8_t {
            if constexpr (std::is_same_v<std::decay_t<decltype(transfer)>, std::monostate>) {
                return 0x00;
            } else {
                uint8_t answer = transfer.exchange(received);
                finished = transfer.finished();
                return answer;
            }
        },
        transfer_);
    if (finished) {
        // Has to wait until std::visit has returned, because the lambda works on a reference to
        // the object destroyed here.
        transfer_.emplace<std::monostate>();
        phase_ = phase::await_w;
    }
    return answer;
}

void card_protocol::end_session() {
    if (context_.failed())
        return;
    std::string during;
    std::visit(
        [&](auto& transfer) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(transfer)>, std::monostate>)
                during = transfer.unfinished();
        },
        transfer_);
    // With no text from a transfer, the phases left are slow_flag, mempak_number and acceptance,
    // which all belong to the header.
    if (during.empty() && phase_ != phase::await_w && phase_ != phase::await_b &&
        phase_ != phase::command)
        during = "the header of " + code_text(code_);
    if (!during.empty())
        context_.log.write("session ended during " + during + "; nothing stored");
}
