// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A way of reaching I/O ports. Each driver fills in every member; the
// contract of each member is written here once. Every driver there is
// stands in one table (port_driver_select.cpp): CD64_IO is matched against
// it, and every list of drivers shown to a user is made from it.

#include <cstdint>

#include "platform/port_io.h"

enum driver_argument : uint8_t {
    ARGUMENT_NONE,     // "direct"
    ARGUMENT_REQUIRED, // "sim:DIR"
    ARGUMENT_OPTIONAL, // "ppdev" or "ppdev:DEVICE"
};

struct port_driver {
    // How CD64_IO names it: its name ("direct", "sim"), and whether a colon
    // and text follow the name (a folder, a socket path, a device): never,
    // always, or as the user likes.
    const char* prefix;
    driver_argument argument;

    // The form as a user writes it ("sim:DIR") and one line of what it
    // reaches, for lists of drivers.
    const char* form;
    const char* help;

    // Whether it reaches a real CD64. A user told that the hardware cannot
    // be reached is pointed to the drivers that do not.
    bool reaches_hardware;

    // Whether open needs the privilege the program may have been installed
    // with (set-user-ID root, CAP_SYS_RAWIO). It is given up for good right
    // after such an open, and before the open of any other driver, so that
    // no file or socket is ever reached with it.
    bool opens_with_privilege;

    // Gains access to exactly the registers claimed. argument is what follows
    // the driver's prefix in CD64_IO ("" when it takes none). Returns 0 on
    // success, or 1 after printing to standard output what went wrong and
    // what would help.
    int (*open)(const char* argument, const port_claim* claims, int count);

    // Reads one byte from a port. A driver that loses its device prints why
    // and ends the program with status 1.
    uint8_t (*read)(uint16_t port);

    // Writes one byte to a port; same failure rule as read.
    void (*write)(uint16_t port, uint8_t value);

    // Waits whole milliseconds, in order with the port accesses around it.
    void (*wait)(unsigned milliseconds);

    // Releases the ports and whatever the driver holds. Runs once, at exit,
    // after the job's own exit handler. May be called when open failed.
    void (*close)();
};

extern const port_driver direct_port_driver;
extern const port_driver sim_port_driver;
extern const port_driver socket_port_driver;
extern const port_driver ppdev_port_driver;

// The drivers, in the order they are listed to a user.
struct port_driver_list {
    const port_driver* const* drivers;
    int count;
};
port_driver_list all_port_drivers();

// Picks the driver for a CD64_IO value (null or empty: direct) and sets
// *argument to the text after its prefix. Returns null for an unknown form.
const port_driver* port_driver_for(const char* cd64_io, const char** argument);

// Prints one line per driver: its form and what it reaches.
void print_port_driver_list();

// Prints "CD64_IO=A or CD64_IO=B", the forms that need no hardware.
void print_forms_without_hardware();

// What drivers share: whether a link's registers are a parallel port's (it
// claims a control register; the card has none), and a wait of whole
// milliseconds in this process that a signal cannot cut short.
bool claims_parallel_port(const port_claim* claims, int count);
void sleep_milliseconds(unsigned milliseconds);

// Tests put a driver of their own in place of the one CD64_IO names;
// port_access_open then opens that one. Pass null to go back.
void port_driver_override(const port_driver* driver);
