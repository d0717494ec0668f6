#pragma once
// What every part of the card conversation shares: the session's faults,
// the folder, the log, and the one violation that ends the session.

#include "sim/device_log.h"
#include "sim/device_store.h"
#include "sim/fault_script.h"

#include <cstdint>
#include <cstdio>
#include <string>

struct card_context {
    const fault_script& faults;
    const device_store& store;
    device_log& log;
    std::string violation;

    bool failed() const { return !violation.empty(); }
    void violate(std::string what) {
        if (violation.empty())
            violation = std::move(what);
    }

    // The answer to a byte the PC sends and then reads back to see it taken.
    uint8_t echo(uint8_t received) const {
        return faults.no_echo ? static_cast<uint8_t>(~received) : received;
    }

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
};
