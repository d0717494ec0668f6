// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// A normal-mode mempak or SRAM save over the parallel port takes a fixed
// number of bytes, whatever length the CD64 announces. When it announced
// more, one line says how many were left behind and that slow mode (-s),
// which takes the announced length, reads them all.
void notice_bytes_left_behind(uint32_t announced, int32_t taken);
