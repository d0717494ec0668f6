// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the port front ends of both links share: the failure that ends a
// session, reported once, after which the device is dead.

#include "sim/device_context.h"
#include "sim/sim_device.h"

#include <cstdint>
#include <string>

class port_front {
  public:
    port_front(device_context& context, sim_failure_handler on_failure, void* handler_context)
        : context_(context), on_failure_(on_failure), handler_context_(handler_context) {}
    virtual ~port_front() = default;
    port_front(const port_front&) = delete;
    port_front& operator=(const port_front&) = delete;

    virtual uint8_t read(uint16_t port) = 0;
    virtual void write(uint16_t port, uint8_t value) = 0;
    // Ends the session: the last of it reaches the transcript and the log.
    virtual void close() = 0;

    // Reports what went wrong, once, logs it and leaves the device dead.
    void fail(sim_failure kind, const std::string& what);
    bool dead() const { return dead_; }

  protected:
    // After the protocol has handled an access: reports what it found wrong.
    void report_protocol_failure() {
        if (context_.failed())
            fail(context_.failure_kind, context_.failure);
    }

    device_context& context_;

  private:
    sim_failure_handler on_failure_;
    void* handler_context_;
    bool dead_ = false;
};
