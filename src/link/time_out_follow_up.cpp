// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/time_out_follow_up.h"

#include <cstdio>

namespace {

void (*before_time_out)() = nullptr;
void (*after_time_out)() = nullptr;

} // namespace

// Each call replaces both routines, so passing null for one of them clears whatever an earlier
// call had set there.
void set_time_out_lines(void (*before)(), void (*after)()) {
    before_time_out = before;
    after_time_out = after;
}

void say_time_out() {
    if (before_time_out)
        before_time_out();
    std::printf("Error! Timed out!\n");
    if (after_time_out)
        after_time_out();
}
