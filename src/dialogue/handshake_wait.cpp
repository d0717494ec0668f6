// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogue/handshake_wait.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "dialogue/terminal_fit.h"
#include "platform/monotonic_clock.h"
#include "platform/port_io.h"
#include "platform/standard_output.h"

namespace {

constexpr uint64_t BACK_TO_BACK_MILLISECONDS = 1000;
constexpr uint64_t NOTICE_AFTER_MILLISECONDS = 5000;
constexpr unsigned PAUSE_MILLISECONDS = 1;
// While polling back to back, the clock is read once in this many calls: a
// status read of the card or the port costs about a microsecond, so the
// first second is overrun by a millisecond at most.
constexpr uint32_t CALLS_BETWEEN_CLOCK_READS = 1024;

struct handshake_wait_state {
    uint64_t started;
    uint32_t calls_since_clock;
    bool pausing;
    bool named;
    const char* link_and_port;
};

handshake_wait_state wait_state;

void name_the_unanswered_wait() {
    std::string notice = std::string("Still waiting for the CD64 to answer the handshake after 5 "
                                     "s, on ") +
                         wait_state.link_and_port + " (driver " + port_access_driver_form() +
                         "): check that the CD64 is switched on and shows its PC-link screen, the "
                         "cable and the port. Ctrl-C stops.";
    std::fputs(wrap_words(notice, standard_output_columns()).c_str(), stdout);
    std::fflush(stdout);
}

// A driver still waiting inside one read for its device's first answer is
// in the same wait, seen from within the read.
void name_the_wait_when_due() {
    if (!wait_state.named &&
        monotonic_milliseconds() - wait_state.started >= NOTICE_AFTER_MILLISECONDS) {
        name_the_unanswered_wait();
        wait_state.named = true;
    }
}

} // namespace

void handshake_wait_begin(const char* link_and_port) {
    std::fflush(stdout);
    wait_state = {.started = monotonic_milliseconds(),
                  .calls_since_clock = 0,
                  .pausing = false,
                  .named = false,
                  .link_and_port = link_and_port};
    set_port_waiting_notice(name_the_wait_when_due);
}

void handshake_wait_pace() {
    if (!wait_state.pausing && ++wait_state.calls_since_clock < CALLS_BETWEEN_CLOCK_READS)
        return;
    wait_state.calls_since_clock = 0;
    uint64_t waited = monotonic_milliseconds() - wait_state.started;
    if (waited >= NOTICE_AFTER_MILLISECONDS && !wait_state.named) {
        name_the_unanswered_wait();
        wait_state.named = true;
    }
    if (waited >= BACK_TO_BACK_MILLISECONDS) {
        wait_state.pausing = true;
        wait_milliseconds(PAUSE_MILLISECONDS);
    }
}
