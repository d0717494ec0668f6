// The executable of one link variant; CD64_LINK_VARIANT is set by the build.

#include "job/run_job.h"
#include "platform/port_io.h"
#include "platform/program_start.h"

int main(int argc, char** argv) {
    start_program();
    const link_operations* link = link_operations_for(CD64_LINK_VARIANT);
    if (!link)
        return 1;
    // Leaving through end_program flushes and runs the exit handlers the
    // same way on every road.
    end_program(run_job(*link, argc, argv));
}
