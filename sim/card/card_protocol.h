// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The CD64's side of the conversation over the Comms Link card, fed one
// exchange at a time: the byte the PC wrote in, the device's answer out.
// Handshake 'W'->'R', 'B'->'W'; then a command header and the device's
// acceptance, or a ROM upload; then back to waiting for 'W'.

#include "sim/card/card_download.h"
#include "sim/card/card_echo.h"
#include "sim/card/card_rom_upload.h"
#include "sim/card/card_upload.h"
#include "sim/command_header.h"
#include "sim/device_context.h"

#include <optional>
#include <variant>

class card_protocol {
  public:
    explicit card_protocol(device_context& context) : context_(context) {}

    uint8_t exchange(uint8_t received);
    // Logs a command the session ended in the middle of.
    void end_session();

  private:
    enum class phase { await_w, await_b, command, header, acceptance, transfer };

    uint8_t handshake(uint8_t received);
    uint8_t command(uint8_t received);
    uint8_t acceptance(uint8_t received);
    uint8_t transfer(uint8_t received);

    device_context& context_;
    phase phase_ = phase::await_w;
    uint64_t exchanges_ = 0;
    std::optional<command_header> header_;
    std::variant<std::monostate, card_upload, card_download, card_rom_upload> transfer_;
};
