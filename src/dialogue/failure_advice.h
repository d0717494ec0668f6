// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The line that follows each of the dialogue's failure messages: what the PC
// knows of what went wrong, and what to check.

#include <cstdint>

enum failure_seen : uint8_t {
    FAILURE_COMMAND_REFUSED,   // "There was an error!": the acceptance byte was 0
    FAILURE_DEVICE_SILENT,     // "Error! Timed out!" once the handshake was answered
    FAILURE_ROM_CHECKSUM,      // the card's "Checksum error! N64 expected ..."
    FAILURE_ROM_NOT_CONFIRMED, // the parallel port's "There was an error sending file!"
};

// Prints the failure's line.
void advise_on_failure(failure_seen failure);

// From the handshake's answer on, every link's time-out ends a progress line
// still standing first and is followed by the line of FAILURE_DEVICE_SILENT
// (link/time_out_follow_up.h).
void advise_on_time_outs_from_here();
