// SPDX-License-Identifier: GPL-3.0-or-later
// The PC's parallel port through Linux's ppdev driver: /dev/parportN, which
// the `lp` group may use without root, and which reaches parallel ports on
// PCI and PCIe cards wherever their registers sit.
//
// ppdev gives no access to registers by address: the link's registers are
// served by the role it claimed them for. Data is read and written with
// PPRDATA/PPWDATA, status read with PPRSTATUS, and a control-register value
// becomes two calls, because the kernel masks the direction bit (5) out of
// PPWCONTROL: STROBE, AUTOFEED, INIT and SELECT IN go by PPWCONTROL, the
// direction only by PPDATADIR, and only when it changes. The order of the
// two matters: the PC must never drive the data lines while AUTOFEED asks
// the CD64 to drive them. Into 0x26 the lines turn to input first, then
// AUTOFEED is asserted; out of 0x26 into 0x04 AUTOFEED is released first,
// then the lines are driven. Either way the register passes 0x24.
//
// There is no ECR either: the kernel itself puts an ECP port into PS/2 mode
// when it is claimed. The link's ECR read is answered with a value in that
// mode, its write is checked for asking that mode, and the port's own modes
// are checked at open for the bidirectional byte mode the link needs.
//
// Risks: the port is claimed exclusively for the run, so a printer on it
// stops until the run ends; it is released at exit by every road, a signal
// included.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/port_driver.h"
#include "platform/port_io.h"
#include "platform/ppdev_calls.h"
#include "platform/signal_cleanup.h"

namespace {

constexpr const char* DEFAULT_DEVICE = "/dev/parport0";

// Control bits the kernel takes by PPWCONTROL, and the direction bit it masks.
constexpr uint8_t CONTROL_LINES = 0x0F;
constexpr uint8_t CONTROL_INPUT = 0x20;
// What the ECR of an ECP port in PS/2 mode reads: mode 001, error interrupt
// off, service interrupt off.
constexpr uint8_t ECR_IN_PS2_MODE = 0x34;
constexpr uint8_t ECR_MODE_MASK = 0xE0;
constexpr uint8_t ECR_MODE_PS2 = 0x20;

int kernel_open(const char* path) {
    return ::open(path, O_RDWR | O_CLOEXEC);
}
int kernel_control(int fd, unsigned long request, void* argument) {
    return ::ioctl(fd, request, argument);
}
int kernel_close(int fd) {
    return ::close(fd);
}

const ppdev_calls kernel_calls = {kernel_open, kernel_control, kernel_close};
const ppdev_calls* calls = &kernel_calls;

// The registers the link claimed, by port number.
struct claimed_register {
    uint16_t port;
    port_role role;
};
claimed_register registers[4];
int register_count = 0;

const char* device_path = DEFAULT_DEVICE;
// Read by the signal cleanup, which may interrupt any access.
volatile int device = -1;
volatile bool claimed = false;
// The direction the kernel has set; unknown until the first control write.
int direction = -1;

[[noreturn]] void device_lost(const char* what) {
    int error = errno;
    std::printf("\nThe parallel port %s stopped working (%s: %s)!\n", device_path, what,
                std::strerror(error));
    end_program(1);
}

void call(unsigned long request, void* argument, const char* what) {
    if (calls->control(device, request, argument) != 0)
        device_lost(what);
}

bool find_role(uint16_t port, port_role* role) {
    for (int i = 0; i < register_count; ++i) {
        if (registers[i].port == port) {
            *role = registers[i].role;
            return true;
        }
    }
    return false;
}

[[noreturn]] void unclaimed_port(const char* access, uint16_t port) {
    std::printf("\nThe link %s port 0x%X, which it did not claim from ppdev.\n", access, port);
    end_program(1);
}

void explain_open_failure(int error) {
    std::printf("\nCould not open the parallel port %s: %s.\n", device_path, std::strerror(error));
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        std::printf("There is no such parallel port device. The kernel makes /dev/parportN when "
                    "the parport_pc and ppdev modules are loaded (modprobe parport_pc ppdev); "
                    "the ports it found are listed in /proc/sys/dev/parport, and dmesg tells "
                    "of a card it could not set up.\n");
        break;
    case EACCES:
    case EPERM:
        std::printf("The device belongs to the lp group: add your user to it (usermod -aG lp "
                    "USER, then log in again), or give access with a udev rule for "
                    "/dev/parport*.\n");
        break;
    default:
        break;
    }
}

void explain_claim_failure(int error) {
    std::printf("\nCould not claim the parallel port %s for this run alone: %s.\n", device_path,
                std::strerror(error));
    if (error == ENXIO || error == EBUSY)
        std::printf("Another driver is using the port, most often the printer driver lp: unload "
                    "it (rmmod lp) or keep it from loading (blacklist lp), then try again.\n");
}

