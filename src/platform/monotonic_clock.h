// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A clock for how long something has taken: it never goes back, and a change
// of the wall clock does not move it.

#include <cstdint>

// Milliseconds since some fixed moment of this boot.
uint64_t monotonic_milliseconds();
