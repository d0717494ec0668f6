// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the faults file makes of a memory as the device reads it for a
// download, on either link: a cartridge behind a dirty contact, a save that
// reads differently each time, a save whose battery is dead. The device
// reads the wrong bytes itself, so the transfer's checksum is theirs: only
// reading again shows them.

#include "sim/device_context.h"

#include <cstdint>
#include <string>
#include <vector>

// Changes data, just loaded from file, as the faults in force say, and logs
// what it did. A count that cannot be kept is the device's own failure.
void apply_read_faults(device_context& context, const std::string& file,
                       std::vector<uint8_t>& data);
