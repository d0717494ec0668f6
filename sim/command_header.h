// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The header the PC sends after the handshake on either link: the command
// code, the slow-mode flag and, for the mempak commands, the mempak number;
// then the device's verdict on it. Only how each byte travels differs
// between the card and the parallel port.

#include "sim/device_command.h"
#include "sim/device_context.h"

#include <string>
#include <vector>

// What the device makes of a complete header.
struct header_verdict {
    bool accepted = false;
    device_direction direction = device_direction::to_device;
    std::string action;        // as the log names it, "mempak 2 save"
    std::string file;          // the memory read or filled
    std::vector<uint8_t> data; // for a download: the memory to send
};

class command_header {
  public:
    // Begins with the command code just received (not a run or ROM code).
    explicit command_header(uint8_t code);

    // Takes the next header byte; true once the header is complete. A
    // slow-mode flag other than 0 or 1 is a violation.
    bool take(device_context& context, uint8_t received);

    uint8_t code() const { return code_; }
    bool slow() const { return slow_; }
    const device_command* command() const { return command_; }
    // "the header of command 10 (0x0A)", for a session that ends inside it.
    std::string unfinished() const;

    // Accepts or refuses the command; a refusal is logged with its reason.
    header_verdict judge(device_context& context) const;

  private:
    void refuse(device_context& context, const std::string& reason) const;

    uint8_t code_;
    const device_command* command_;
    bool slow_seen_ = false;
    bool slow_ = false;
    uint8_t mempak_byte_ = mempak_byte_none;
};

// The log line of a run command, 12 or 13.
void log_run_command(device_context& context, uint8_t code);
