// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a run ends: end_program (platform/port_io.h) flushes standard output
// and runs the handlers registered here, the last registered first, on every
// road out of the run.
//
// A run is one call of run_to_end: a transfer in a program that may carry out
// several (cd64_transfer). end_program inside it, at any depth, unwinds back
// to run_to_end, which runs the run's handlers and returns the status: the
// process goes on. Outside a run, end_program runs the handlers and leaves
// the process with the status, as the C library's exit.

// Registers a handler for the end of the run. Each handler is registered
// once per run; the job's is registered after the driver's, so that the
// job's files are settled before the device goes.
void at_program_end(void (*handler)());

// Runs body(context) as one run and returns its status: what body returned,
// or what end_program was given inside it. Either way the run's handlers
// have run, and none is left registered. Runs do not nest.
int run_to_end(int (*body)(void* context), void* context);
