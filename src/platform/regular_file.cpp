#include "platform/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// File systems the kernel makes up as they are read: their files claim a
// length of 0 or of a page, whatever they hold.
constexpr long pseudo_file_systems[] = {
    PROC_SUPER_MAGIC,          SYSFS_MAGIC,         DEBUGFS_MAGIC, TRACEFS_MAGIC,  SECURITYFS_MAGIC,
    CGROUP_SUPER_MAGIC,        CGROUP2_SUPER_MAGIC, BPF_FS_MAGIC,  EFIVARFS_MAGIC, PSTOREFS_MAGIC,
    0x62656570 /* configfs */,
};

bool on_pseudo_file_system(int fd) {
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0)
        return false;
    for (long magic : pseudo_file_systems)
        if (static_cast<long>(fs.f_type) == magic)
            return true;
    return false;
}

// A file that says it is empty but yields a byte is made up as it is read.
bool empty_in_name_only(int fd, off_t length) {
    if (length != 0)
        return false;
    char probe;
    bool has_bytes = read(fd, &probe, 1) > 0;
    return has_bytes || lseek(fd, 0, SEEK_SET) != 0;
}

FILE* refuse(int fd, input_refusal why, input_refusal* refusal) {
    if (fd >= 0)
        close(fd);
    *refusal = why;
    return nullptr;
}

} // namespace

FILE* open_regular_file_for_reading(const char* name, int64_t* length, input_refusal* refusal) {
    struct stat named;
    if (stat(name, &named) != 0)
        return refuse(-1, errno == ELOOP ? INPUT_LINK_LOOP : INPUT_CANNOT_OPEN, refusal);
    if (!S_ISREG(named.st_mode))
        return refuse(-1, INPUT_NOT_REGULAR, refusal);

    // O_NONBLOCK: should the name have been swapped for a FIFO since, the
    // open still does not wait for a writer.
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return refuse(-1, errno == ELOOP ? INPUT_LINK_LOOP : INPUT_CANNOT_OPEN, refusal);
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode))
        return refuse(fd, INPUT_NOT_REGULAR, refusal);
    if (on_pseudo_file_system(fd) || empty_in_name_only(fd, opened.st_size))
        return refuse(fd, INPUT_NOT_MEASURABLE, refusal);
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return refuse(fd, INPUT_CANNOT_OPEN, refusal);
    FILE* file = fdopen(fd, "rb");
    if (!file)
        return refuse(fd, INPUT_CANNOT_OPEN, refusal);
    *length = opened.st_size;
    *refusal = INPUT_OPENED;
    return file;
}
