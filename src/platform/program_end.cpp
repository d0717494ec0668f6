// The program's end in the programs themselves: the C library's exit, whose
// handlers also run when main returns.

#include "platform/program_end.h"

#include <cstdio>
#include <cstdlib>

#include "platform/port_io.h"

void at_program_end(void (*handler)()) {
    std::atexit(handler);
}

void end_program(int status) {
    std::fflush(stdout);
    std::exit(status);
}
