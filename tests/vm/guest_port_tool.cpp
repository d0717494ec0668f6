// SPDX-License-Identifier: GPL-3.0-or-later
// Runs in the test's QEMU guest, as root, around the programs under test:
//   guest_port_tool attach N   hand the port at 0x378 to the device of case N
//   guest_port_tool detach     back to the register model in qemu_port_bridge
//   guest_port_tool claim DEV  claim DEV exclusively and let it go at once:
//                              status 0 when nothing else holds it
//   guest_port_tool hold DEV   claim DEV exclusively, say "held" and keep it
//                              until a signal ends the program
//   guest_port_tool run PROG [ARG...]
//                              PROG with SIGINT and SIGQUIT as the kernel
//                              gives them: a shell without job control
//                              ignores both in what it starts in the background
// attach first leaves 0x378 as the program under test finds it on a machine
// where nothing else used the port: claimed and released once through ppdev
// (so the control register holds what a claim writes) and the data register
// at 0xFF. Then it writes the command to the data register of the second
// port at 0x2E0, which the bridge reads; detach writes only that.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <linux/ppdev.h>
#include <sys/io.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr unsigned short port_data = 0x378;
constexpr unsigned short marker_port = 0x2E0;
constexpr unsigned char no_command = 0xFF;
constexpr unsigned char detach_command = 0x00;

int mark(unsigned char command) {
    if (ioperm(marker_port, 1, 1) != 0) {
        std::printf("guest_port_tool: ioperm(0x%X): %s\n", marker_port, std::strerror(errno));
        return 1;
    }
    // QEMU passes on a data write only when it changes the register.
    for (unsigned char byte :
         {no_command, static_cast<unsigned char>('C'), static_cast<unsigned char>('D'), command})
        outb(byte, marker_port);
    return 0;
}

int claim(const char* device, bool hold);

int attach(unsigned char command) {
    if (access("/dev/parport0", F_OK) == 0 && claim("/dev/parport0", false) != 0)
        return 1;
    if (ioperm(port_data, 1, 1) != 0) {
        std::printf("guest_port_tool: ioperm(0x%X): %s\n", port_data, std::strerror(errno));
        return 1;
    }
    outb(0xFF, port_data);
    return mark(command);
}

int claim(const char* device, bool hold) {
    int fd = open(device, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::printf("guest_port_tool: open %s: %s\n", device, std::strerror(errno));
        return 1;
    }
    if (ioctl(fd, PPEXCL) != 0 || ioctl(fd, PPCLAIM) != 0) {
        std::printf("guest_port_tool: claim %s: %s\n", device, std::strerror(errno));
        return 1;
    }
    if (hold) {
        std::printf("held\n");
        std::fflush(stdout);
        for (;;)
            pause();
    }
    ioctl(fd, PPRELEASE);
    close(fd);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "attach") == 0) {
        int number = std::atoi(argv[2]);
        if (number < 1 || number > 66)
            return 2;
        return attach(static_cast<unsigned char>(number));
    }
    if (argc == 2 && std::strcmp(argv[1], "detach") == 0)
        return mark(detach_command);
    if (argc == 3 && std::strcmp(argv[1], "claim") == 0)
        return claim(argv[2], false);
    if (argc == 3 && std::strcmp(argv[1], "hold") == 0)
        return claim(argv[2], true);
    if (argc >= 3 && std::strcmp(argv[1], "run") == 0) {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGQUIT, SIG_DFL);
        execv(argv[2], argv + 2);
        std::printf("guest_port_tool: %s: %s\n", argv[2], std::strerror(errno));
        return 127;
    }
    std::fprintf(stderr,
                 "usage: guest_port_tool attach N | detach | claim DEV | hold DEV | run PROG...\n");
    return 2;
}
