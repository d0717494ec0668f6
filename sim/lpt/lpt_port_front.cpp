// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/lpt/lpt_port_front.h"

#include <cstdio>

namespace {

// Plays the device's end of the port at register level: read and write dispatch on the port
// number, check each access against the current step of the byte cycle and report a violation when
// it does not fit. Edges of AUTOFEED and STROBE in control writes move the step along, and the
// release of STROBE ends the cycle. Unless the scripted stop has struck, the bytes read and
// written then go to the protocol together as one lpt_cycle, and its offer() supplies the next
// data read. Once dead() is true, reads give fixed values and writes are dropped.
constexpr uint8_t control_strobe = 0x01;
constexpr uint8_t control_autofeed = 0x02;
constexpr uint8_t control_input = 0x20;
// INIT high; SELECT IN, interrupts and the unused top bits off.
constexpr uint8_t control_fixed_mask = 0xDC;
constexpr uint8_t control_fixed_bits = 0x04;
constexpr uint8_t control_irq_enable = 0x10;

constexpr uint8_t status_busy = 0x80;
// Noisy status: the other seven bits set, which the PC must not look at.
constexpr uint8_t noisy_busy = 0xFF;
constexpr uint8_t noisy_ready = 0x7F;

constexpr uint8_t ecr_mode_ps2 = 1;

// The mode is the top three bits: an ECR of 0x34 gives 1, whatever its lower five bits hold.
uint8_t ecr_mode(uint8_t ecr) {
    return ecr >> 5;
}

std::string control_text(uint8_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "control 0x%02X", value);
    return text;
}

} // namespace

lpt_port_front::lpt_port_front(device_context& context, lpt_protocol& protocol,
                               wire_transcript* transcript, sim_failure_handler on_failure,
                               void* handler_context)
    : port_front(context, on_failure, handler_context), protocol_(protocol),
      transcript_(transcript), status_busy_(context.faults.status_noise ? noisy_busy : status_busy),
      status_ready_(context.faults.status_noise ? noisy_ready : 0x00),
      busy_reads_(context.faults.busy_reads),
      control_fixed_mask_(context.faults.irq_enable_bit
                              ? static_cast<uint8_t>(control_fixed_mask & ~control_irq_enable)
                              : control_fixed_mask),
      ecr_(context.faults.ecr), lines_(context.faults.dropped_data_writes) {
    // Needed here as well as after each cycle, because a stop count of 0 must make the device busy
    // before the first one.
    stop_if_scripted();
}

uint8_t lpt_port_front::read(uint16_t port) {
    if (dead())
        return port == sim_lpt_status_port ? status_busy_ : 0xFF;
    switch (port) {
    case sim_lpt_status_port:
        return read_status();
    case sim_lpt_data_port:
        return read_data();
    case sim_lpt_ecr_port:
        if (in_cycle())
            violate("ECR read inside a byte cycle");
        return ecr_;
    case sim_lpt_control_port:
        violate("read of the control port 0x37A, which the PC only writes");
        return 0xFF;
    default:
        violate("read of " + port_text(port));
        return 0xFF;
    }
}

uint8_t lpt_port_front::read_status() {
    if (in_cycle()) {
        violate("status read inside a byte cycle (between AUTOFEED and the end of STROBE)");
        return status_busy_;
    }
    ++status_reads_;
    if (stuck_)
        return status_busy_;
    // Each ended cycle reloads this count. With busy_reads at 2, two status reads show busy and
    // the third shows ready; before the first cycle the count is 0, so the device is ready at
    // once.
    if (busy_left_) {
        --busy_left_;
        return status_busy_;
    }
    return status_ready_;
}

uint8_t lpt_port_front::read_data() {
    if (step_ != step::offering) {
        violate(control_ & control_input
                    ? "data port read while the device offers no byte (AUTOFEED not asserted)"
                    : "data port read while the PC drives the data lines (" +
                          control_text(control_) + ")");
        return 0xFF;
    }
    // Kept so that end_cycle can tell the protocol whether the PC read at all. Reading twice
    // within one AUTOFEED pulse gives the same byte, as the protocol changes its offer only when a
    // cycle ends.
    read_ = protocol_.offer();
    return *read_;
}

void lpt_port_front::write(uint16_t port, uint8_t value) {
    if (dead())
        return;
    switch (port) {
    case sim_lpt_data_port:
        write_data(value);
        return;
    case sim_lpt_control_port:
        write_control(value);
        return;
    case sim_lpt_ecr_port:
        if (in_cycle())
            violate("ECR written inside a byte cycle");
        // No mode is refused here; write_control looks at it when a control write has the input
        // bit set.
        ecr_ = value;
        return;
    case sim_lpt_status_port:
        violate("write of " + device_context::hex_byte(value) +
                " to the status port 0x379, which the PC may only read");
        return;
    default:
        violate("write of " + device_context::hex_byte(value) + " to " + port_text(port));
    }
}

