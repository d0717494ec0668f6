#include "in_process_end.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "fuzz_scratch.h"
#include "platform/port_io.h"
#include "platform/program_end.h"

namespace {

// A run registers the job's release and the driver's close.
constexpr int MAX_HANDLERS = 8;
void (*handlers[MAX_HANDLERS])();
int handler_count = 0;
bool ending = false;

std::string output_path;

} // namespace

void at_program_end(void (*handler)()) {
    if (handler_count == MAX_HANDLERS)
        property_broken("program end", "more end handlers registered in one run than " +
                                           std::to_string(MAX_HANDLERS));
    handlers[handler_count++] = handler;
}

void end_program(int status) {
    std::fflush(stdout);
    if (ending)
        property_broken("program end", "a handler at the end of the run ended it once more");
    ending = true;
    while (handler_count > 0)
        handlers[--handler_count]();
    ending = false;
    std::fflush(stdout);
    throw program_ended{status};
}

int run_to_program_end(const std::function<void()>& body) {
    try {
        body();
    } catch (const program_ended& end) {
        return end.status;
    }
    property_broken("program end", "the run came back without ending through end_program");
}

void begin_capturing_output() {
    if (output_path.empty()) {
        output_path = scratch_path("stdout");
        if (!std::freopen(output_path.c_str(), "w+", stdout))
            property_broken("program end", "cannot send standard output to " + output_path);
    }
    std::fflush(stdout);
    std::rewind(stdout);
    if (ftruncate(fileno(stdout), 0) != 0)
        property_broken("program end", "cannot empty " + output_path);
}

std::string captured_output() {
    std::fflush(stdout);
    byte_string bytes;
    read_bytes(output_path, bytes);
    return std::string(bytes.begin(), bytes.end());
}
