// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the file code reaches the kernel: every system call of a save (the
// path's walk, the temporary, the stream into it, the commit) and of the
// opening of an input goes through one table, so that a test can make any
// one of them fail, or change the folder between two of them. The kernel's
// own calls are the table's entries as the C library has them.

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>

struct file_calls {
    int (*openat)(int folder, const char* name, int flags, mode_t mode);
    int (*close)(int fd);
    int (*fstat)(int fd, struct stat* info);
    int (*fstatat)(int folder, const char* name, struct stat* info, int flags);
    int (*fstatfs)(int fd, struct statfs* info);
    ssize_t (*readlinkat)(int folder, const char* name, char* into, size_t size);
    int (*renameat2)(int from_folder, const char* from, int to_folder, const char* to,
                     unsigned flags);
    int (*linkat)(int from_folder, const char* from, int to_folder, const char* to, int flags);
    int (*unlinkat)(int folder, const char* name, int flags);
    int (*fsync)(int fd);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*ftruncate)(int fd, off_t length);
    int (*fallocate)(int fd, int mode, off_t at, off_t length);
    ssize_t (*read)(int fd, void* into, size_t count);
    ssize_t (*write)(int fd, const void* from, size_t count);
    ssize_t (*pread)(int fd, void* into, size_t count, off_t at);
    ssize_t (*pwrite)(int fd, const void* from, size_t count, off_t at);
    off_t (*lseek)(int fd, off_t at, int whence);
    int (*get_status_flags)(int fd);            // fcntl F_GETFL
    int (*set_status_flags)(int fd, int flags); // fcntl F_SETFL
    ssize_t (*flistxattr)(int fd, char* into, size_t size);
    ssize_t (*fgetxattr)(int fd, const char* name, void* into, size_t size);
    int (*get_inode_flags)(int fd, int* flags); // ioctl FS_IOC_GETFLAGS
};

// The calls in use: the kernel's unless a test put its own in place.
extern const file_calls* file_call;

// The kernel's, for a test's table to pass calls on to.
extern const file_calls kernel_file_calls;

// Puts calls in place of the kernel's; null puts the kernel's back.
void file_use_calls(const file_calls* calls);
