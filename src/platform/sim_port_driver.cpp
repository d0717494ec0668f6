// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated CD64, in this process, its state kept in a folder. The
// registers the link claims tell which front end the device shows: a link
// with a control register is the parallel port's, else the card's.

#include <cstdio>
#include <string>

#include "platform/port_driver.h"
#include "platform/port_io.h"
#include "sim/sim_device.h"

namespace {

sim_device* device = nullptr;

// A PC-side access the device did not expect is a fault of this program, not
// of the user's job, and so is a device that fails on its own: say so on
// standard error and end with a status of its own.
constexpr int SIM_FAILURE_STATUS = 3;

void on_failure(void*, sim_failure kind, const char* what) {
    std::fflush(stdout);
    if (kind == sim_failure::unexpected_access)
        std::fprintf(stderr, "cd64: the simulated CD64 saw an access it did not expect: %s\n",
                     what);
    else
        std::fprintf(stderr, "cd64: the simulated CD64 failed: %s\n", what);
    end_program(SIM_FAILURE_STATUS);
}

int sim_open(const char* dir, const port_claim* claims, int count) {
    std::string error;
    device = sim_device_open(
        dir, claims_parallel_port(claims, count) ? sim_link::parallel_port : sim_link::card,
        on_failure, nullptr, error);
    if (!device) {
        std::printf("\nCould not open the simulated CD64 in %s: %s\n", dir, error.c_str());
        return 1;
    }
    return 0;
}

uint8_t sim_read(uint16_t port) {
    return sim_device_read_port(device, port);
}

void sim_write(uint16_t port, uint8_t value) {
    sim_device_write_port(device, port, value);
}

// The device keeps no clock, but the wait is real, as it is on the hardware
// and behind a port server: a program that pauses takes as little of a core.
void sim_wait(unsigned milliseconds) {
    sleep_milliseconds(milliseconds);
    sim_device_wait(device, milliseconds);
}

void sim_close() {
    if (device)
        sim_device_close(device);
    device = nullptr;
}

} // namespace

const port_driver sim_port_driver = {
    .prefix = "sim",
    .argument = ARGUMENT_REQUIRED,
    .form = "sim:DIR",
    .help = "the simulated CD64 kept in the folder DIR",
    .reaches_hardware = false,
    .opens_with_privilege = false,
    .open = sim_open,
    .read = sim_read,
    .write = sim_write,
    .wait = sim_wait,
    .close = sim_close,
};
