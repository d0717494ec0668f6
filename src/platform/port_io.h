#pragma once
// The seam between the program and the machine it runs on. Everything above
// src/platform reaches the hardware only through these five calls.

#include <cstdint>

// Gains access to exactly these I/O ports through the driver that CD64_IO
// names (see port_driver.h). On failure prints why, with a hint, and ends
// the program with status 1. Call once, before any other port access.
void port_access_open(const uint16_t* ports, int count);

// One byte from / to an I/O port, in program order.
uint8_t port_read(uint16_t port);
void port_write(uint16_t port, uint8_t value);

// Waits the given number of whole milliseconds.
void wait_milliseconds(unsigned milliseconds);

// Ends the program with this status: flushes standard output, then runs the
// registered exit handlers (the job's release, the driver's close).
[[noreturn]] void end_program(int status);
