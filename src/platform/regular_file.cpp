// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/regular_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_calls.h"
#include "platform/pseudo_file_system.h"

namespace {

// A file that says it is empty but yields a byte is made up as it is read.
bool empty_in_name_only(int fd, off_t length) {
    if (length != 0)
        return false;
    char probe;
    bool has_bytes = file_call->read(fd, &probe, 1) > 0;
    return has_bytes || file_call->lseek(fd, 0, SEEK_SET) != 0;
}

FILE* refuse(int fd, input_refusal why, int why_error, input_refusal* refusal, int* error) {
    if (fd >= 0)
        file_call->close(fd);
    *refusal = why;
    if (error)
        *error = why_error;
    return nullptr;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens for reading the very file the O_PATH descriptor found: through
// /proc, which reopens that inode with the usual permission check, or,
// without /proc, by name again (the caller then refuses any other file).
int reopen_for_reading(int found, const char* name) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", found);
    int fd = file_call->openat(AT_FDCWD, path, O_RDONLY | O_NOCTTY | O_CLOEXEC, 0);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    // O_NONBLOCK: should the name have been swapped for a FIFO, the open
    // still does not wait for a writer.
    fd = file_call->openat(AT_FDCWD, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    int flags = fd >= 0 ? file_call->get_status_flags(fd) : -1;
    if (flags >= 0)
        file_call->set_status_flags(fd, flags & ~O_NONBLOCK);
    return fd;
}

} // namespace

FILE* open_regular_file_for_reading(const char* name, int64_t* length, input_refusal* refusal,
                                    int* error) {
    int found = file_call->openat(AT_FDCWD, name, O_PATH | O_CLOEXEC, 0);
    if (found < 0)
        return refuse(-1, errno == ELOOP ? INPUT_LINK_LOOP : INPUT_CANNOT_OPEN, errno, refusal,
                      error);
    struct stat named;
    if (file_call->fstat(found, &named) != 0)
        return refuse(found, INPUT_CANNOT_OPEN, errno, refusal, error);
    if (!S_ISREG(named.st_mode))
        return refuse(found, INPUT_NOT_REGULAR, 0, refusal, error);
    int fd = reopen_for_reading(found, name);
    int open_error = errno;
    file_call->close(found);
    if (fd < 0)
        return refuse(-1, INPUT_CANNOT_OPEN, open_error, refusal, error);
    struct stat opened;
    if (file_call->fstat(fd, &opened) != 0)
        return refuse(fd, INPUT_CANNOT_OPEN, errno, refusal, error);
    if (!S_ISREG(opened.st_mode) || !same_file(opened, named))
        return refuse(fd, INPUT_NOT_REGULAR, 0, refusal, error);
    if (on_pseudo_file_system(fd) || empty_in_name_only(fd, opened.st_size))
        return refuse(fd, INPUT_NOT_MEASURABLE, 0, refusal, error);
    FILE* file = fdopen(fd, "rb");
    if (!file)
        return refuse(fd, INPUT_CANNOT_OPEN, errno, refusal, error);
    *length = opened.st_size;
    *refusal = INPUT_OPENED;
    if (error)
        *error = 0;
    return file;
}

FILE* open_regular_file_for_reading(const char* name, int64_t* length, input_refusal* refusal) {
    return open_regular_file_for_reading(name, length, refusal, nullptr);
}
