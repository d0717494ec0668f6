// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/card/card_port_front.h"

#include <cstdio>

namespace {
// Turns the PC's port accesses into exchanges with a card_protocol and holds the PC to the order
// of write, status poll, read. write_data normally passes the byte on at once and keeps the
// answer, but read_data gives it out only after a status read has shown done. An exchange goes to
// the transcript late, when the next write begins or the session closes, because its count of data
// reads is not final before then. Once dead() is true, the status port shows busy and writes do
// nothing.
constexpr uint8_t status_bit_busy = 0x01;
// Noisy status: the other seven bits set, which the PC must not look at.
constexpr uint8_t noisy_busy = 0xFF;
// Differs from noisy_busy in bit 0 alone.
constexpr uint8_t noisy_done = 0xFE;
} // namespace

card_port_front::card_port_front(device_context& context, card_protocol& protocol,
                                 wire_transcript* transcript, sim_failure_handler on_failure,
                                 void* handler_context)
    : port_front(context, on_failure, handler_context), protocol_(protocol),
      transcript_(transcript), data_port_(context.faults.port_base),
      status_port_(static_cast<uint16_t>(context.faults.port_base + 2)),
      status_busy_(context.faults.status_noise ? noisy_busy : status_bit_busy),
      status_done_(context.faults.status_noise ? noisy_done : 0x00),
      busy_reads_(context.faults.busy_reads) {}

uint8_t card_port_front::read(uint16_t port) {
    if (dead())
        return port == status_port_ ? status_busy_ : 0x00;
    if (port == status_port_) {
        if (stuck_)
            return status_busy_;
        // With busy_reads_ at 2, two status reads show busy and the third shows done. With 0 the
        // first shows done, but the PC must still make that read, since nothing else sets
        // done_seen_.
        if (busy_left_) {
            --busy_left_;
            return status_busy_;
        }
        done_seen_ = true;
        return status_done_;
    }
    if (port == data_port_)
        return read_data();
    violate("read of " + port_text(port));
    return 0x00;
}

uint8_t card_port_front::read_data() {
    // Needed besides the next test because done_seen_ starts true, to let the first byte be
    // written.
    if (!exchanged_) {
        violate("data port read before any byte was written to it");
        return 0x00;
    }
    if (!done_seen_) {
        violate("data port read while " + exchange_text() +
                " is still busy (status not yet read as done)");
        return 0x00;
    }
    // The answer may be read more than once; it stays the same and the transcript gets the count.
    ++data_reads_;
    return answer_;
}

void card_port_front::write(uint16_t port, uint8_t value) {
    if (dead())
        return;
    if (port == data_port_) {
        write_data(value);
        return;
    }
    if (port == status_port_)
        violate("write of " + device_context::hex_byte(value) + " to the status port " +
                port_text(port));
    else
        violate("write of " + device_context::hex_byte(value) + " to " + port_text(port));
}

void card_port_front::write_data(uint8_t value) {
    if (!done_seen_) {
        violate("data port written with " + device_context::hex_byte(value) + " while " +
                exchange_text() + " is still busy (status not yet read as done)");
        return;
    }
    // Must come before the assignments below: sent_, answer_ and data_reads_ still describe the
    // previous exchange here.
    if (exchanged_ && transcript_)
        transcript_->record_exchange(sent_, answer_, data_reads_);
    exchanged_ = true;
    done_seen_ = false;
    sent_ = value;
    data_reads_ = 0;
    ++exchanges_;
    // With stop_after at 5, exchanges 1 to 5 are answered and the sixth sticks, its byte not
    // reaching the protocol.
    if (context_.faults.stop_after && exchanges_ > *context_.faults.stop_after) {
        // Neither answered nor taken: the PC's wait runs out.
        stuck_ = true;
        context_.log.write("stopped answering at exchange " + std::to_string(exchanges_) + " (" +
                           device_context::hex_byte(value) + ") as the faults file says");
        return;
    }
    answer_ = protocol_.exchange(value);
    busy_left_ = busy_reads_;
    report_protocol_failure();
}

void card_port_front::close() {
    // A stuck exchange is left out because answer_ would still be that of the exchange before it.
    if (!dead() && !stuck_ && exchanged_ && transcript_)
        transcript_->record_exchange(sent_, answer_, data_reads_);
    // Keeps a further close from recording the same exchange again.
    exchanged_ = false;
    if (!dead())
        protocol_.end_session();
    if (transcript_)
        transcript_->close();
}

std::string card_port_front::port_text(uint16_t port) const {
    char text[160];
    if (port == status_port_)
        std::snprintf(text, sizeof text, "0x%03X, which the PC may only read", port);
    else
        std::snprintf(text, sizeof text,
                      "port 0x%03X, which is not the card's (data port 0x%03X, status port "
                      "0x%03X)",
                      port, data_port_, status_port_);
    return text;
}

std::string card_port_front::exchange_text() const {
    std::string text = "the exchange of " + device_context::hex_byte(sent_);
    if (stuck_)
        text += " (stopped as the faults file says)";
    return text;
}
