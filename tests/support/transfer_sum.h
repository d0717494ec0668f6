// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The checksum both ends keep over a transfer, worked out on the test's side.

#include <cstdint>

#include "test_support.h"

// The sum of data's bytes, kept below 4096 after every addition. off_by is
// added the same way, for the sum a fault or a careless peer gets wrong.
uint16_t transfer_sum(const bytes& data, uint32_t off_by = 0);
