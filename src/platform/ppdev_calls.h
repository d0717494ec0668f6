// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the ppdev driver reaches the kernel: opening the device, its ioctls,
// closing it. Tests put a fake parallel port in place of the kernel's.

struct ppdev_calls {
    // Returns a descriptor for the device, or -1 with errno set.
    int (*open)(const char* path);
    // One ioctl request with its argument; 0, or -1 with errno set.
    int (*control)(int fd, unsigned long request, void* argument);
    int (*close)(int fd);
};

// The kernel's calls; tests pass their own, and null to go back.
void ppdev_use_calls(const ppdev_calls* calls);
