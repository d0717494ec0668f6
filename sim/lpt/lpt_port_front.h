// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The PC's parallel port in PS/2 byte mode, as the CD64 on its cable sees
// it, at the level of the registers: data 0x378, status 0x379, control 0x37A
// and the extended control register 0x77A.
//
// Control bit 5 turns the data lines to input; it works only in the ECR's
// PS/2 mode (001). AUTOFEED (bit 1) asks the device to drive the lines with
// the byte it offers, which the PC may then read; STROBE (bit 0) makes the
// device take the byte on the PC's data register. A byte cycle is one
// AUTOFEED pulse followed by one STROBE pulse. Status bit 7 reads 1 while the
// device is busy and 0 once it is ready for the next cycle; INIT (bit 2)
// stays high, SELECT IN and interrupts (bits 3, 4) stay off.
//
// Anything else the PC does is a violation, after which the device stays
// busy: the lines driven from both ends, a strobe with the lines turned
// round, a data read while the device is not offering, a data write outside
// a cycle's write step, a status read inside a cycle, a port that is not the
// parallel port's, a mode other than PS/2.
//
// Two settings of the faults file widen this for a port emulated by QEMU,
// and nothing else: irq-enable-bit lets control bit 4 (interrupt enable,
// no cable line) be set, and dropped-data-writes makes a strobe that had no
// data write take the byte the lines hold, as a port that passes on only
// writes that change the register leaves them.

#include "sim/lpt/lpt_protocol.h"
#include "sim/port_front.h"
#include "sim/wire_transcript.h"

#include <cstdint>
#include <optional>
#include <string>

class lpt_port_front : public port_front {
  public:
    lpt_port_front(device_context& context, lpt_protocol& protocol, wire_transcript* transcript,
                   sim_failure_handler on_failure, void* handler_context);

    uint8_t read(uint16_t port) override;
    void write(uint16_t port, uint8_t value) override;
    void close() override;

  private:
    // Where the PC is in the cycle of the next byte.
    enum class step {
        idle,     // between cycles
        offering, // AUTOFEED asserted: the device drives its byte
        offered,  // AUTOFEED released: the PC may write its byte
        strobing, // STROBE asserted: the device has taken the data register
    };

    uint8_t read_status();
    uint8_t read_data();
    void write_data(uint8_t value);
    void write_control(uint8_t value);
    void end_cycle();
    void stop_if_scripted();
    void violate(const std::string& what) { fail(sim_failure::unexpected_access, what); }
    bool in_cycle() const { return step_ != step::idle; }
    std::string port_text(uint16_t port) const;

    lpt_protocol& protocol_;
    wire_transcript* transcript_;
    const uint8_t status_busy_;
    const uint8_t status_ready_;
    const uint32_t busy_reads_;
    const uint8_t control_fixed_mask_;

    uint8_t ecr_;
    uint8_t control_ = 0x04; // lines driven, STROBE and AUTOFEED released, INIT high
    step step_ = step::idle;
    std::optional<uint8_t> read_;
    std::optional<uint8_t> written_;
    std::optional<uint8_t> lines_; // the data register, kept under dropped-data-writes
    uint32_t busy_left_ = 0;
    bool stuck_ = false; // the scripted stop: busy from here on
    uint64_t cycles_ = 0;
    uint64_t status_reads_ = 0; // since the last cycle ended
};
