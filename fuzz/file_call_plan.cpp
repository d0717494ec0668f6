// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_call_plan.h"

#include <cerrno>
#include <dirent.h>

#include "platform/file_calls.h"

namespace {

// Wraps the kernel's file calls in a table that consults one shared plan, held here. Each entry
// asks fails whether this call is the one to break, and otherwise forwards to the kernel's table;
// openat and fstatat then run the after hook. A planned_file_calls object installs the table and
// the plan together, and takes both away when destroyed.
file_call_plan* active = nullptr;

bool fails(const char* call) {
    if (!active)
        return false;
    if (active->before) {
        // The hook may make system calls of its own, so errno is put back and the code under test
        // sees no trace of them.
        int saved = errno;
        active->before(call);
        errno = saved;
    }
    // Counting goes on after the failure, so just one call fails: with fail_at 3 the third call
    // matches and the fourth, at count 4, passes. Counts start at 1, so 0 matches none.
    if (++active->count != active->fail_at)
        return false;
    active->failed = call;
    // Set last, since the string assignment above may allocate and disturb errno.
    errno = active->error;
    return true;
}

void after(const char* call, const char* name) {
    if (active && active->after) {
        // When the real call failed, its errno is still to be read by the caller, so the hook must
        // not change it.
        int saved = errno;
        active->after(call, name);
        errno = saved;
    }
}

// Forwarding through the installed table instead would lead back into planned without end.
const file_calls& k = kernel_file_calls;

// An injected failure skips the kernel call except in close, which is carried out first. Both
// status flag entries go by the name "fcntl", so a hook cannot tell them apart.
const file_calls planned = {
    .openat = [](int folder, const char* name, int flags, mode_t mode) -> int {
        if (fails("openat"))
            return -1;
        int fd = k.openat(folder, name, flags, mode);
        // Runs even when the kernel's openat failed, but not after an injected failure, which has
        // already returned.
        after("openat", name);
        return fd;
    },
    .close = [](int fd) -> int {
        int closed = k.close(fd); // the descriptor is gone even when close fails
        // Asked after the real close, so the before hook for "close" finds the descriptor already
        // released.
        return fails("close") ? -1 : closed;
    },
    .fstat = [](int fd, struct stat* info) { return fails("fstat") ? -1 : k.fstat(fd, info); },
    .fstatat = [](int folder, const char* name, struct stat* info, int flags) -> int {
        if (fails("fstatat"))
            return -1;
        int done = k.fstatat(folder, name, info, flags);
        after("fstatat", name);
        return done;
    },
    .fstatfs = [](int fd,
                  struct statfs* info) { return fails("fstatfs") ? -1 : k.fstatfs(fd, info); },
    .readlinkat = [](int folder, const char* name, char* into, size_t size) -> ssize_t {
        return fails("readlinkat") ? -1 : k.readlinkat(folder, name, into, size);
    },
    .renameat2 = [](int from_folder, const char* from, int to_folder, const char* to,
                    unsigned flags) -> int {
        if (fails("renameat2"))
            return -1;
        return k.renameat2(from_folder, from, to_folder, to, flags);
    },
    .linkat = [](int from_folder, const char* from, int to_folder, const char* to, int flags)
        -> int { return fails("linkat") ? -1 : k.linkat(from_folder, from, to_folder, to, flags); },
    .unlinkat = [](int folder, const char* name, int flags) -> int {
        return fails("unlinkat") ? -1 : k.unlinkat(folder, name, flags);
    },
    .fsync = [](int fd) { return fails("fsync") ? -1 : k.fsync(fd); },
    .fchmod = [](int fd, mode_t mode) { return fails("fchmod") ? -1 : k.fchmod(fd, mode); },
    .fchown = [](int fd, uid_t owner,
                 gid_t group) { return fails("fchown") ? -1 : k.fchown(fd, owner, group); },
    .ftruncate = [](int fd,
                    off_t length) { return fails("ftruncate") ? -1 : k.ftruncate(fd, length); },
    .fallocate =
        [](int fd, int mode, off_t at, off_t length) {
            return fails("fallocate") ? -1 : k.fallocate(fd, mode, at, length);
        },
    .read = [](int fd, void* into, size_t count) -> ssize_t {
        return fails("read") ? -1 : k.read(fd, into, count);
    },
    .write = [](int fd, const void* from, size_t count) -> ssize_t {
        return fails("write") ? -1 : k.write(fd, from, count);
    },
    .pread = [](int fd, void* into, size_t count, off_t at) -> ssize_t {
        return fails("pread") ? -1 : k.pread(fd, into, count, at);
    },
    .pwrite = [](int fd, const void* from, size_t count, off_t at) -> ssize_t {
        return fails("pwrite") ? -1 : k.pwrite(fd, from, count, at);
    },
    .lseek = [](int fd, off_t at, int whence) -> off_t {
        return fails("lseek") ? -1 : k.lseek(fd, at, whence);
    },
    .get_status_flags = [](int fd) { return fails("fcntl") ? -1 : k.get_status_flags(fd); },
    .set_status_flags =
        [](int fd, int flags) { return fails("fcntl") ? -1 : k.set_status_flags(fd, flags); },
    .flistxattr = [](int fd, char* into, size_t size) -> ssize_t {
        return fails("flistxattr") ? -1 : k.flistxattr(fd, into, size);
    },
    .fgetxattr = [](int fd, const char* name, void* into, size_t size) -> ssize_t {
        return fails("fgetxattr") ? -1 : k.fgetxattr(fd, name, into, size);
    },
    .get_inode_flags =
        [](int fd, int* flags) { return fails("ioctl") ? -1 : k.get_inode_flags(fd, flags); },
};

} // namespace

planned_file_calls::planned_file_calls(file_call_plan& plan) {
    // Only the address is kept, so the plan must outlive this object. There is one slot: a second
    // object would take over the first's plan, and its end would clear both.
    active = &plan;
    file_use_calls(&planned);
}

planned_file_calls::~planned_file_calls() {
    file_use_calls(nullptr);
    active = nullptr;
}

int open_descriptor_count() {
    DIR* fds = opendir("/proc/self/fd");
    if (!fds)
        return -1;
    int count = 0;
    // The entries include ".", ".." and the descriptor opendir itself holds: with 0, 1 and 2 open
    // the result is 6. Compare two results with each other.
    while (readdir(fds))
        ++count;
    closedir(fds);
    return count;
}
