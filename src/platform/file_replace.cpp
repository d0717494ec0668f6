#include "platform/file_replace.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/signal_cleanup.h"

namespace {

constexpr char TEMP_NAME[] = ".cd64-XXXXXX";
// As many links as the kernel follows before it calls the name a loop.
constexpr int MAX_LINK_HOPS = 40;

// --- the temporary file, as the signal handler sees it ---

char signal_temp_path[SAVE_PATH_SIZE];
volatile sig_atomic_t signal_temp_armed = 0;

void unlink_signal_temp() {
    if (signal_temp_armed)
        unlink(signal_temp_path);
}

// Both run with the signals held, so the handler never sees half a name.
void arm_signal_temp(const char* path) {
    std::memcpy(signal_temp_path, path, std::strlen(path) + 1);
    signal_temp_armed = 1;
    set_signal_cleanup(CLEANUP_SAVE_TEMPORARY, unlink_signal_temp);
}

void disarm_signal_temp() {
    signal_temp_armed = 0;
}

// --- names ---

bool copy_path(char* into, const char* from) {
    size_t length = std::strlen(from);
    if (length >= SAVE_PATH_SIZE)
        return false;
    std::memcpy(into, from, length + 1);
    return true;
}

// The folder a name is in, as open would look it up.
bool folder_of(const char* path, char* folder) {
    const char* slash = std::strrchr(path, '/');
    if (!slash)
        return copy_path(folder, ".");
    if (slash == path)
        return copy_path(folder, "/");
    size_t length = static_cast<size_t>(slash - path);
    if (length >= SAVE_PATH_SIZE)
        return false;
    std::memcpy(folder, path, length);
    folder[length] = '\0';
    return true;
}

bool join_path(char* into, const char* folder, const char* name) {
    size_t folder_length = std::strlen(folder), name_length = std::strlen(name);
    if (folder_length + 1 + name_length >= SAVE_PATH_SIZE)
        return false;
    std::memcpy(into, folder, folder_length);
    into[folder_length] = '/';
    std::memcpy(into + folder_length + 1, name, name_length + 1);
    return true;
}

// The kernel does not follow a link in a sticky, world-writable folder
// (/tmp) for anyone but the link's owner unless the folder's owner owns it
// too (fs.protected_symlinks); a link followed here by hand obeys the same.
bool may_follow(const struct stat& link, const char* link_path) {
    char folder[SAVE_PATH_SIZE];
    struct stat info;
    if (!folder_of(link_path, folder) || stat(folder, &info) != 0)
        return false;
    bool shared = (info.st_mode & S_ISVTX) && (info.st_mode & S_IWOTH);
    return !shared || link.st_uid == geteuid() || link.st_uid == info.st_uid;
}

// Follows the symbolic links at the end of target as open does, and puts
// where they lead into out: the name to rename over, or to create when
// nothing is there. Returns 0, or an errno value (ELOOP for a loop).
int follow_links(const char* target, char* out) {
    char current[SAVE_PATH_SIZE];
    if (!copy_path(current, target))
        return ENAMETOOLONG;
    for (int hop = 0; hop <= MAX_LINK_HOPS; ++hop) {
        struct stat info;
        bool missing = lstat(current, &info) != 0;
        if (missing && errno != ENOENT)
            return errno;
        if (missing || !S_ISLNK(info.st_mode)) {
            std::memcpy(out, current, std::strlen(current) + 1);
            return 0;
        }
        if (hop == MAX_LINK_HOPS)
            break;
        if (!may_follow(info, current))
            return EACCES;
        char link[SAVE_PATH_SIZE], folder[SAVE_PATH_SIZE];
        ssize_t length = readlink(current, link, sizeof link);
        if (length < 0)
            return errno;
        if (length >= static_cast<ssize_t>(sizeof link))
            return ENAMETOOLONG;
        link[length] = '\0';
        if (link[0] == '/') {
            std::memcpy(current, link, static_cast<size_t>(length) + 1);
        } else if (!folder_of(current, folder) || !join_path(current, folder, link)) {
            return ENAMETOOLONG;
        }
    }
    return ELOOP;
}

const char* temporary_folder() {
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir && tmpdir[0] == '/' ? tmpdir : "/tmp";
}

// --- the temporary file ---

// Private (mode 0600) until it takes the target's place.
FILE* make_temporary(const char* folder, save_target* save) {
    if (!join_path(save->temp_path, folder, TEMP_NAME)) {
        save->temp_path[0] = '\0';
        return nullptr;
    }
    hold_signals();
    int fd = mkostemp(save->temp_path, O_CLOEXEC);
    if (fd >= 0)
        arm_signal_temp(save->temp_path);
    release_signals();
    if (fd < 0) {
        save->temp_path[0] = '\0';
        return nullptr;
    }
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        hold_signals();
        unlink(save->temp_path);
        disarm_signal_temp();
        release_signals();
        save->temp_path[0] = '\0';
    }
    return file;
}