// At exit, and from the signal cleanup: ioctl and close only, which a
// signal handler may call. A port left claimed would stay unusable to every
// other program until this one's descriptor went.
void close_device() {
    int fd = device;
    if (fd < 0)
        return;
    if (claimed)
        calls->control(fd, PPRELEASE, nullptr);
    claimed = false;
    calls->close(fd);
    device = -1;
}

void let_the_port_go() {
    set_signal_cleanup(CLEANUP_PORT_DRIVER, nullptr);
    close_device();
}

int ppdev_open(const char* argument, const port_claim* claims, int count) {
    if (!claims_parallel_port(claims, count)) {
        std::printf("\nCD64_IO=ppdev reaches a parallel port, and the Comms Link card is not one: "
                    "use CD64_IO=direct for the card.\n");
        return 1;
    }
    register_count = 0;
    for (int i = 0; i < count && i < 4; ++i)
        registers[register_count++] = {claims[i].port, claims[i].role};
    device_path = argument && *argument ? argument : DEFAULT_DEVICE;
    direction = -1;

    device = calls->open(device_path);
    if (device < 0) {
        explain_open_failure(errno);
        return 1;
    }
    // Shared, the port could be handed to a printer in the middle of a ROM.
    if (calls->control(device, PPEXCL, nullptr) != 0 ||
        calls->control(device, PPCLAIM, nullptr) != 0) {
        explain_claim_failure(errno);
        return 1;
    }
    claimed = true;
    set_signal_cleanup(CLEANUP_PORT_DRIVER, close_device);
    unsigned int modes = 0;
    if (calls->control(device, PPGETMODES, &modes) != 0) {
        std::printf("\nCould not ask the parallel port %s what it can do: %s.\n", device_path,
                    std::strerror(errno));
        return 1;
    }
    if (!(modes & PARPORT_MODE_TRISTATE)) {
        std::printf("\nThe parallel port %s cannot turn its data lines round (no bidirectional "
                    "byte mode), which the CD64 needs. Set the port to PS/2, bidirectional, ECP "
                    "or EPP mode in the BIOS setup, or use another port.\n",
                    device_path);
        return 1;
    }
    return 0;
}

uint8_t ppdev_read(uint16_t port) {
    port_role role;
    if (!find_role(port, &role))
        unclaimed_port("read", port);
    unsigned char value = 0;
    switch (role) {
    case PORT_ROLE_DATA:
        call(PPRDATA, &value, "reading data");
        return value;
    case PORT_ROLE_STATUS:
        call(PPRSTATUS, &value, "reading status");
        return value;
    case PORT_ROLE_EXTENDED_CONTROL:
        return ECR_IN_PS2_MODE;
    case PORT_ROLE_CONTROL:
        break;
    }
    call(PPRCONTROL, &value, "reading control");
    return value;
}

void set_direction(int input) {
    if (direction == input)
        return;
    call(PPDATADIR, &input, "turning the data lines");
    direction = input;
}

void write_control(uint8_t value) {
    int input = (value & CONTROL_INPUT) ? 1 : 0;
    unsigned char lines = value & CONTROL_LINES;
    // Lines to input before AUTOFEED asks the CD64 to drive them; AUTOFEED
    // released before the PC drives them again.
    if (input)
        set_direction(input);
    call(PPWCONTROL, &lines, "writing control");
    if (!input)
        set_direction(input);
}

void ppdev_write(uint16_t port, uint8_t value) {
    port_role role;
    if (!find_role(port, &role))
        unclaimed_port("wrote", port);
    switch (role) {
    case PORT_ROLE_DATA: {
        unsigned char byte = value;
        call(PPWDATA, &byte, "writing data");
        return;
    }
    case PORT_ROLE_CONTROL:
        write_control(value);
        return;
    case PORT_ROLE_EXTENDED_CONTROL:
        // The kernel keeps the port in PS/2 mode; no other mode can be had here.
        if ((value & ECR_MODE_MASK) != ECR_MODE_PS2) {
            std::printf("\nThe link asked for ECR mode 0x%02X of %s, which ppdev cannot set.\n",
                        value & ECR_MODE_MASK, device_path);
            end_program(1);
        }
        return;
    case PORT_ROLE_STATUS:
        break;
    }
    std::printf("\nThe link wrote the status port 0x%X of %s, which only reads.\n", port,
                device_path);
    end_program(1);
}

} // namespace

void ppdev_use_calls(const ppdev_calls* replacement) {
    calls = replacement ? replacement : &kernel_calls;
}

const port_driver ppdev_port_driver = {
    .prefix = "ppdev",
    .argument = ARGUMENT_OPTIONAL,
    .form = "ppdev[:DEVICE]",
    .help = "a parallel port through Linux's ppdev, /dev/parport0 unless named",
    .reaches_hardware = true,
    .opens_with_privilege = false,
    .open = ppdev_open,
    .read = ppdev_read,
    .write = ppdev_write,
    .wait = sleep_milliseconds,
    .close = let_the_port_go,
};
