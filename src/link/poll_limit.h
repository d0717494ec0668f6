// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// The bound on status reads of a timed wait, on every link: a count of reads
// back to back, not a time. Each routine's exact count is given with it.
constexpr uint32_t POLL_LIMIT = 8000000;