void remove_temporary(save_target* save) {
    if (!save->temp_path[0])
        return;
    hold_signals();
    unlink(save->temp_path);
    disarm_signal_temp();
    release_signals();
    save->temp_path[0] = '\0';
}

// What was received is worth more than a tidy folder: the temporary stays,
// and no signal removes it any more.
void keep_temporary() {
    hold_signals();
    disarm_signal_temp();
    release_signals();
}

// Everything written has reached the disk.
bool complete_on_disk(FILE* file) {
    return std::fflush(file) == 0 && !std::ferror(file) && fsync(fileno(file)) == 0;
}

bool sync_folder_of(const char* path) {
    char folder[SAVE_PATH_SIZE];
    if (!folder_of(path, folder))
        return true;
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true; // a folder we may write but not read: nothing more can be done
    bool synced = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return synced;
}

mode_t new_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Gives the temporary the name of a target that did not exist, never
// replacing a file that has appeared there since.
bool rename_without_replacing(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without RENAME_NOREPLACE: a hard link fails the same way
    // on a name that exists.
    if (link(from, to) == 0) {
        unlink(from);
        return true;
    }
    if (errno == EEXIST)
        return false;
    struct stat info;
    return lstat(to, &info) != 0 && errno == ENOENT && rename(from, to) == 0;
}

// Puts the temporary of a new target under its name. False when a file has
// appeared there meanwhile or the rename failed; the temporary is then kept.
bool place_new_file(FILE* received, save_target* save) {
    fchmod(fileno(received), new_file_mode());
    std::fclose(received);
    hold_signals();
    bool placed = rename_without_replacing(save->temp_path, save->path);
    if (placed) {
        disarm_signal_temp();
        save->temp_path[0] = '\0';
    }
    release_signals();
    return placed;
}

// --- replacing an existing regular file by rename ---

struct attribute_list {
    char names[4096];
    ssize_t length;
};

// Extended attributes carry ACLs, security labels and capabilities: the
// temporary may take the target's place only when it already has the same.
bool same_extended_attributes(int a, int b) {
    static attribute_list list_a, list_b;
    list_a.length = flistxattr(a, list_a.names, sizeof list_a.names);
    int error_a = errno;
    list_b.length = flistxattr(b, list_b.names, sizeof list_b.names);
    int error_b = errno;
    if (list_a.length < 0 || list_b.length < 0)
        return list_a.length < 0 && list_b.length < 0 && error_a == ENOTSUP && error_b == ENOTSUP;
    if (list_a.length != list_b.length)
        return false;
    static char value_a[4096], value_b[4096];
    for (ssize_t at = 0; at < list_a.length;
         at += static_cast<ssize_t>(std::strlen(list_a.names + at)) + 1) {
        const char* name = list_a.names + at;
        ssize_t length_a = fgetxattr(a, name, value_a, sizeof value_a);
        ssize_t length_b = fgetxattr(b, name, value_b, sizeof value_b);
        if (length_a < 0 || length_a != length_b ||
            std::memcmp(value_a, value_b, static_cast<size_t>(length_a)) != 0)
            return false;
    }
    return true;
}

// The flags chattr sets (no dump, no atime, no copy-on-write, ...).
bool same_file_flags(int a, int b) {
    constexpr unsigned USER_FLAGS = FS_FL_USER_MODIFIABLE | FS_NOCOW_FL;
    int flags_a = 0, flags_b = 0;
    bool has_a = ioctl(a, FS_IOC_GETFLAGS, &flags_a) == 0;
    bool has_b = ioctl(b, FS_IOC_GETFLAGS, &flags_b) == 0;
    if (!has_a || !has_b)
        return has_a == has_b;
    return (static_cast<unsigned>(flags_a) & USER_FLAGS) ==
           (static_cast<unsigned>(flags_b) & USER_FLAGS);
}

