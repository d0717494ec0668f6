// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogue/failure_advice.h"

#include <cstdio>
#include <iterator>

#include "dialogue/progress.h"
#include "link/time_out_follow_up.h"

namespace {

// Turns a failure code into one printed line by using the code as an index into a constant table.
// A compile-time check keeps the rows aligned with the enum's values. The time-out hook reaches
// the same table through a wrapper that takes no argument and fixes the failure to the silent
// device.
struct failure_advice {
    failure_seen failure;
    const char* known;    // what the PC saw
    const char* to_check; // what the user can do about it
};

// In the order of failure_seen.
constexpr failure_advice failure_advice_table[] = {
    {FAILURE_COMMAND_REFUSED, "The CD64 answered the handshake and turned the command down",
     "is a cartridge plugged in, and is the CD64 on its PC-link screen?"},
    {FAILURE_DEVICE_SILENT,
     "The CD64 answered the handshake, then stopped answering before the transfer was done",
     "check the cable, and that the CD64 still has power."},
    {FAILURE_ROM_CHECKSUM,
     "The CD64's sum of the ROM it received is not the PC's sum of the ROM sent",
     "check the cable, then try again."},
    {FAILURE_ROM_NOT_CONFIRMED, "The CD64 did not answer \"OK\" to the ROM it received",
     "check the cable, then try again."},
};

constexpr bool rows_in_enum_order() {
    for (size_t row = 0; row < std::size(failure_advice_table); ++row)
        if (failure_advice_table[row].failure != row)
            return false;
    // The loop alone would accept a table that lacks its last rows; the size must also be 3 + 1 =
    // 4.
    return std::size(failure_advice_table) == FAILURE_ROM_NOT_CONFIRMED + 1;
}
static_assert(rows_in_enum_order());

void advise_on_silent_device() {
    advise_on_failure(FAILURE_DEVICE_SILENT);
}

} // namespace

void advise_on_failure(failure_seen failure) {
    // The value is used as an index unchecked, so it must be one of the four enumerators.
    const failure_advice& advice = failure_advice_table[failure];
    std::printf("%s: %s\n", advice.known, advice.to_check);
}

void advise_on_time_outs_from_here() {
    set_time_out_lines(end_progress_line, advise_on_silent_device);
}
