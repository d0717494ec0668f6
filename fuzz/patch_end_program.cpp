// SPDX-License-Identifier: GPL-3.0-or-later
// The fuzz build's end of the program. The fuzzer calls the entry points
// only with patches their checks have accepted, so none of them may end the
// run: if one does, that is a finding.

#include <cstdio>
#include <cstdlib>

#include "platform/port_io.h"

void end_program(int status) {
    std::fflush(stdout);
    std::fprintf(stderr, "patch input: an accepted patch ended the run with status %d\n", status);
    std::abort();
}