// A rename gives the name a new file: fine only where the new file is the
// old one in all but its bytes.
bool may_take_place_by_rename(const save_target* save, int temp_fd) {
    struct stat target, named, temp;
    if (!save->temp_beside || !save->path[0] || fstat(save->held_fd, &target) != 0 ||
        lstat(save->path, &named) != 0)
        return false;
    if (!S_ISREG(target.st_mode) || target.st_uid != geteuid() || target.st_nlink != 1 ||
        named.st_dev != target.st_dev || named.st_ino != target.st_ino)
        return false;
    // The group first: changing it may clear set-user-ID and set-group-ID bits.
    if (fstat(temp_fd, &temp) != 0 ||
        (temp.st_gid != target.st_gid &&
         fchown(temp_fd, static_cast<uid_t>(-1), target.st_gid) != 0) ||
        fchmod(temp_fd, target.st_mode & 07777) != 0 || fstat(temp_fd, &temp) != 0)
        return false;
    return temp.st_uid == target.st_uid && temp.st_gid == target.st_gid &&
           temp.st_mode == target.st_mode && temp.st_dev == target.st_dev &&
           same_extended_attributes(temp_fd, save->held_fd) &&
           same_file_flags(temp_fd, save->held_fd);
}

bool rename_over_target(save_target* save) {
    hold_signals();
    bool renamed = std::rename(save->temp_path, save->path) == 0;
    if (renamed) {
        disarm_signal_temp();
        save->temp_path[0] = '\0';
    }
    release_signals();
    return renamed;
}

// --- copying over an existing regular file in place ---

bool write_all_at(int fd, const uint8_t* data, size_t count, off_t at) {
    while (count > 0) {
        ssize_t n = pwrite(fd, data, count, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        count -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

// Room for the whole file is asked for first, so that a full disk is
// usually found before the target is touched.
bool reserve_room(int fd, off_t length, off_t old_length) {
    if (length <= old_length || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0)
        return true;
    return errno != ENOSPC && errno != EDQUOT && errno != EFBIG;
}

save_commit_outcome copy_over_target(int temp_fd, save_target* save) {
    static uint8_t buffer[65536];
    struct stat temp, target;
    if (fstat(temp_fd, &temp) != 0 || fstat(save->held_fd, &target) != 0) {
        keep_temporary();
        return SAVE_KEPT_ASIDE;
    }
    // Removed while the download ran: bytes copied into it would be lost
    // with it. The temporary takes the free name instead, or stays aside.
    if (target.st_nlink == 0) {
        hold_signals();
        bool placed = save->temp_beside && rename_without_replacing(save->temp_path, save->path);
        disarm_signal_temp();
        if (placed)
            save->temp_path[0] = '\0';
        release_signals();
        return placed ? SAVE_COMMITTED : SAVE_KEPT_ASIDE;
    }
    hold_signals();
    bool touched = false;
    bool copied = reserve_room(save->held_fd, temp.st_size, target.st_size);
    for (off_t at = 0; copied && at < temp.st_size;) {
        size_t want = static_cast<size_t>(std::min<off_t>(sizeof buffer, temp.st_size - at));
        ssize_t n = pread(temp_fd, buffer, want, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            copied = false;
            break;
        }
        touched = true;
        copied = write_all_at(save->held_fd, buffer, static_cast<size_t>(n), at);
        at += n;
    }
    if (copied && temp.st_size != target.st_size)
        touched = true;
    copied = copied && ftruncate(save->held_fd, temp.st_size) == 0 && fsync(save->held_fd) == 0;
    if (copied) {
        unlink(save->temp_path);
        disarm_signal_temp();
        save->temp_path[0] = '\0';
    } else {
        disarm_signal_temp();
    }
    release_signals();
    if (copied)
        return SAVE_COMMITTED;
    return touched ? SAVE_PART_WRITTEN : SAVE_KEPT_ASIDE;
}

save_commit_outcome commit_regular(FILE* received, save_target* save) {
    int temp_fd = fileno(received);
    save_commit_outcome outcome;
    if (!complete_on_disk(received)) {
        remove_temporary(save);
        outcome = SAVE_NOT_WRITTEN;
    } else if (may_take_place_by_rename(save, temp_fd) && rename_over_target(save)) {
        outcome = sync_folder_of(save->path) ? SAVE_COMMITTED : SAVE_NOT_WRITTEN;
    } else {
        outcome = copy_over_target(temp_fd, save);
    }
    std::fclose(received);
    close(save->held_fd);
    save->held_fd = -1;
    return outcome;
}

// --- opening ---

FILE* refuse(save_open_refusal why, save_open_refusal* refusal) {
    *refusal = why;
    return nullptr;
}

FILE* open_new_target(const char* target, save_target* save, save_open_refusal* refusal) {
    int error = follow_links(target, save->path);
    if (error)
        return refuse(error == ELOOP ? SAVE_LINK_LOOP : SAVE_CANNOT_OPEN, refusal);
    struct stat info;
    char folder[SAVE_PATH_SIZE];
    const char* slash = std::strrchr(save->path, '/');
    if ((slash ? slash[1] : save->path[0]) == '\0' || lstat(save->path, &info) == 0 ||
        !folder_of(save->path, folder))
        return refuse(SAVE_CANNOT_OPEN, refusal);
    FILE* file = make_temporary(folder, save);
    if (!file)
        return refuse(SAVE_CANNOT_OPEN, refusal);
    save->kind = SAVE_TARGET_NEW;
    save->temp_beside = true;
    return file;
}

save_open_refusal refusal_for_open_error(int error, const char* target) {
    struct stat info;
    if (error == ELOOP)
        return SAVE_LINK_LOOP;
    if (error == ENXIO && stat(target, &info) == 0) {
        if (S_ISFIFO(info.st_mode))
            return SAVE_FIFO_WITHOUT_READER;
        if (S_ISSOCK(info.st_mode))
            return SAVE_SOCKET;
    }
    return SAVE_CANNOT_OPEN;
}

FILE* open_existing_regular(int fd, const char* target, save_target* save,
                            save_open_refusal* refusal) {
    save->kind = SAVE_TARGET_REGULAR;
    save->held_fd = fd;
    char folder[SAVE_PATH_SIZE];
    if (follow_links(target, save->path) != 0)
        save->path[0] = '\0';
    FILE* file = nullptr;
    if (save->path[0] && folder_of(save->path, folder))
        file = make_temporary(folder, save);
    save->temp_beside = file != nullptr;
    if (!file)
        file = make_temporary(temporary_folder(), save);
    if (!file) {
        close(fd);
        save->held_fd = -1;
        save->kind = SAVE_TARGET_NONE;
        return refuse(SAVE_NO_TEMPORARY, refusal);
    }
    return file;
}

} // namespace

FILE* open_save_target(const char* target, save_target* save, save_open_refusal* refusal) {
    *save = save_target{};
    save->held_fd = -1;
    *refusal = SAVE_OPENED;
    // Never O_TRUNC: the target keeps its bytes until the download is done.
    // O_NONBLOCK: a FIFO with no reader fails at once instead of waiting.
    int fd = open(target, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        if (error == ENOENT)
            return open_new_target(target, save, refusal);
        return refuse(refusal_for_open_error(error, target), refusal);
    }
    struct stat info;
    int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return refuse(SAVE_CANNOT_OPEN, refusal);
    }
    if (S_ISREG(info.st_mode))
        return open_existing_regular(fd, target, save, refusal);
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        return refuse(SAVE_CANNOT_OPEN, refusal);
    }
    save->kind = SAVE_TARGET_DIRECT;
    return file;
}

