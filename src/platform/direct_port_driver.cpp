// SPDX-License-Identifier: GPL-3.0-or-later
// The PC's own I/O ports, as the DOS original reached them: here through
// ioperm(2) for exactly the ports the link uses, then inb/outb.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/port_driver.h"

#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
#include <sys/io.h>
#define CD64_HAVE_PORT_IO 1
#else
#define CD64_HAVE_PORT_IO 0
#endif

namespace {

void print_port_list(const port_claim* claims, int count) {
    std::printf(count > 1 ? "s " : " ");
    for (int i = 0; i < count; ++i)
        std::printf("%s0x%X", i ? ", " : "", claims[i].port);
}

#if CD64_HAVE_PORT_IO
// What would help depends on why ioperm said no: a refusal can be lifted by
// privilege, a kernel without the call cannot be helped from here; a
// parallel port can also be had through ppdev, without either.
void print_direct_access_advice(int error, bool parallel_port) {
    switch (error) {
    case EPERM:
    case EACCES:
        std::printf("Port access needs root or the CAP_SYS_RAWIO capability; under Secure "
                    "Boot the kernel's lockdown refuses it even to root.\n");
        break;
    case ENOSYS:
        std::printf("This kernel has no ioperm: it was built without I/O port access, so no "
                    "privilege helps here.\n");
        break;
    default:
        break;
    }
    if (parallel_port)
        std::printf("CD64_IO=ppdev reaches the parallel port through /dev/parport0 instead, "
                    "with neither root nor ioperm.\n");
    std::printf("Without the hardware, ");
    print_forms_without_hardware();
    std::printf(" reach a simulated CD64 instead.\n");
}
#endif

int direct_open(const char*, const port_claim* claims, int count) {
#if CD64_HAVE_PORT_IO
    for (int i = 0; i < count; ++i) {
        if (ioperm(claims[i].port, 1, 1) != 0) {
            int error = errno;
            std::printf("\nCould not get access to I/O port");
            print_port_list(claims, count);
            std::printf(": %s.\n", std::strerror(error));
            print_direct_access_advice(error, claims_parallel_port(claims, count));
            return 1;
        }
    }
    return 0;
#else
    std::printf("\nThis build has no direct I/O port access (it needs x86 Linux) for port");
    print_port_list(claims, count);
    std::printf(".\nUse ");
    print_forms_without_hardware();
    std::printf(".\n");
    return 1;
#endif
}

uint8_t direct_read(uint16_t port) {
#if CD64_HAVE_PORT_IO
    return inb(port);
#else
    (void)port;
    return 0xFF;
#endif
}

void direct_write(uint16_t port, uint8_t value) {
#if CD64_HAVE_PORT_IO
    outb(value, port);
#else
    (void)port;
    (void)value;
#endif
}

void direct_close() {}

} // namespace

const port_driver direct_port_driver = {
    .prefix = "direct",
    .argument = ARGUMENT_NONE,
    .form = "direct",
    .help = "the PC's own I/O ports (the default)",
    .reaches_hardware = true,
    .opens_with_privilege = true,
    .open = direct_open,
    .read = direct_read,
    .write = direct_write,
    .wait = sleep_milliseconds,
    .close = direct_close,
};
