// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Comms Link card's two registers as the PC sees them. A write to the
// data port is one exchange with the device; the status port then shows
// busy (bit 0 set) for a set number of reads before it shows done, and only
// then may the PC read the answer or write the next byte. Anything else the
// PC does at the ports is a violation, after which the card stays busy.

#include "sim/card/card_protocol.h"
#include "sim/port_front.h"
#include "sim/wire_transcript.h"

#include <cstdint>
#include <string>

class card_port_front : public port_front {
  public:
    card_port_front(device_context& context, card_protocol& protocol, wire_transcript* transcript,
                    sim_failure_handler on_failure, void* handler_context);

    uint8_t read(uint16_t port) override;
    void write(uint16_t port, uint8_t value) override;
    void close() override;

  private:
    uint8_t read_data();
    void write_data(uint8_t value);
    void violate(const std::string& what) { fail(sim_failure::unexpected_access, what); }
    std::string port_text(uint16_t port) const;
    std::string exchange_text() const;

    card_protocol& protocol_;
    wire_transcript* transcript_;
    const uint16_t data_port_;
    const uint16_t status_port_;
    const uint8_t status_busy_;
    const uint8_t status_done_;
    const uint32_t busy_reads_;

    bool exchanged_ = false; // a byte has been written since the session began
    bool done_seen_ = true;  // the status port has shown done since that write
    bool stuck_ = false;     // the scripted stop: this exchange never completes
    uint32_t busy_left_ = 0;
    uint64_t exchanges_ = 0;
    uint8_t sent_ = 0;
    uint8_t answer_ = 0;
    uint64_t data_reads_ = 0;
};
