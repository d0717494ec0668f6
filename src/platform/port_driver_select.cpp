#include <cstdio>
#include <cstring>

#include "platform/port_driver.h"

namespace {

const port_driver* const port_drivers[] = {
    &direct_port_driver,
    &sim_port_driver,
    &socket_port_driver,
};

} // namespace

port_driver_list all_port_drivers() {
    return {port_drivers, static_cast<int>(sizeof port_drivers / sizeof port_drivers[0])};
}

const port_driver* port_driver_for(const char* cd64_io, const char** argument) {
    *argument = "";
    if (!cd64_io || !*cd64_io)
        return &direct_port_driver;
    for (const port_driver* driver : port_drivers) {
        size_t length = std::strlen(driver->prefix);
        if (driver->takes_argument) {
            if (std::strncmp(cd64_io, driver->prefix, length) == 0 && cd64_io[length] != '\0') {
                *argument = cd64_io + length;
                return driver;
            }
        } else if (std::strcmp(cd64_io, driver->prefix) == 0) {
            return driver;
        }
    }
    return nullptr;
}

void print_port_driver_list() {
    for (const port_driver* driver : port_drivers)
        std::printf("  %-12s %s\n", driver->form, driver->help);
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
