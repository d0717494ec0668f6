// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded into qemu-system-x86_64 with LD_PRELOAD: the guest's parallel
// port, which QEMU in hardware mode (-chardev parallel) turns into ppdev
// ioctls on a file, is handed to a simulated CD64 behind `cd64-sim serve`.
//
// Two files stand in for /dev/parport devices:
// - CD64_VM_PORT, the port at 0x378. Until the guest attaches a case, a
//   register model here answers the BIOS and parport_pc's probe; attached,
//   every access goes to the port server of that case as one request.
// - CD64_VM_MARKER, a second port (0x2E0), whose data register takes the
//   guest's commands: 'C', 'D', then 0x00 to detach, or N (1 to 66) to
//   attach case N, whose server listens on CD64_VM_SOCKETS/N.sock. The BIOS
//   and parport_pc probe this port too, with other bytes. The last write
//   runs in QEMU's vCPU thread before the guest's OUT returns, so the switch
//   is in place when the next guest instruction runs.
//
// What QEMU does to the accesses: a data write equal to the last one it
// passed on, and a control write equal to its copy, never arrive; a control
// write that turns the data lines arrives as PPDATADIR then PPWCONTROL with
// bit 5 cleared, which is merged back here into the one register write the
// guest made. Control reads are answered by QEMU from its own copy.
//
// CD64_VM_STATS, when set, gets one line per attached case: the case, the
// ioctls QEMU made, the requests sent, the seconds attached.

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <limits.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr uint16_t data_port = 0x378;
constexpr uint16_t status_port = 0x379;
constexpr uint16_t control_port = 0x37A;
constexpr uint8_t control_input = 0x20;
constexpr uint8_t marker_lead[2] = {'C', 'D'};

using ioctl_function = int (*)(int, unsigned long, ...);

enum class bridged_file { unknown, port, marker, other };

struct bridge_state {
    bool loaded = false;
    char port_path[PATH_MAX] = "";
    char marker_path[PATH_MAX] = "";
    const char* sockets = nullptr;
    const char* stats = nullptr;

    // The register model that answers while no case is attached.
    uint8_t model_data = 0xFF;
    int model_direction = 0;

    // The attached case.
    int server = -1;
    int attached_case = 0;
    int pending_direction = -1; // a PPDATADIR waiting for its PPWCONTROL
    uint8_t requests[4096];
    size_t request_length = 0;
    unsigned long long ioctls = 0;
    unsigned long long sent = 0;
    timespec attached_at{};
};

bridge_state bridge;

ioctl_function real_ioctl() {
    static ioctl_function function = reinterpret_cast<ioctl_function>(dlsym(RTLD_NEXT, "ioctl"));
    return function;
}

// Ends QEMU, and with it the boot: every case after this one would be
// judged by a device that is no longer there.
[[noreturn]] void bridge_fails(const char* what) {
    int error = errno;
    if (error)
        std::fprintf(stderr, "qemu_port_bridge: %s (%s)\n", what, std::strerror(error));
    else
        std::fprintf(stderr, "qemu_port_bridge: %s\n", what);
    std::abort();
}

void load_settings() {
    if (bridge.loaded)
        return;
    bridge.loaded = true;
    const char* port = std::getenv("CD64_VM_PORT");
    const char* marker = std::getenv("CD64_VM_MARKER");
    bridge.sockets = std::getenv("CD64_VM_SOCKETS");
    bridge.stats = std::getenv("CD64_VM_STATS");
    if (port && !realpath(port, bridge.port_path))
        bridge_fails("CD64_VM_PORT names no file");
    if (marker && !realpath(marker, bridge.marker_path))
        bridge_fails("CD64_VM_MARKER names no file");
}

bridged_file file_of(int fd) {
    static bridged_file known[1024];
    if (fd < 0 || fd >= 1024)
        return bridged_file::other;
    if (known[fd] != bridged_file::unknown)
        return known[fd];
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, target, sizeof target - 1);
    if (length <= 0)
        return bridged_file::other;
    target[length] = '\0';
    if (*bridge.port_path && std::strcmp(target, bridge.port_path) == 0)
        known[fd] = bridged_file::port;
    else if (*bridge.marker_path && std::strcmp(target, bridge.marker_path) == 0)
        known[fd] = bridged_file::marker;
    else
        return bridged_file::other; // a later file may take this number
    return known[fd];
}

