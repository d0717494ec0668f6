// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// ROM uploads and the cartridge dump show how far they are after the byte at
// every index that is a multiple of 16,384.
constexpr int32_t PROGRESS_MASK = 0x3FFF;

inline bool progress_due(int32_t index) {
    return (index & PROGRESS_MASK) == 0;
}

// Prints "%02d%%\r" with the whole percent that index is of job.data_length,
// and flushes standard output so the line moves while the link is busy. On a
// terminal the same line also shows the bytes done of the total, the rate and
// the time left, as many of them as fit the terminal's width without
// wrapping, and is padded so that it covers the one before it. From the
// first such line until finish_progress, a signal that ends the run ends the
// line and says what was stopped and that no file was written.
void show_progress(int32_t index);

// After the last byte of a transfer that shows progress: on a terminal the
// line is rewritten at 100 % with the time the transfer took
// ("100%  8388608 bytes  62.3 KiB/s  in 2:14") and ended, so that what
// follows ("Done!") stands on a line of its own. Elsewhere nothing is
// printed: the last percentage stays the one of the last multiple of 16,384.
void finish_progress();

// Before a message that ends a transfer half-way (a time-out): ends a
// terminal's progress line still standing, so that the message does not
// overwrite it; nothing elsewhere, or when no line stands.
void end_progress_line();
