// SPDX-License-Identifier: GPL-3.0-or-later
// The end of a run, inside a call that carries out several (run_to_end) or
// as the end of the process.

#include "platform/program_end.h"

#include <cstdio>
#include <cstdlib>

#include "platform/port_io.h"

namespace {

// A run registers the driver's close and the job's release.
constexpr int MAX_HANDLERS = 8;
void (*handlers[MAX_HANDLERS])();
int handler_count = 0;
bool in_run = false;

// What end_program throws back to run_to_end: the run's status.
struct run_ended {
    int status;
};

void run_handlers() {
    while (handler_count > 0)
        handlers[--handler_count]();
    std::fflush(stdout);
}

} // namespace

void at_program_end(void (*handler)()) {
    // More handlers than a run registers is a fault of the program, not the
    // user's: the end it asks for could never be kept.
    if (handler_count == MAX_HANDLERS)
        std::abort();
    handlers[handler_count++] = handler;
}

void end_program(int status) {
    std::fflush(stdout);
    if (in_run)
        throw run_ended{status};
    run_handlers();
    std::exit(status);
}

int run_to_end(int (*body)(void* context), void* context) {
    int status = 0;
    in_run = true;
    try {
        status = body(context);
    } catch (const run_ended& end) {
        status = end.status;
    }
    // A handler that ends the run once more (a driver that loses its device
    // while it lets go of it) gives the run its status, and the handlers
    // registered before it still run, as the C library's exit has it.
    while (handler_count > 0) {
        try {
            handlers[--handler_count]();
        } catch (const run_ended& end) {
            status = end.status;
        }
    }
    std::fflush(stdout);
    in_run = false;
    return status;
}
