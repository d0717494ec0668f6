// SPDX-License-Identifier: GPL-3.0-or-later
// The executable of one link variant; CD64_LINK_VARIANT is set by the build.

#include "job/link_variant.h"
#include "job/run_job.h"
#include "platform/port_io.h"
#include "platform/program_start.h"

int main(int argc, char** argv) {
    start_program();
    // Leaving through end_program flushes and runs the exit handlers the
    // same way on every road.
    end_program(run_job(operations_of_link<CD64_LINK_VARIANT>(), argc, argv));
}
