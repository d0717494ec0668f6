// SPDX-License-Identifier: GPL-3.0-or-later
// The tool as a user runs it, with the benchmark port in place of the one
// CD64_IO names, so that the benchmarks measure the tool's own work and
// memory and nothing of a device or a server. Started in a process of its
// own by the benchmarks:
//
//   cd64_bench_tool BUILD cd64-arguments...   the real program of that build
//   cd64_bench_tool BUILD --port-loop COUNT    only the port accesses that
//                                              BUILD makes to send COUNT bytes
//   cd64_bench_tool BUILD --through FORM cd64-arguments...
//                                              the real program of that build
//                                              through the driver a CD64_IO
//                                              FORM names (sim:DIR, socket:PATH)
//
// At exit it writes to standard error the counts of port reads and writes it
// made and the peak of its resident memory in bytes. The peak is the
// program's own, read from the system: a parent's rusage would also count
// the memory the child shared with it until it started this program.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench_builds.h"
#include "bench_port.h"
#include "job/run_job.h"
#include "platform/port_io.h"

namespace {

unsigned long long peak_resident_bytes() {
    FILE* status = std::fopen("/proc/self/status", "r");
    unsigned long long kib = 0;
    char line[256];
    while (status && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %llu kB", &kib) == 1)
            break;
    if (status)
        std::fclose(status);
    return kib * 1024;
}

void report_at_exit() {
    std::fprintf(stderr, "%llu %llu %llu\n",
                 static_cast<unsigned long long>(bench_port_counts.reads),
                 static_cast<unsigned long long>(bench_port_counts.writes), peak_resident_bytes());
}

} // namespace

int main(int argc, char** argv) {
    const bench_build* build = argc > 1 ? bench_build_named(argv[1]) : nullptr;
    if (!build) {
        std::fprintf(stderr, "usage: cd64_bench_tool BUILD (--port-loop COUNT | ARGUMENTS...)\n");
        return 2;
    }
    std::atexit(report_at_exit);
    port_driver_override(build->port);
    if (argc >= 4 && std::strcmp(argv[2], "--through") == 0) {
        const port_driver* through = counting_port_driver(argv[3]);
        if (!through) {
            std::fprintf(stderr, "cd64_bench_tool: no driver for %s\n", argv[3]);
            return 2;
        }
        port_driver_override(through);
        // The program's name stands where --through FORM was.
        argv[3] = argv[1];
        end_program(run_job(*build->link, argc - 3, argv + 3));
    }
    if (argc == 4 && std::strcmp(argv[2], "--port-loop") == 0) {
        build->open_ports();
        build->port_loop(std::strtoul(argv[3], nullptr, 10));
        end_program(0);
    }
    // argv[1] stands where the program's name would.
    end_program(run_job(*build->link, argc - 1, argv + 1));
}
