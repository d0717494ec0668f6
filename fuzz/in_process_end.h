// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a fuzz target that carries out many runs in one process needs around
// them: a run of its own ended through end_program (platform/program_end.h's
// run_to_end), the output of each run, and a build's command line run as
// main runs it.

#include <functional>
#include <string>
#include <vector>

// Runs body, which ends the run through end_program (as main does, or from
// deep inside). Returns the status it ended with.
int run_to_program_end(const std::function<void()>& body);

// Standard output goes to a file in the scratch folder from the first call
// on; each call empties it. captured_output is what was printed since.
void begin_capturing_output();
std::string captured_output();

struct link_operations;

// One run of a build, as main carries it out after start-up, with args after
// the program's name; returns its exit status. The port driver is whichever
// port_driver_override set, else CD64_IO's.
int run_build_in_process(const link_operations& link, const std::vector<std::string>& args);