void send_requests() {
    size_t done = 0;
    while (done < bridge.request_length) {
        ssize_t n =
            send(bridge.server, bridge.requests + done, bridge.request_length - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            bridge_fails("the port server took no more requests");
        done += static_cast<size_t>(n);
    }
    bridge.request_length = 0;
}

void queue_request(uint8_t op, uint16_t port, uint8_t value) {
    if (bridge.request_length + 4 > sizeof bridge.requests)
        send_requests();
    uint8_t* request = bridge.requests + bridge.request_length;
    request[0] = op;
    request[1] = static_cast<uint8_t>(port >> 8);
    request[2] = static_cast<uint8_t>(port);
    request[3] = value;
    bridge.request_length += 4;
    ++bridge.sent;
}

uint8_t server_read(uint16_t port) {
    queue_request('I', port, 0);
    send_requests();
    uint8_t value = 0;
    for (;;) {
        ssize_t n = recv(bridge.server, &value, 1, 0);
        if (n == 1)
            return value;
        if (n < 0 && errno == EINTR)
            continue;
        // The device closes the connection after a violation: the case has
        // failed, and its device.log says why.
        errno = n < 0 ? errno : 0;
        bridge_fails("the port server closed the connection: see the case's device.log");
    }
}

double seconds_since(const timespec& start) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - start.tv_sec) +
           static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

void detach() {
    if (bridge.server < 0)
        return;
    send_requests();
    close(bridge.server);
    bridge.server = -1;
    if (bridge.stats) {
        if (FILE* out = std::fopen(bridge.stats, "a")) {
            std::fprintf(out, "%d %llu %llu %.6f\n", bridge.attached_case, bridge.ioctls,
                         bridge.sent, seconds_since(bridge.attached_at));
            std::fclose(out);
        }
    }
    bridge.attached_case = 0;
}

void attach(int number) {
    detach();
    if (!bridge.sockets)
        bridge_fails("a case was attached without CD64_VM_SOCKETS");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s/%d.sock", bridge.sockets, number);
    bridge.server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (bridge.server < 0 ||
        connect(bridge.server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        bridge_fails(address.sun_path);
    bridge.attached_case = number;
    bridge.pending_direction = -1;
    bridge.request_length = 0;
    bridge.ioctls = 0;
    bridge.sent = 0;
    clock_gettime(CLOCK_MONOTONIC, &bridge.attached_at);
}

int marker_ioctl(unsigned long request, void* argument) {
    static uint8_t last[2];
    if (request == PPWDATA) {
        uint8_t command = *static_cast<uint8_t*>(argument);
        if (last[0] == marker_lead[0] && last[1] == marker_lead[1]) {
            if (command == 0x00)
                detach();
            else if (command < marker_lead[0])
                attach(command);
        }
        last[0] = last[1];
        last[1] = command;
    }
    if (request == PPRSTATUS || request == PPRDATA || request == PPRCONTROL)
        *static_cast<uint8_t*>(argument) = 0xFF;
    return 0;
}

// Answers the probe: data reads back what was written while the lines are
// outputs and floats high when they are turned to input; the status shows
// nothing connected that speaks IEEE 1284.
int model_ioctl(unsigned long request, void* argument) {
    switch (request) {
    case PPWDATA:
        bridge.model_data = *static_cast<uint8_t*>(argument);
        return 0;
    case PPRDATA:
        *static_cast<uint8_t*>(argument) = bridge.model_direction ? 0xFF : bridge.model_data;
        return 0;
    case PPRSTATUS:
        *static_cast<uint8_t*>(argument) = 0x7F;
        return 0;
    case PPRCONTROL:
        *static_cast<uint8_t*>(argument) = 0x0C;
        return 0;
    case PPDATADIR:
        bridge.model_direction = *static_cast<int*>(argument) ? 1 : 0;
        return 0;
    default:
        return 0; // PPCLAIM, PPRELEASE, PPWCONTROL, PPSETMODE: nothing to keep
    }
}

int device_ioctl(unsigned long request, void* argument) {
    ++bridge.ioctls;
    switch (request) {
    case PPWDATA:
        queue_request('O', data_port, *static_cast<uint8_t*>(argument));
        return 0;
    case PPRDATA:
        *static_cast<uint8_t*>(argument) = server_read(data_port);
        return 0;
    case PPRSTATUS:
        *static_cast<uint8_t*>(argument) = server_read(status_port);
        return 0;
    case PPDATADIR:
        bridge.pending_direction = *static_cast<int*>(argument) ? 1 : 0;
        return 0;
    case PPWCONTROL: {
        uint8_t value = *static_cast<uint8_t*>(argument);
        if (bridge.pending_direction >= 0)
            value = static_cast<uint8_t>((value & ~control_input) |
                                         (bridge.pending_direction ? control_input : 0));
        bridge.pending_direction = -1;
        queue_request('O', control_port, value);
        return 0;
    }
    case PPRCONTROL:
        // QEMU answers control reads from its copy; one reaching here would
        // be a read the device cannot answer.
        errno = EINVAL;
        return -1;
    default:
        return 0;
    }
}

} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (_IOC_TYPE(request) == PP_IOCTL) {
        load_settings();
        switch (file_of(fd)) {
        case bridged_file::port:
            return bridge.server >= 0 ? device_ioctl(request, argument)
                                      : model_ioctl(request, argument);
        case bridged_file::marker:
            return marker_ioctl(request, argument);
        default:
            break;
        }
    }
    return real_ioctl()(fd, request, argument);
}
