// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/command_header.h"

#include "sim/read_faults.h"

namespace {

unsigned mempak_number(uint8_t mempak_byte) {
    // The byte counts from 0 and the paks from 1, so 0x02 gives pak 3; mempak_byte_none means pak
    // 1, just as 0x00 does.
    return mempak_byte == mempak_byte_none ? 1u : mempak_byte + 1u;
}

bool names_a_mempak(uint8_t mempak_byte) {
    return mempak_byte <= 3 || mempak_byte == mempak_byte_none;
}

} // namespace

// The lookup may leave command_ null; the header is still read to its end, and judge then refuses
// it.
command_header::command_header(uint8_t code) : code_(code), command_(find_device_command(code)) {}

bool command_header::take(device_context& context, uint8_t received) {
    // Once the flag is in, the next byte is taken as the mempak number whatever the command is, so
    // the caller must stop at the first true.
    if (slow_seen_) {
        mempak_byte_ = received;
        return true;
    }
    if (received > 1) {
        context.violate(device_context::hex_byte(received) + " received as the slow-mode flag of " +
                        device_code_text(code_) + ", which must be 0x00 or 0x01");
        return false;
    }
    slow_seen_ = true;
    slow_ = received == 1;
    // An unknown code is complete after the flag, since only a known mempak command brings another
    // byte.
    return !(command_ && command_->names_mempak);
}

std::string command_header::unfinished() const {
    return "the header of " + device_code_text(code_);
}

void command_header::refuse(device_context& context, const std::string& reason) const {
    // A byte such as 0x07 names no pak, so the log then gets the action without a number.
    std::string what = device_code_text(code_);
    if (command_)
        what = names_a_mempak(mempak_byte_)
                   ? device_command_action(*command_, mempak_number(mempak_byte_))
                   : command_->action;
    context.log.write("refused " + what + ": " + reason);
}

header_verdict command_header::judge(device_context& context) const {
    // accepted starts out false, so the early returns need not set it. action, file and data may
    // be filled by then, so callers must look at accepted first.
    header_verdict verdict;
    if (!command_) {
        refuse(context, "the device knows no such command");
        return verdict;
    }
    if (command_->names_mempak && !names_a_mempak(mempak_byte_)) {
        refuse(context, "mempak number " + device_context::hex_byte(mempak_byte_) +
                            " is none of 0x00 to 0x03 (paks 1 to 4) or 0xFF");
        return verdict;
    }
    if (context.faults.refuse) {
        refuse(context, "the faults file says refuse");
        return verdict;
    }
    unsigned mempak = mempak_number(mempak_byte_);
    verdict.direction = command_->direction;
    verdict.action = device_command_action(*command_, mempak);
    verdict.file = device_command_file(*command_, mempak);
    if (command_->direction == device_direction::to_device) {
        verdict.accepted = true;
        return verdict;
    }
    // Asked before load so that an empty slot is logged with this reason and not with load's own.
    if (code_ == command_dump_cartridge && !context.store.holds(verdict.file)) {
        refuse(context, "no cartridge plugged in");
        return verdict;
    }
    std::string why;
    if (!context.store.load(verdict.file, verdict.data, why)) {
        refuse(context, why);
        return verdict;
    }
    if (verdict.data.size() > 0x7FFFFFFF) {
        refuse(context, verdict.file + " is too large for a length word");
        return verdict;
    }
    // Works on the loaded data after the size check. If the context has failed afterwards,
    // accepted stays false without a refusal being logged here.
    apply_read_faults(context, verdict.file, verdict.data);
    if (context.failed())
        return verdict;
    verdict.accepted = true;
    return verdict;
}

void log_run_command(device_context& context, uint8_t code) {
    // Every code other than command_run_rom is logged as a cartridge start, so callers must pass
    // one of the two run codes.
    if (code == command_run_rom)
        context.log.write(context.store.holds(device_file::rom) ? "ROM started"
                                                                : "ROM started (no ROM loaded)");
    else
        context.log.write(context.store.holds(device_file::cartridge)
                              ? "cartridge started"
                              : "cartridge started (no cartridge plugged in)");
}
