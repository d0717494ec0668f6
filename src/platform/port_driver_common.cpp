// SPDX-License-Identifier: GPL-3.0-or-later
#include <cerrno>
#include <ctime>

#include "platform/port_driver.h"

// Scans claims for a control register, and sleeps in full despite signals, for the drivers to
// share.
bool claims_parallel_port(const port_claim* claims, int count) {
    for (int i = 0; i < count; ++i)
        if (claims[i].role == PORT_ROLE_CONTROL)
            return true;
    return false;
}

void sleep_milliseconds(unsigned milliseconds) {
    timespec remaining{static_cast<time_t>(milliseconds / 1000),
                       static_cast<long>(milliseconds % 1000) * 1000000L};
    // An interrupted nanosleep leaves the unslept time in remaining, so the loop resumes from
    // there.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}
