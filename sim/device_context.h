// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every part of the device's side of a conversation shares, on either
// link: the session's faults, the folder, the log, and the one failure that
// ends the session (the PC broke the protocol, or the device itself failed).

#include "sim/device_log.h"
#include "sim/device_store.h"
#include "sim/fault_script.h"
#include "sim/sim_device.h"

#include <cstdint>
#include <cstdio>
#include <string>

struct device_context {
    const fault_script& faults;
    const device_store& store;
    device_log& log;
    std::string failure;
    sim_failure failure_kind = sim_failure::unexpected_access;

    bool failed() const { return !failure.empty(); }

    // The PC did something the device does not expect.
    void violate(std::string what) { fail(sim_failure::unexpected_access, std::move(what)); }

    // The device could not do its own part, such as keeping what it received.
    void break_down(std::string what) { fail(sim_failure::device_fault, std::move(what)); }

    // Where the PC only asks for the device's next byte it must send 0.
    bool expect_request(uint8_t received, const std::string& where) {
        if (received == 0)
            return true;
        violate(hex_byte(received) + " received " + where + ", where the PC must send 0x00");
        return false;
    }

    static std::string hex_byte(uint8_t value) {
        const char* digits = "0123456789ABCDEF";
        return std::string("0x") + digits[value >> 4] + digits[value & 15];
    }
    static std::string hex_checksum(uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%03X", static_cast<unsigned>(value));
        return text;
    }

  private:
    void fail(sim_failure kind, std::string what) {
        if (!failure.empty())
            return;
        failure = std::move(what);
        failure_kind = kind;
    }
};