void lpt_port_front::write_data(uint8_t value) {
    if (control_ & control_input) {
        violate("data port written with " + device_context::hex_byte(value) +
                " while the data lines are inputs (" + control_text(control_) + ")");
        return;
    }
    if (step_ != step::offered) {
        violate("data port written with " + device_context::hex_byte(value) +
                " outside a byte cycle's write step (after AUTOFEED, before STROBE)");
        return;
    }
    // A second write before STROBE replaces the first, so the device takes the last one.
    written_ = value;
    // lines_ stays empty if it began empty. Otherwise it outlives the cycle, unlike written_, so a
    // later strobe without a write can fall back on it.
    if (lines_)
        lines_ = value;
}

void lpt_port_front::write_control(uint8_t value) {
    // With the mask 0xDC, 0x26 leaves 0x04 and passes, while 0x36 leaves 0x14 and fails. The
    // irq-enable-bit setting makes the mask 0xCC, and 0x36 passes too.
    if ((value & control_fixed_mask_) != control_fixed_bits) {
        violate(control_text(value) + (context_.faults.irq_enable_bit
                                           ? ": INIT must stay high and SELECT IN and bits 6-7 off"
                                           : ": INIT must stay high and SELECT IN, interrupts and "
                                             "bits 6-7 off"));
        return;
    }
    bool input = value & control_input;
    bool autofeed = value & control_autofeed;
    bool strobe = value & control_strobe;
    if (autofeed && !input) {
        violate(control_text(value) +
                ": AUTOFEED asks the device to drive the data lines while the PC drives them");
        return;
    }
    if (strobe && input) {
        violate(control_text(value) +
                ": STROBE with the data lines turned to input, so no byte is driven to take");
        return;
    }
    if (input && ecr_mode(ecr_) != ecr_mode_ps2) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "%s turns the data lines to input, but the ECR (0x%02X) is in mode %u, not "
                      "PS/2 byte mode (1)",
                      control_text(value).c_str(), ecr_, ecr_mode(ecr_));
        violate(text);
        return;
    }
    // The old bits must be read before control_ is replaced: the steps below react to edges, so
    // writing the same value again moves nothing.
    bool was_autofeed = control_ & control_autofeed;
    bool was_strobe = control_ & control_strobe;
    control_ = value;
    if (autofeed && !was_autofeed) {
        // STROBE has to be released in a write of its own before AUTOFEED rises, since the step is
        // still strobing until end_cycle runs.
        if (step_ != step::idle) {
            violate(control_text(value) + ": AUTOFEED again before the cycle's STROBE");
            return;
        }
        step_ = step::offering;
        read_.reset();
        written_.reset();
    }
    // Handled before the strobe, so a single write from 0x26 to 0x05 passes through offered and
    // still counts as AUTOFEED released, then STROBE asserted.
    if (!autofeed && was_autofeed)
        step_ = step::offered;
    if (strobe && !was_strobe) {
        if (step_ != step::offered) {
            violate(control_text(value) + ": STROBE without the cycle's AUTOFEED pulse first");
            return;
        }
        step_ = step::strobing;
    }
    if (!strobe && was_strobe)
        end_cycle();
}

// The scripted stop: once the device has taken that many cycles it shows
// busy for good, so the PC's next wait runs out. A cycle the PC makes without
// waiting (a strobe out) is not taken either.
void lpt_port_front::stop_if_scripted() {
    if (stuck_ || !context_.faults.stop_after || cycles_ < *context_.faults.stop_after)
        return;
    stuck_ = true;
    context_.log.write("stopped answering after cycle " + std::to_string(cycles_) +
                       " as the faults file says");
}

void lpt_port_front::end_cycle() {
    // Done even when the device is stuck, so that the PC's status polling after the cycle reads
    // busy instead of counting as a violation.
    step_ = step::idle;
    if (stuck_)
        return;
    ++cycles_;
    // The transcript gets what the PC really wrote, so a byte filled in from lines_ below does not
    // show up there as a write.
    if (transcript_)
        transcript_->record_cycle(read_, written_, status_reads_);
    lpt_cycle cycle{read_, written_};
    if (!written_ && lines_) {
        cycle.written = *lines_;
        cycle.written_held = true;
    }
    // The protocol sets its next offer in this call, before the PC can assert AUTOFEED again and
    // read it.
    protocol_.cycle(cycle);
    status_reads_ = 0;
    busy_left_ = busy_reads_;
    report_protocol_failure();
    stop_if_scripted();
}

void lpt_port_front::close() {
    // After a failure the protocol is not asked to log an unfinished command; the transcript is
    // closed either way.
    if (!dead())
        protocol_.end_session();
    if (transcript_)
        transcript_->close();
}

std::string lpt_port_front::port_text(uint16_t port) const {
    char text[160];
    std::snprintf(text, sizeof text,
                  "port 0x%03X, which is not the parallel port's (data 0x378, status 0x379, "
                  "control 0x37A, ECR 0x77A)",
                  port);
    return text;
}
