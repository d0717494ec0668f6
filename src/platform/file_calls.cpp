// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_calls.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The C library declares openat, fcntl and ioctl with variable arguments, so their addresses do
// not fit the table's fixed signatures and each needs a wrapper. The mode is passed on every time;
// it counts only when flags can create a file.
int kernel_openat(int folder, const char* name, int flags, mode_t mode) {
    return openat(folder, name, flags, mode);
}

int kernel_get_status_flags(int fd) {
    return fcntl(fd, F_GETFL);
}

// F_SETFL replaces the whole set of changeable flags: to alter one, read the set first and pass
// the rest back.
int kernel_set_status_flags(int fd, int flags) {
    return fcntl(fd, F_SETFL, flags);
}

int kernel_get_inode_flags(int fd, int* flags) {
    return ioctl(fd, FS_IOC_GETFLAGS, flags);
}

} // namespace

const file_calls kernel_file_calls = {
    .openat = kernel_openat,
    .close = close,
    .fstat = fstat,
    .fstatat = fstatat,
    .fstatfs = fstatfs,
    .readlinkat = readlinkat,
    .renameat2 = renameat2,
    .linkat = linkat,
    .unlinkat = unlinkat,
    .fsync = fsync,
    .fchmod = fchmod,
    .fchown = fchown,
    .ftruncate = ftruncate,
    .fallocate = fallocate,
    .read = read,
    .write = write,
    .pread = pread,
    .pwrite = pwrite,
    .lseek = lseek,
    .get_status_flags = kernel_get_status_flags,
    .set_status_flags = kernel_set_status_flags,
    .flistxattr = flistxattr,
    .fgetxattr = fgetxattr,
    .get_inode_flags = kernel_get_inode_flags,
};

const file_calls* file_call = &kernel_file_calls;

// Only the pointer is kept, so the table must outlive its use.
void file_use_calls(const file_calls* calls) {
    file_call = calls ? calls : &kernel_file_calls;
}
