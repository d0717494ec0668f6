// SPDX-License-Identifier: GPL-3.0-or-later
// cd64-lpt whose kernel ppdev is the fake one, backed by the simulated CD64
// on a parallel port in the folder CD64_FAKE_PPDEV_DEVICE: the whole build
// run as a program, every register access going through the real ppdev
// driver's translation into ioctls and back into register values. Run it
// with CD64_IO=ppdev. With CD64_FAKE_PPDEV_REPORT naming a file, the fake
// writes there when the port is released and closed, by whatever road.

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>

#include "fake_ppdev.h"
#include "job/link_variant.h"
#include "job/run_job.h"
#include "platform/port_io.h"
#include "platform/program_start.h"
#include "sim/sim_device.h"

namespace {

sim_device* device = nullptr;

void on_failure(void*, sim_failure, const char* what) {
    std::fflush(stdout);
    std::fprintf(stderr, "cd64: the simulated CD64 saw an access it did not expect: %s\n", what);
    end_program(3);
}

uint8_t read_data(void*) {
    return sim_device_read_port(device, sim_lpt_data_port);
}
uint8_t read_status(void*) {
    return sim_device_read_port(device, sim_lpt_status_port);
}
void write_data(void*, uint8_t value) {
    sim_device_write_port(device, sim_lpt_data_port, value);
}
void write_control(void*, uint8_t value) {
    sim_device_write_port(device, sim_lpt_control_port, value);
}
// The kernel's claim of an ECP port puts it into PS/2 mode.
void claimed(void*) {
    sim_device_write_port(device, sim_lpt_ecr_port, 0x34);
}

const ppdev_backend simulated_port = {read_data,     read_status, write_data,
                                      write_control, claimed,     nullptr};

void close_device() {
    sim_device_close(device);
}

} // namespace

int main(int argc, char** argv) {
    start_program();
    const char* dir = std::getenv("CD64_FAKE_PPDEV_DEVICE");
    std::string error;
    device =
        dir ? sim_device_open(dir, sim_link::parallel_port, on_failure, nullptr, error) : nullptr;
    if (!device) {
        std::fprintf(stderr, "no simulated CD64 behind the fake ppdev: %s\n", error.c_str());
        return 2;
    }
    // Registered first, so it runs last: after the driver has let the port go.
    std::atexit(close_device);
    install_fake_ppdev(&simulated_port);
    if (const char* report = std::getenv("CD64_FAKE_PPDEV_REPORT")) {
        ppdev.record_calls = false;
        ppdev.report_fd = ::open(report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    end_program(run_job(operations_of_link<LINK_LPT>(), argc, argv));
}
