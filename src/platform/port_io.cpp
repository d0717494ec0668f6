// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/port_io.h"

#include <cstdio>
#include <cstdlib>

#include "platform/port_driver.h"
#include "platform/privilege_drop.h"
#include "platform/program_end.h"

namespace {

// Selects one port driver, opens it and passes the later port accesses and waits on to it.
// port_access_open takes the override first, then the chosen form, then CD64_IO, and sets
// active_driver only once the open and the privilege drop have succeeded. port_read, port_write
// and wait_milliseconds go straight through that pointer, so the open must come first.
const port_driver* override_driver = nullptr;
const port_driver* active_driver = nullptr;
const char* active_driver_form = "";
const char* chosen_form = nullptr;
void (*waiting_notice)() = nullptr;

// The driver's close runs after the job's exit handler, which is registered
// later and so runs first: the job's files are settled before the device goes.
void close_active_driver() {
    if (active_driver)
        active_driver->close();
    active_driver = nullptr;
    active_driver_form = "";
}

} // namespace

void port_driver_override(const port_driver* driver) {
    override_driver = driver;
}

void port_access_choose(const char* form) {
    // Only the pointer is kept, and active_driver_form may come to share it, so the text must
    // outlive the driver's use.
    chosen_form = form;
}

void port_access_open(const port_claim* claims, int count) {
    const char* argument = "";
    const port_driver* driver = override_driver;
    const char* form = driver ? driver->prefix : "direct";
    if (!driver) {
        const char* cd64_io = chosen_form ? chosen_form : std::getenv("CD64_IO");
        // An unset or empty value keeps "direct", the driver port_driver_for picks for it.
        if (cd64_io && *cd64_io)
            form = cd64_io;
        driver = port_driver_for(cd64_io, &argument);
        if (!driver) {
            std::printf("\nCD64_IO=%s is not a way to reach the ports. Use one of:\n", cd64_io);
            print_port_driver_list();
            end_program(1);
        }
    }
    // Port access, once granted, outlives the privilege that granted it.
    if (!driver->opens_with_privilege && drop_privileges_for_good() != 0)
        end_program(1);
    if (driver->open(argument, claims, count) != 0) {
        // close_active_driver is not registered yet, so a failed open has to be cleaned up here.
        driver->close();
        end_program(1);
    }
    // This driver needed the privilege to open, so the drop can only follow.
    if (driver->opens_with_privilege && drop_privileges_for_good() != 0) {
        driver->close();
        end_program(1);
    }
    active_driver = driver;
    active_driver_form = form;
    at_program_end(close_active_driver);
}

const char* port_access_driver_form() {
    return active_driver_form;
}

uint8_t port_read(uint16_t port) {
    return active_driver->read(port);
}

void port_write(uint16_t port, uint8_t value) {
    active_driver->write(port, value);
}

void wait_milliseconds(unsigned milliseconds) {
    active_driver->wait(milliseconds);
}

void set_port_waiting_notice(void (*notice)()) {
    waiting_notice = notice;
}

void port_waiting() {
    if (waiting_notice)
        waiting_notice();
}
