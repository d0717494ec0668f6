#pragma once
// How the program ends: end_program (platform/port_io.h) flushes standard
// output and runs the handlers registered here, the last registered first,
// on every road out of the run. A fuzz build links an end of its own in place
// of program_end.cpp, so that one process can carry out many runs.

// Registers a handler for the end of the run. Each handler is registered
// once per run; the job's is registered after the driver's, so that the
// job's files are settled before the device goes.
void at_program_end(void (*handler)());
