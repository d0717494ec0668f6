// The fuzz build's way out of a refusal: back to the case that caused it,
// so that one refused input does not end the whole fuzzing run.

#include <cstdio>
#include <cstdlib>

#include "patch_input.h"
#include "platform/port_io.h"

void end_program(int) {
    std::fflush(stdout);
    if (!patch_input_refusal)
        std::abort();
    std::longjmp(*patch_input_refusal, 1);
}
