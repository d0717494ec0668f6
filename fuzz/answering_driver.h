// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A port driver for in-process runs whose reads are answered from a fuzz
// input, a byte each. Writes and waits are recorded, not acted on. When the
// answers are used up the link is broken: the driver says so and ends the
// run with status 1, so every run ends, whatever it waits for.
// Status reads draw a byte each too, so a device busy for a whole timed wait
// (millions of reads) is beyond an input's reach: the tests of the links
// show those ends.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/port_driver.h"

struct port_access {
    enum kind_t : uint8_t { read, write, wait } kind;
    uint16_t port;
    uint8_t value; // read or written; a wait's milliseconds, cut to 255
};

// What the driver is to answer, and which port is the status register (its
// reads are counted, not recorded, as a wait may make millions).
void answer_ports_from(const uint8_t* answers, size_t size, uint16_t status_port);

// The accesses of the run so far, status reads left out.
const std::vector<port_access>& recorded_port_accesses();

// The message the driver ends a run with.
extern const char* const ANSWERS_USED_UP_MESSAGE;

extern const port_driver answering_port_driver;
