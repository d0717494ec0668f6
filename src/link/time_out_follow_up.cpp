#include "link/time_out_follow_up.h"

namespace {

void (*time_out_follow_up)() = nullptr;

} // namespace

void set_time_out_follow_up(void (*follow_up)()) {
    time_out_follow_up = follow_up;
}

void follow_time_out() {
    if (time_out_follow_up)
        time_out_follow_up();
}
