// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs of cd64_bench_tool in a process of its own: how long it took from
// start to end, the peak of its resident memory as it reports it, and the
// port accesses it made.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct tool_run {
    double seconds;
    double peak_rss_bytes;
    uint64_t port_reads;
    uint64_t port_writes;
};

// Starts a program (arguments[0] its path) with its standard output and
// error into out_stem.out and out_stem.err; ends the benchmark run when it
// cannot be started.
pid_t start_program(const std::vector<std::string>& arguments, const std::string& out_stem);

// Its exit status once it has ended (128 + the signal that ended it).
int wait_program(pid_t pid);

// Runs the tool with arguments (the build's name first), its standard
// output and error into files beside out_stem. Ends the benchmark run with
// a message when the tool does not end with status 0 and "Done!" (or
// nothing, for a port loop) as its last line.
tool_run run_tool(const std::vector<std::string>& arguments, const std::string& out_stem,
                  bool expect_done);
