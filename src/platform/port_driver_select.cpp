// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <cstring>

#include "platform/port_driver.h"

namespace {

// Matches a CD64_IO value against one table of drivers, and prints the lists for users from that
// same table. port_driver_for tries the entries in order through names_driver, which also finds
// where the argument starts, so an entry added here becomes both selectable and listed.
const port_driver* const port_drivers[] = {
    &direct_port_driver,
    &sim_port_driver,
    &socket_port_driver,
    &ppdev_port_driver,
};

// name, or name:TEXT with TEXT not empty; *argument is the TEXT, or "".
bool names_driver(const char* cd64_io, const port_driver& driver, const char** argument) {
    size_t length = std::strlen(driver.prefix);
    if (std::strncmp(cd64_io, driver.prefix, length) != 0)
        return false;
    const char* rest = cd64_io + length;
    // With the bare prefix *argument is left alone; port_driver_for has already made it empty.
    if (*rest == '\0')
        return driver.argument != ARGUMENT_REQUIRED;
    // The prefix test also lets longer words through: "ppdev2" gets this far and fails at the '2',
    // and "ppdev:" fails for its empty text.
    if (*rest != ':' || rest[1] == '\0' || driver.argument == ARGUMENT_NONE)
        return false;
    *argument = rest + 1;
    return true;
}

} // namespace

port_driver_list all_port_drivers() {
    return {port_drivers, static_cast<int>(sizeof port_drivers / sizeof port_drivers[0])};
}

const port_driver* port_driver_for(const char* cd64_io, const char** argument) {
    *argument = "";
    if (!cd64_io || !*cd64_io)
        return &direct_port_driver;
    for (const port_driver* driver : port_drivers)
        if (names_driver(cd64_io, *driver, argument))
            return driver;
    *argument = "";
    return nullptr;
}

void print_port_driver_list() {
    for (const port_driver* driver : port_drivers)
        std::printf("  %-16s %s\n", driver->form, driver->help);
}

void print_forms_without_hardware() {
    const char* separator = "";
    for (const port_driver* driver : port_drivers) {
        if (driver->reaches_hardware)
            continue;
        std::printf("%sCD64_IO=%s", separator, driver->form);
        separator = " or ";
    }
}
