// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The CD64's side of the conversation over the parallel port, one byte
// cycle at a time: before each cycle the device offers a byte on the data
// lines, at its strobe it takes the PC's byte.
//
// The PC strobes 'W' out, then reads and strobes 'B' three times: the device
// offers a byte of no meaning, 'R', then 'W'. Then come a command header
// and the device's acceptance, or a ROM upload; then back to waiting for 'W'.

#include "sim/command_header.h"
#include "sim/device_context.h"
#include "sim/lpt/lpt_cycle.h"
#include "sim/lpt/lpt_download.h"
#include "sim/lpt/lpt_rom_upload.h"
#include "sim/lpt/lpt_upload.h"

#include <optional>
#include <variant>

class lpt_protocol {
  public:
    explicit lpt_protocol(device_context& context) : context_(context) {}

    // The byte on the data lines while the PC reads them in the next cycle.
    uint8_t offer() const { return offer_; }
    void cycle(const lpt_cycle& cycle);
    // Logs a command the session ended in the middle of.
    void end_session();

  private:
    enum class phase { await_w, handshake, command, header, acceptance, transfer };

    void begin_handshake();
    void handshake(const lpt_cycle& cycle);
    void command(const lpt_cycle& cycle);
    void header(const lpt_cycle& cycle);
    void acceptance(const lpt_cycle& cycle);
    void transfer(const lpt_cycle& cycle);
    void offer_handshake_byte(uint8_t byte);

    device_context& context_;
    phase phase_ = phase::await_w;
    uint8_t offer_ = 0x00;
    unsigned handshake_step_ = 0; // the 'B' the device waits for: 0, 1 or 2
    size_t handshake_offers_ = 0; // handshake bytes offered this session
    std::optional<command_header> header_;
    std::optional<header_verdict> verdict_;
    std::variant<std::monostate, lpt_upload, lpt_download, lpt_rom_upload> transfer_;
};
