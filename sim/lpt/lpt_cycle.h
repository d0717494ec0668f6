// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One byte cycle on the parallel port, as the device sees it at its end: an
// AUTOFEED pulse, during which the device drives the data lines with the
// byte it offers and the PC may read them, then a STROBE pulse, at which the
// device takes what the PC's data register holds. Every byte that moves, in
// either direction, is one such cycle.

#include "sim/device_context.h"

#include <cstdint>
#include <optional>
#include <string>

struct lpt_cycle {
    std::optional<uint8_t> read;    // the byte the PC read from the lines, when it read
    std::optional<uint8_t> written; // the byte the PC wrote for the strobe, when it wrote
    // The port did not pass on a data write for this strobe, and written is
    // the byte the lines held (dropped-data-writes): the PC may have written
    // it again, or not at all.
    bool written_held = false;
};

// A cycle in which the device offered a byte that counts: the PC must have
// read it, or the byte is lost.
inline bool expect_read(device_context& context, const lpt_cycle& cycle, const std::string& what) {
    if (cycle.read)
        return true;
    context.violate("the PC strobed past " + what + " without reading it from the data lines");
    return false;
}

// A cycle in which the device takes a byte: the PC must have written it,
// or the strobe only repeats whatever the data register held.
inline bool expect_write(device_context& context, const lpt_cycle& cycle, const std::string& what) {
    if (cycle.written)
        return true;
    context.violate("the PC strobed without writing " + what + " to the data port first");
    return false;
}

// Where the PC reads a byte with an exchange of 0x00, the byte it writes must be 0.
inline bool expect_no_byte_or_zero(device_context& context, const lpt_cycle& cycle,
                                   const std::string& where) {
    return !cycle.written || cycle.written_held || context.expect_request(*cycle.written, where);
}
