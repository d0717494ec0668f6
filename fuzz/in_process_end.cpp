// SPDX-License-Identifier: GPL-3.0-or-later
#include "in_process_end.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "fuzz_scratch.h"
#include "platform/port_io.h"
#include "platform/program_end.h"

namespace {

// Carries a std::function through run_to_end's plain context pointer and keeps standard output in
// a file, whose path here stays empty until the first capture redirects the stream.
std::string output_path;

int run_function(void* context) {
    (*static_cast<const std::function<void()>*>(context))();
    property_broken("program end", "the run came back without ending through end_program");
}

} // namespace

int run_to_program_end(const std::function<void()>& body) {
    // The const cast only fits the void pointer; run_function restores const before calling.
    return run_to_end(run_function, const_cast<std::function<void()>*>(&body));
}

void begin_capturing_output() {
    if (output_path.empty()) {
        output_path = scratch_path("stdout");
        if (!std::freopen(output_path.c_str(), "w+", stdout))
            property_broken("program end", "cannot send standard output to " + output_path);
    }
    std::fflush(stdout);
    std::rewind(stdout);
    // Flushing first keeps old buffered text out of the emptied file, and rewinding stops new
    // output from starting past a gap.
    if (ftruncate(fileno(stdout), 0) != 0)
        property_broken("program end", "cannot empty " + output_path);
}

std::string captured_output() {
    std::fflush(stdout);
    byte_string bytes;
    read_bytes(output_path, bytes);
    return std::string(bytes.begin(), bytes.end());
}
