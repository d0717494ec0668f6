// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sim/device_context.h"

#include <cstdint>

// The answer to a byte the PC sends and then reads back to see it taken.
inline uint8_t card_echo(const device_context& context, uint8_t received) {
    return context.faults.no_echo ? static_cast<uint8_t>(~received) : received;
}
