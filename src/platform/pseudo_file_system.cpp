// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pseudo_file_system.h"

#include <linux/magic.h>
#include <sys/vfs.h>

#include "platform/file_calls.h"

namespace {

// Matched against the f_type that fstatfs reports; a file system not listed here is taken for an
// ordinary one.
constexpr long pseudo_file_systems[] = {
    PROC_SUPER_MAGIC,          SYSFS_MAGIC,         DEBUGFS_MAGIC, TRACEFS_MAGIC,  SECURITYFS_MAGIC,
    CGROUP_SUPER_MAGIC,        CGROUP2_SUPER_MAGIC, BPF_FS_MAGIC,  EFIVARFS_MAGIC, PSTOREFS_MAGIC,
    0x62656570 /* configfs */,
};

} // namespace

bool on_pseudo_file_system(int fd) {
    struct statfs fs;
    // A failed query counts as "not pseudo", so open_regular_file_for_reading then relies on its
    // one-byte probe, which catches only files claiming length 0.
    if (file_call->fstatfs(fd, &fs) != 0)
        return false;
    for (long magic : pseudo_file_systems)
        if (static_cast<long>(fs.f_type) == magic)
            return true;
    return false;
}