save_commit_outcome commit_save_target(FILE* received, save_target* save) {
    save_commit_outcome outcome = SAVE_NOT_WRITTEN;
    switch (save->kind) {
    case SAVE_TARGET_NONE:
        break;
    case SAVE_TARGET_DIRECT: {
        // Devices, FIFOs and terminals keep nothing to flush to a disk.
        bool written =
            std::fflush(received) == 0 && !std::ferror(received) &&
            (fsync(fileno(received)) == 0 || errno == EINVAL || errno == ENOTSUP || errno == EROFS);
        written = std::fclose(received) == 0 && written;
        outcome = written ? SAVE_COMMITTED : SAVE_NOT_WRITTEN;
        break;
    }
    case SAVE_TARGET_NEW:
        if (!complete_on_disk(received)) {
            std::fclose(received);
            remove_temporary(save);
        } else if (!place_new_file(received, save)) {
            keep_temporary();
            outcome = SAVE_KEPT_ASIDE;
        } else {
            outcome = sync_folder_of(save->path) ? SAVE_COMMITTED : SAVE_NOT_WRITTEN;
        }
        break;
    case SAVE_TARGET_REGULAR:
        outcome = commit_regular(received, save);
        break;
    }
    save->kind = SAVE_TARGET_NONE;
    return outcome;
}

void abandon_save_target(FILE* received, save_target* save) {
    switch (save->kind) {
    case SAVE_TARGET_NONE:
        break;
    case SAVE_TARGET_DIRECT:
        std::fclose(received);
        break;
    case SAVE_TARGET_NEW:
        std::fflush(received);
        if (!place_new_file(received, save))
            remove_temporary(save);
        break;
    case SAVE_TARGET_REGULAR:
        std::fclose(received);
        remove_temporary(save);
        close(save->held_fd);
        save->held_fd = -1;
        break;
    }
    save->kind = SAVE_TARGET_NONE;
}
