#include <cstring>

#include "platform/port_driver.h"

namespace {

struct driver_form {
    const char* prefix; // matched against the start of CD64_IO
    bool takes_argument;
    const port_driver* driver;
};

const driver_form driver_forms[] = {
    {"direct", false, &direct_port_driver},
    {"sim:", true, &sim_port_driver},
    {"socket:", true, &socket_port_driver},
};

} // namespace

const port_driver* port_driver_for(const char* cd64_io, const char** argument) {
    *argument = "";
    if (!cd64_io || !*cd64_io)
        return &direct_port_driver;
    for (const driver_form& form : driver_forms) {
        size_t length = std::strlen(form.prefix);
        if (form.takes_argument) {
            if (std::strncmp(cd64_io, form.prefix, length) == 0 && cd64_io[length] != '\0') {
                *argument = cd64_io + length;
                return form.driver;
            }
        } else if (std::strcmp(cd64_io, form.prefix) == 0) {
            return form.driver;
        }
    }
    return nullptr;
}
